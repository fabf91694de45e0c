// A console write that fails is a checked failure: the run ends with its failure number, also
// when the line that fails is one of the halting messages that would otherwise end with 1.
#include <gtest/gtest.h>

#include <filesystem>

#include "driver/run.h"
#include "platform/runtime.h"
#include "tests/support/door_command.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_env.h"
#include "tools/board_files.h"

namespace karvo {
namespace {

using testing::ScratchDir;

TEST(ConsoleFailureTest, AHaltingMessageThatCannotBeWrittenEndsWithTheFailureNumber) {
  struct Case {
    const char* missing;  // the host file taken away, so the run halts with its message
  };
  const Case cases[] = {
      {"SFDOORS.DAT"},        // two lines, then the door alarm
      {"host/SFNODE.DAT"},    // one line, no sound
      {"data/SFSYSTEM.DAT"},  // one line, no sound
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.missing);
    ScratchDir dir;
    board::Board board;
    board.door.HostDataPath = "host/";
    board.node.DataPath = "data/";
    board.node.BulletinPath = "bull/";
    board.users = 3;
    board::WriteBoard(dir.path(), board);
    ASSERT_TRUE(std::filesystem::remove(dir.Path(c.missing)));

    TestEnv env;
    env.arguments = testing::kDoorSwitches;
    env.console_failure = kFileNotOpen;  // standard output closed
    EXPECT_EQ(RunInProcess(env, [] { RunProgram(); }), kFileNotOpen);
  }
}

}  // namespace
}  // namespace karvo
