// What a killed run leaves in a directory, and its clearing by the next run holding the lock.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/replace.h"
#include "platform/runtime.h"
#include "tests/support/test_env.h"
#include "tests/support/scratch_dir.h"

namespace karvo {
namespace {

using testing::ListDir;
using testing::ReadFileBytes;
using testing::ScratchDir;
using testing::WriteFileBytes;

constexpr const char* kNames[] = {"KARVO.DAT", "ALL.BBS", "ALL.CLR"};

TEST(LeftoversTest, TemporariesAndBackupsGoAndAMovedAsideFileComesBack) {
  ScratchDir dir;
  mkdir("d", 0755);
  // Left by killed runs: temporary files and backups, of names in any case.
  WriteFileBytes("d/KARVO.DAT.Ab3xYz", "half a store");
  WriteFileBytes("d/ALL.CLR", "the colour bulletin");
  WriteFileBytes("d/ALL.CLR.000000", "half a bulletin");
  WriteFileBytes("d/all.clr.q1w2e3~", "a backup of a bulletin that is there, in another case");
  WriteFileBytes("d/KARVO.DAT", "the store");
  WriteFileBytes("d/KARVO.DAT.k9k9k9~", "a backup of the store");
  // A commit killed while the old ALL.BBS was moved aside: it is the only ALL.BBS there is.
  WriteFileBytes("d/ALL.BBS.Mv4s1d~", "the old bulletin");
  // Not KARVO's: other names, other suffixes, and no regular file.
  const std::vector<std::string> foreign = {
      "ALL.BBS.txt",      "ALL.BBS.abcde",   "ALL.BBS.abcdefg",  "ALL.BBS.abc-ef",
      "ALL.BBS.abcdef~~", "XALL.BBS.abcdef", "SFNODE.DAT.abcdef"};
  for (const std::string& name : foreign) WriteFileBytes("d/" + name, name);
  mkdir("d/ALL.CLR.dirdir", 0755);

  TestEnv env;
  RemoveLeftovers(&env, "d/", kNames, 3);

  std::vector<std::string> expected = foreign;
  expected.insert(expected.end(), {"ALL.BBS", "ALL.CLR", "ALL.CLR.dirdir", "KARVO.DAT"});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ListDir("d"), expected);
  EXPECT_EQ(ReadFileBytes("d/ALL.BBS"), "the old bulletin");
  EXPECT_EQ(ReadFileBytes("d/KARVO.DAT"), "the store");
  EXPECT_EQ(ReadFileBytes("d/ALL.CLR"), "the colour bulletin");
}

// The whole run: a marked lock file makes the run look for leftovers, and the run leaves the
// mark cleared once its commit is whole; an unmarked directory is not even listed.
TEST(LeftoversTest, OnlyAMarkedDirectoryIsClearedAndTheMarkGoesWithTheCommit) {
  for (bool marked : {true, false}) {
    SCOPED_TRACE(marked ? "marked" : "not marked");
    ScratchDir dir;
    WriteFileBytes("KARVO.LCK", marked ? "1" : "");
    WriteFileBytes("ALL.BBS.Zz9Zz9", "left by a killed run");
    File file;
    TestEnv env;
    int code = RunInProcess(env, [&] {
      const ShortText here[] = {ShortText()};
      LockDirectories(here, 1);
      ASSERT_EQ(CreateText("", "ALL.BBS", kSitePlainBulletin, &file), 0);
      WriteTextLine(file, "new");
      CloseFile(file);
      CommitFiles(&file, 1);
      EndRun(kExitSuccess);
    });
    EXPECT_EQ(code, 0) << env.console;
    int listed = 0;
    for (FileOp op : env.operations) listed += op == FileOp::kListDirectory;
    EXPECT_EQ(listed > 0, marked);
    EXPECT_EQ(ListDir("."),
              marked ? (std::vector<std::string>{"ALL.BBS", "KARVO.LCK"})
                     : (std::vector<std::string>{"ALL.BBS", "ALL.BBS.Zz9Zz9", "KARVO.LCK"}));
    EXPECT_EQ(ReadFileBytes("KARVO.LCK"), "") << "the mark is cleared after the commit";
  }
}

// A prefix without a separator is joined as it stands: its lock file and its files begin with
// the prefix's last part ("xKARVO.LCK", "xALL.BBS"), and so do their leftovers.
TEST(LeftoversTest, APrefixWithoutASeparatorHasItsOwnLeftovers) {
  ScratchDir dir;
  mkdir("d", 0755);
  WriteFileBytes("d/xKARVO.LCK", "1");
  WriteFileBytes("d/xALL.BBS.Zz9Zz9", "left by a killed run");
  WriteFileBytes("d/xALL.CLR.Mv4s1d~", "an old bulletin moved aside");
  WriteFileBytes("d/ALL.BBS.Zz9Zz9", "another prefix's, not this run's to clear");
  TestEnv env;
  int code = RunInProcess(env, [&] {
    const ShortText prefix[] = {ShortText("d/x")};
    LockDirectories(prefix, 1);
    EndRun(kExitSuccess);
  });
  EXPECT_EQ(code, 0) << env.console;
  EXPECT_EQ(ListDir("d"), (std::vector<std::string>{"ALL.BBS.Zz9Zz9", "xALL.CLR", "xKARVO.LCK"}));
  EXPECT_EQ(ReadFileBytes("d/xALL.CLR"), "an old bulletin moved aside");
}

}  // namespace
}  // namespace karvo
