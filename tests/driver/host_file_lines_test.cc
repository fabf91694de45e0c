// The lines that halt a run whose node or system file is missing: the directory prefix stands
// between "in " and "!!" exactly as held, and the line is cut at 255 bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "driver/run.h"
#include "tests/support/door_command.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_env.h"
#include "tools/board_files.h"

namespace karvo {
namespace {

using namespace karvo::testing;
using namespace karvo::board;

TEST(HostFileLinesTest, MissingNodeOrSystemFileHaltsWithItsLine) {
  const std::string long_prefix(240, 'x');
  const struct {
    const char* label;
    std::string host_prefix, data_prefix;
    const char* remove;  // the file taken away, under the scratch directory
    std::string console;
    size_t opens;  // the door file, the node file, and the system file when the node file opened
  } cases[] = {
      {"node file", "host/", "data/", "host/SFNODE.DAT",
       " SFNODE.DAT not found in host/!!  Halting...\n", 2},
      {"node file, prefix without a separator", "host", "data/", "hostSFNODE.DAT",
       " SFNODE.DAT not found in host!!  Halting...\n", 2},
      {"node file, empty prefix", "", "data/", "SFNODE.DAT",
       " SFNODE.DAT not found in !!  Halting...\n", 2},
      {"node file, message cut at 255 bytes", long_prefix, "data/", nullptr,
       " SFNODE.DAT not found in " + long_prefix.substr(0, 230) + "\n", 2},
      {"system file", "host/", "data/", "data/SFSYSTEM.DAT",
       " SFSYSTEM.DAT not found in data/!!  Halting...\n", 3},
      {"system file, empty prefix", "host/", "", "SFSYSTEM.DAT",
       " SFSYSTEM.DAT not found in !!  Halting...\n", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    Board board;
    board.door.HostDataPath = c.host_prefix;
    board.node.DataPath = c.data_prefix;
    board.node.BulletinPath = "bull/";
    board.users = 3;
    if (c.remove) {
      WriteBoard(dir.path(), board);
      std::filesystem::remove(c.remove);
    } else {
      WriteFileBytes("SFDOORS.DAT", EncodeDoorFile(board.door));
    }
    TestEnv env;
    env.arguments = testing::kDoorSwitches;
    EXPECT_EQ(RunInProcess(env, [] { RunProgram(); }), 1);
    EXPECT_EQ(env.console, c.console);
    EXPECT_TRUE(env.sounds.empty());
    EXPECT_EQ(env.opens.size(), c.opens);
  }
}

}  // namespace
}  // namespace karvo
