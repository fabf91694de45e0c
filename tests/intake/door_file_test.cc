// SFDOORS.DAT: the line map, trimming, short and odd files, and the missing file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "intake/host_data.h"
#include "intake/intake.h"
#include "platform/runtime.h"
#include "tests/support/test_env.h"
#include "tests/intake/intake_support.h"
#include "tests/support/scratch_dir.h"
#include "tools/board_files.h"

namespace karvo {
namespace {

using board::DoorFields;
using board::DoorLines;
using board::JoinLines;
using testing::Host;
using testing::ScratchDir;
using testing::WriteFileBytes;

// The six values in line order.
struct DoorValues {
  // The initializers here are positional, both in Loaded() and in the expected values of the
  // tests, so these members must keep their order: since they share one type, a swap would still
  // compile. An initializer of {} stands for six empty strings.
  std::string CallerName, ConnectSpeed, HostDataPath, ErrorCorrection, NodeText, CallerLocation;
  bool operator==(const DoorValues&) const = default;
  // gtest finds this by argument-dependent lookup and calls it when a comparison fails. Printing
  // through a vector of strings shows tabs, control bytes and empty values in escaped, quoted
  // form.
  friend void PrintTo(const DoorValues& v, std::ostream* os) {
    *os << ::testing::PrintToString(std::vector<std::string>{v.CallerName, v.ConnectSpeed,
                                                             v.HostDataPath, v.ErrorCorrection,
                                                             v.NodeText, v.CallerLocation});
  }
};

// Copies the values out of the shared Host, so it must be called after RunDoorFile and before
// another run replaces them.
DoorValues Loaded() {
  return {std::string(Host.Door.CallerName.View()),   std::string(Host.Door.ConnectSpeed.View()),
          std::string(Host.Door.HostDataPath.View()), std::string(Host.Door.ErrorCorrection.View()),
          std::string(Host.Door.NodeText.View()),     std::string(Host.Door.CallerLocation.View())};
}

// Passing false stops the intake after the door file, so the opens and console text kept in env
// belong to that step alone. EndRun gives the exit code that RunInProcess returns.
int RunDoorFile(TestEnv& env) {
  return RunInProcess(env, [] {
    testing::LoadHostFiles(false);
    EndRun(kExitSuccess);
  });
}

DoorFields Fields() {
  DoorFields fields;
  fields.CallerName = "Joe Caller";
  fields.ConnectSpeed = "14400";
  fields.HostDataPath = "C:\\BBS\\";
  fields.ErrorCorrection = "TRUE";
  fields.NodeText = "2";
  fields.CallerLocation = "Harbor Town, ME";
  return fields;
}

// What Fields() must read back as. The two have to be changed together.
const DoorValues kFieldValues = {"Joe Caller", "14400", "C:\\BBS\\",
                                 "TRUE",       "2",     "Harbor Town, ME"};

class DoorFileTest : public ::testing::Test {
 protected:
  ScratchDir dir_;
  TestEnv env_;
};

// Trimming takes spaces off both ends and nothing else. The tab in "\t14400 " stays while the
// space after it goes, the tab that ends the location stays, and the two spaces inside the name
// are kept.
TEST_F(DoorFileTest, KeepsTheSixLinesTrimmedOfBlanksOnly) {
  DoorFields fields = Fields();
  fields.CallerName = "   Joe  Caller  ";
  fields.ConnectSpeed = "\t14400 ";
  fields.HostDataPath = " C:\\BBS\\";
  fields.NodeText = "2   ";
  fields.CallerLocation = "  Harbor Town, ME\t";
  std::vector<std::string> lines = DoorLines(fields);
  lines[0] = "\xFF anything \x01\n";  // line 1 is never looked at
  lines.push_back("LINE 33");         // nor is anything after line 32
  lines.push_back(std::string(300, 'x') + "\x1A");
  WriteFileBytes("SFDOORS.DAT", JoinLines(lines));

  EXPECT_EQ(RunDoorFile(env_), 0);
  EXPECT_EQ(Loaded(),
            (DoorValues{"Joe  Caller", "\t14400", "C:\\BBS\\", "TRUE", "2", "Harbor Town, ME\t"}));
  EXPECT_EQ(env_.console, "");
  // This must be an ASSERT, because the next lines index the first entry.
  ASSERT_EQ(env_.opens.size(), 1u);
  EXPECT_EQ(env_.opens[0].path, "SFDOORS.DAT");
  EXPECT_FALSE(env_.opens[0].for_writing);
}

TEST_F(DoorFileTest, ShortAndOddFiles) {
  const std::vector<std::string> full = DoorLines(Fields());
  std::vector<std::string> long_line = full;
  long_line[1] = std::string(300, 'A');
  // The mark ends the file in the middle of the speed line. Even the "ab" before it is not kept,
  // so the speed and the values after it are expected empty.
  std::vector<std::string> ctrl_z = full;
  // The literal is split because c and d are hex digits: written as one piece, the escape would
  // run on into "cd".
  ctrl_z[2] =
      "ab\x1A"
      "cd";
  std::vector<std::string> lone_lf = full;
  lone_lf[1] = "Joe\nCaller";
  std::string lf_only;
  for (const std::string& line : full) lf_only += line + "\n";
  // A CR alone does end a line, so here the values are expected in full.
  std::string cr_only;
  for (const std::string& line : full) cr_only += line + "\r";

  const struct {
    const char* label;
    std::string bytes;
    DoorValues expected;
  } cases[] = {
      {"zero bytes", "", {}},
      {"nine lines",
       JoinLines({full.begin(), full.begin() + 9}),
       {"Joe Caller", "14400", "C:\\BBS\\", "", "", ""}},
      {"31 lines",
       JoinLines({full.begin(), full.begin() + 31}),
       {"Joe Caller", "14400", "C:\\BBS\\", "TRUE", "2", ""}},
      {"32 lines, the last without a line end",
       JoinLines(full).substr(0, JoinLines(full).size() - 2), kFieldValues},
      {"a 300-byte line 2",
       JoinLines(long_line),
       {std::string(255, 'A'), "14400", "C:\\BBS\\", "TRUE", "2", "Harbor Town, ME"}},
      {"Ctrl-Z in line 3", JoinLines(ctrl_z), {"Joe Caller", "", "", "", "", ""}},
      {"a lone LF inside a line",
       JoinLines(lone_lf),
       {"Joe\nCaller", "14400", "C:\\BBS\\", "TRUE", "2", "Harbor Town, ME"}},
      {"lines ended by LF only", lf_only, {}},
      {"lines ended by CR only", cr_only, kFieldValues},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh environment keeps one case's console text out of the next. LoadHostFiles resets
    // Host, so a value left by the case before cannot hide a missing one.
    TestEnv env;
    WriteFileBytes("SFDOORS.DAT", c.bytes);
    EXPECT_EQ(RunDoorFile(env), 0);
    EXPECT_EQ(Loaded(), c.expected);
    EXPECT_EQ(env.console, "");
  }
}

// The screen and the alarm are the driver's; the intake only says the file is not there.
TEST_F(DoorFileTest, MissingDoorFileIsReportedAndNothingElseIsTried) {
  // A directory of that name has to give the same result as no file.
  for (bool as_directory : {false, true}) {
    SCOPED_TRACE(as_directory ? "SFDOORS.DAT is a directory" : "no SFDOORS.DAT");
    ScratchDir dir;
    TestEnv env;
    if (as_directory) std::filesystem::create_directory("SFDOORS.DAT");
    // Starts as true so that the check below fails if the body never reaches the assignment.
    bool read = true;
    EXPECT_EQ(RunInProcess(env,
                           [&] {
                             Host = HostData();
                             // Called directly because LoadHostFiles would turn the false result
                             // into an exit with kExitCannotOpen, and the test wants to see the
                             // result itself.
                             read = ReadDoorFile(&Host);
                             EndRun(kExitSuccess);
                           }),
              0);
    EXPECT_FALSE(read);
    EXPECT_EQ(env.console, "");
    EXPECT_TRUE(env.sounds.empty());
    ASSERT_EQ(env.opens.size(), 1u) << "no other file is tried";
    EXPECT_EQ(env.opens[0].path, "SFDOORS.DAT");
  }
}

// Once the file is open, a failure is no longer reported as a missing file: it ends the run with
// the error number as exit code, printed with three digits, so 5 shows as 005.
TEST_F(DoorFileTest, FailedReadOrCloseIsARunError) {
  const struct {
    FileOp op;
    int number;
    const char* line;
  } cases[] = {
      {FileOp::kRead, 100, "Runtime error 100 at 0001:0020.\n"},
      {FileOp::kClose, 5, "Runtime error 005 at 0001:0040.\n"},
  };
  WriteFileBytes("SFDOORS.DAT", board::EncodeDoorFile(Fields()));
  for (const auto& c : cases) {
    SCOPED_TRACE(FileOpName(c.op));
    TestEnv env;
    // Makes the first operation of this kind fail with the given number.
    env.FailNth(c.op, 1, c.number);
    EXPECT_EQ(RunDoorFile(env), c.number);
    EXPECT_EQ(env.console, c.line);
  }
}

}  // namespace
}  // namespace karvo
