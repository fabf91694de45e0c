// Creating and replacing the two bulletins: both new ones take the place of the old ones
// together, or neither does, and no temporary file stays behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "intake/host_data.h"
#include "tests/bulletin/bulletin_support.h"
#include "tests/support/scratch_dir.h"

namespace karvo {
namespace {

using testing::Bulletins;
using testing::Compose;
using testing::FileExists;
using testing::Host;
using testing::ListDir;
using testing::ReadFileBytes;
using testing::ScratchDir;
using testing::SetDefaultBoard;
using testing::WriteFileBytes;

// The word "old" in these texts is what the first test searches for to prove that the previous
// plain file is gone.
const std::string kOldPlain = "old plain bulletin\r\n";
const std::string kOldColour = "old colour bulletin\r\n";
// ListDir results are compared with this whole list, so the order of the names counts and one
// leftover temporary file is enough to fail a test.
const std::vector<std::string> kBothNames = {"ALL.BBS", "ALL.CLR"};

// The mask drops the file type bits of st_mode, so a regular file gives 0640 here and not 0100640.
int Mode(const std::string& path) {
  struct stat st;
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

class ReplaceTest : public ::testing::Test {
 protected:
  void SetUp() override { SetDefaultBoard(); }

  static void WriteOldBulletins(const ScratchDir& dir) {
    WriteFileBytes(dir.Path("ALL.BBS"), kOldPlain);
    WriteFileBytes(dir.Path("ALL.CLR"), kOldColour);
  }

  // Built before SetUp runs. Compose is not told of it, yet the tests expect its output in the
  // ScratchDir made last, which is why the looping tests make a fresh one for each case.
  ScratchDir dir_;
};

TEST_F(ReplaceTest, OldBulletinsAreReplacedWholeKeepingTheirPermissions) {
  WriteOldBulletins(dir_);
  // The two modes differ, so giving both new files one common mode, or swapping them, would be
  // noticed.
  chmod(dir_.Path("ALL.BBS").c_str(), 0640);
  chmod(dir_.Path("ALL.CLR").c_str(), 0604);
  Bulletins b = Compose();
  ASSERT_EQ(b.code, 0);
  EXPECT_EQ(b.plain.substr(0, 5), "\x02\x03\x0C\r\n");
  EXPECT_EQ(b.colour.substr(0, 5), "\x02\x03\x0C\r\n");
  EXPECT_EQ(b.plain.find("old"), std::string::npos);
  EXPECT_EQ(Mode(dir_.Path("ALL.BBS")), 0640);
  EXPECT_EQ(Mode(dir_.Path("ALL.CLR")), 0604);
  EXPECT_EQ(ListDir(dir_.path()), kBothNames);
}

TEST_F(ReplaceTest, BulletinPathIsAPrefix) {
  // Needed by the "GEN/" case only: without the slash, "GEN" simply becomes the start of the file
  // name, as in GENALL.BBS beside this directory.
  ASSERT_EQ(mkdir(dir_.Path("GEN").c_str(), 0755), 0);
  struct Case {
    const char* path;
    const char* plain;
    const char* colour;
  };
  const Case cases[] = {
      {"GEN/", "GEN/ALL.BBS", "GEN/ALL.CLR"},
      {"GEN", "GENALL.BBS", "GENALL.CLR"},
      {"", "ALL.BBS", "ALL.CLR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Host.Node.BulletinPath = ShortText(c.path);
    ASSERT_EQ(Compose().code, 0);
    EXPECT_TRUE(FileExists(dir_.Path(c.plain)));
    EXPECT_TRUE(FileExists(dir_.Path(c.colour)));
  }
}

// A directory under one bulletin's name blocks that bulletin, and the other must then keep its old
// text. The exit code is 1 and the console stays empty, unlike the numbered runtime errors tested
// below.
TEST_F(ReplaceTest, ABulletinThatCannotBeCreatedEndsTheRunSilentlyWithOldFilesKept) {
  for (const char* name : {"ALL.BBS", "ALL.CLR"}) {
    SCOPED_TRACE(std::string(name) + " is a directory");
    ScratchDir dir;
    const bool plain_is_dir = std::string(name) == "ALL.BBS";
    ASSERT_EQ(mkdir(dir.Path(name).c_str(), 0755), 0);
    WriteFileBytes(dir.Path(plain_is_dir ? "ALL.CLR" : "ALL.BBS"),
                   plain_is_dir ? kOldColour : kOldPlain);
    TestEnv env;
    EXPECT_EQ(Compose(env).code, 1);
    EXPECT_EQ(env.console, "");
    EXPECT_EQ(ReadFileBytes(dir.Path(plain_is_dir ? "ALL.CLR" : "ALL.BBS")),
              plain_is_dir ? kOldColour : kOldPlain);
    EXPECT_EQ(ListDir(dir.path()), kBothNames);
    // The blocking directory must also stay empty, so nothing was written inside it.
    EXPECT_EQ(ListDir(dir.Path(name)), std::vector<std::string>{});
  }
}

TEST_F(ReplaceTest, MissingBulletinDirectoryEndsTheRunSilentlyWritingNothing) {
  Host.Node.BulletinPath = ShortText("MISSING/");
  TestEnv env;
  EXPECT_EQ(Compose(env).code, 1);
  EXPECT_EQ(env.console, "");
  EXPECT_EQ(ListDir(dir_.path()), std::vector<std::string>{});
}

TEST_F(ReplaceTest, AFailureWhileWritingOrPuttingInPlaceKeepsBothOldBulletins) {
  struct Case {
    // The n-th call of op in the run fails with number, which is also the exit code expected from
    // Compose.
    FileOp op;
    int n;
    int number;
  };
  // With the second rename failing, one rename has already succeeded, so keeping both old
  // bulletins takes more than stopping at the error.
  const Case cases[] = {
      {FileOp::kWrite, 1, 101}, {FileOp::kWrite, 2, 101}, {FileOp::kSync, 2, 101},
      {FileOp::kClose, 1, 101}, {FileOp::kClose, 2, 101}, {FileOp::kRename, 1, 5},
      {FileOp::kRename, 2, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(FileOpName(c.op)) + " #" + std::to_string(c.n));
    ScratchDir dir;
    WriteOldBulletins(dir);
    TestEnv env;
    env.FailNth(c.op, c.n, c.number);
    EXPECT_EQ(Compose(env).code, c.number);
    char expected[32];
    // %03d pads the number, so 5 gives "Runtime error 005 at ". Searching with rfind from position
    // 0 accepts the text only at the very start of the console output; what follows "at " is left
    // open.
    std::snprintf(expected, sizeof expected, "Runtime error %03d at ", c.number);
    EXPECT_EQ(env.console.rfind(expected, 0), 0u) << env.console;
    EXPECT_EQ(ReadFileBytes(dir.Path("ALL.BBS")), kOldPlain);
    EXPECT_EQ(ReadFileBytes(dir.Path("ALL.CLR")), kOldColour);
    EXPECT_EQ(ListDir(dir.path()), kBothNames);
  }
}

}  // namespace
}  // namespace karvo
