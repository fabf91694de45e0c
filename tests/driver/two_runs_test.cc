// Runs in one process start from nothing: what one run loaded never reaches the next.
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

int RunKarvo() {
  TestEnv env;
  env.arguments = testing::kDoorSwitches;
  return RunInProcess(env, [] { RunProgram(); });
}

TEST(TwoRunsTest, TheSecondRunSeesOnlyItsOwnFiles) {
  ScratchDir dir;
  Board board;
  board.door.HostDataPath = "host/";
  board.door.CallerName = "Mara Quill";
  board.door.CallerLocation = "Gull Rock, ZZ";
  board.node.DataPath = "data/";
  board.node.BulletinPath = "bull/";
  board.system.NodeCount = 1;
  board.users = 1234;
  WriteBoard(dir.path(), board);
  ASSERT_EQ(RunKarvo(), 0);
  ASSERT_NE(ReadFileBytes("bull/ALL.BBS").find("1,234"), std::string::npos);

  // The second run has no user file and no last-caller store: its bulletin must show no callers
  // and the unknown last caller, not the first run's values.
  ASSERT_TRUE(std::filesystem::remove("data/SFUSERS.DAT"));
  ASSERT_TRUE(std::filesystem::remove("data/KARVO.DAT"));
  ASSERT_EQ(RunKarvo(), 0);
  const std::string plain = ReadFileBytes("bull/ALL.BBS");
  EXPECT_EQ(plain.find("1,234"), std::string::npos);
  EXPECT_NE(plain.find("TOTAL Callers\xC4\xC4\xC4\xC4\xC4\xC4] 0 "), std::string::npos);
  EXPECT_NE(plain.find("Last Caller\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4] Unknown "), std::string::npos);
  EXPECT_NE(plain.find("Calling From\xC4\xC4\xC4\xC4\xC4\xC4\xC4] Unknown "), std::string::npos);
}

}  // namespace
}  // namespace karvo
