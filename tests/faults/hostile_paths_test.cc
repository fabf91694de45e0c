// Path prefixes from the host's files are bytes like any other: one that holds a NUL byte must
// not name the file in front of the NUL. Such a prefix names no file at all, so the open or
// create fails as for a name the system rejects, and no host file is read in place of another,
// let alone replaced.
#include <gtest/gtest.h>

#include <string>

#include "driver/run.h"
#include "platform/runtime.h"
#include "tests/faults/file_snapshot.h"
#include "tests/support/door_command.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_env.h"
#include "tools/board_files.h"

namespace karvo {
namespace {

using testing::Differences;
using testing::ScratchDir;
using testing::Snapshot;
using testing::TakeSnapshot;
using testing::WriteFileBytes;

TEST(HostilePathsTest, APrefixWithANulByteNamesNoFile) {
  using namespace std::string_literals;
  struct Case {
    const char* what;
    std::string host_data_path;
    std::string data_path;
    std::string bulletin_path;
    std::string console;
  };
  const Case cases[] = {
      {"BulletinPath naming SFDOORS.DAT", "", "", "SFDOORS.DAT\0"s, ""},
      {"DataPath naming SFNODE.DAT", "", "SFNODE.DAT\0"s, "",
       " SFSYSTEM.DAT not found in SFNODE.DAT\0!!  Halting...\n"s},
      {"HostDataPath naming SFDOORS.DAT", "SFDOORS.DAT\0"s, "", "",
       " SFNODE.DAT not found in SFDOORS.DAT\0!!  Halting...\n"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    board::DoorFields door;
    door.HostDataPath = c.host_data_path;
    board::NodeFields node;
    node.DataPath = c.data_path;
    node.BulletinPath = c.bulletin_path;
    // Every host file in the current directory, where the part before the NUL points.
    WriteFileBytes("SFDOORS.DAT", board::EncodeDoorFile(door));
    WriteFileBytes("SFNODE.DAT", board::EncodeNodeRecord(node));
    WriteFileBytes("SFSYSTEM.DAT", board::EncodeSystemRecord(board::SystemFields()));
    WriteFileBytes("SFUSERS.DAT", std::string(3 * board::kUserRecordSize, '\0'));
    const Snapshot before = TakeSnapshot();

    TestEnv env;
    env.arguments = testing::kDoorSwitches;
    EXPECT_EQ(RunInProcess(env, [] { RunProgram(); }), kExitCannotOpen);
    EXPECT_EQ(env.console, c.console);
    for (const auto& open : env.opens)
      EXPECT_TRUE(!open.for_writing || open.path == "KARVO.DAT") << open.path;
    // Nothing is replaced; only the board lock may have been made, where an empty DataPath
    // puts it, since the run got as far as the last-caller store.
    Snapshot after = TakeSnapshot();
    if (c.data_path.empty() && after.count("KARVO.LCK") != 0 && after["KARVO.LCK"].size() <= 1)
      after.erase("KARVO.LCK");
    EXPECT_EQ(Differences(before, after), "");
  }
}

}  // namespace
}  // namespace karvo
