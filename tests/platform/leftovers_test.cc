// What a killed run leaves in a directory, and its clearing by the next run holding the lock.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/file_names.h"
#include "platform/replace.h"
#include "platform/runtime.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_env.h"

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
  WriteFileBytes("d/KARVO.DAT.karvo-new-Ab3xYz", "half a store");
  WriteFileBytes("d/ALL.CLR", "the colour bulletin");
  WriteFileBytes("d/ALL.CLR.karvo-new-000000", "half a bulletin");
  WriteFileBytes("d/all.clr.karvo-old-q1w2e3", "a backup of a bulletin that is there");
  WriteFileBytes("d/KARVO.DAT", "the store");
  WriteFileBytes("d/KARVO.DAT.karvo-old-k9k9k9", "a backup of the store");
  // A commit killed while the old ALL.BBS was moved aside: it is the only ALL.BBS there is.
  WriteFileBytes("d/ALL.BBS.karvo-old-Mv4s1d", "the old bulletin");
  // Not KARVO's: the sysop's own names, names that differ from KARVO's form by a separator, a
  // letter's case in the tag, the length or the bytes of the six, and other files' leftovers.
  const std::vector<std::string> foreign = {
      "ALL.BBS.backup",
      "KARVO.DAT.241225",
      "ALL.CLR.OLD123",
      "KARVO.DAT.keep01",
      "ALL.BBS.karvo-new-abcde",
      "ALL.BBS.karvo-new-abcdefg",
      "ALL.BBS.karvo-new-abc-ef",
      "ALL.BBS-karvo-new-abcdef",
      "ALL.BBS.karvo_new_abcdef",
      "ALL.BBSkarvo-new-abcdef",
      "ALL.BBS.KARVO-NEW-abcdef",
      "ALL.BBS.karvo-tmp-abcdef",
      "XALL.BBS.karvo-new-abcdef",
      "SFNODE.DAT.karvo-new-abcdef",
      "ALL.BBS.karvo-new-abcdef~",
  };
  for (const std::string& name : foreign) WriteFileBytes("d/" + name, name);
  // KARVO's form, but no regular file: a directory, a symbolic link and a FIFO stay.
  mkdir("d/ALL.CLR.karvo-new-dirdir", 0755);
  ASSERT_EQ(symlink("KARVO.DAT", "d/KARVO.DAT.karvo-new-linked"), 0);
  ASSERT_EQ(mkfifo("d/ALL.BBS.karvo-new-fififo", 0644), 0);

  TestEnv env;
  RemoveLeftovers(&env, "d/", kNames, 3);

  std::vector<std::string> expected = foreign;
  expected.insert(expected.end(),
                  {"ALL.BBS", "ALL.BBS.karvo-new-fififo", "ALL.CLR", "ALL.CLR.karvo-new-dirdir",
                   "KARVO.DAT", "KARVO.DAT.karvo-new-linked"});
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
    WriteFileBytes("ALL.BBS.karvo-new-Zz9Zz9", "left by a killed run");
    File file;
    TestEnv env;
    int code = RunInProcess(env, [&] {
      const BoardDirectory here[] = {{ShortText()}};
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
    EXPECT_EQ(ListDir("."), marked ? (std::vector<std::string>{"ALL.BBS", "KARVO.LCK"})
                                   : (std::vector<std::string>{
                                         "ALL.BBS", "ALL.BBS.karvo-new-Zz9Zz9", "KARVO.LCK"}));
    EXPECT_EQ(ReadFileBytes("KARVO.LCK"), "") << "the mark is cleared after the commit";
  }
}

// A prefix without a separator is joined as it stands: its lock file and its files begin with
// the prefix's last part ("xKARVO.LCK", "xALL.BBS"), and so do their leftovers.
TEST(LeftoversTest, APrefixWithoutASeparatorHasItsOwnLeftovers) {
  ScratchDir dir;
  mkdir("d", 0755);
  WriteFileBytes("d/xKARVO.LCK", "1");
  WriteFileBytes("d/xALL.BBS.karvo-new-Zz9Zz9", "left by a killed run");
  WriteFileBytes("d/xALL.CLR.karvo-old-Mv4s1d", "an old bulletin moved aside");
  WriteFileBytes("d/ALL.BBS.karvo-new-Zz9Zz9", "another prefix's, not this run's to clear");
  TestEnv env;
  int code = RunInProcess(env, [&] {
    const BoardDirectory prefix[] = {{ShortText("d/x")}};
    LockDirectories(prefix, 1);
    EndRun(kExitSuccess);
  });
  EXPECT_EQ(code, 0) << env.console;
  EXPECT_EQ(ListDir("d"),
            (std::vector<std::string>{"ALL.BBS.karvo-new-Zz9Zz9", "xALL.CLR", "xKARVO.LCK"}));
  EXPECT_EQ(ReadFileBytes("d/xALL.CLR"), "an old bulletin moved aside");
}

}  // namespace
}  // namespace karvo

namespace karvo {
namespace {

// A directory may be one node's data directory and another's bulletin directory. Node 1 was
// killed in its commit on a file system without links: its old KARVO.DAT moved aside, the new one
// not yet in place. Node 2's run, which writes only its bulletins there, clears the directory of
// all three files' leftovers and puts KARVO.DAT back, so that node 1's next run still has its
// last caller; a directory's other roles (node 2's data, node 1's bulletins) are cleared alike.
TEST(LeftoversTest, ADirectoryWithTwoRolesIsClearedOfAllThreeFiles) {
  ScratchDir dir;
  for (const char* sub : {"d1", "d2", "g1"}) {
    mkdir(sub, 0755);
    WriteFileBytes(std::string(sub) + "/KARVO.LCK", "1");
  }
  // d1: node 1's data, node 2's bulletins.
  WriteFileBytes("d1/KARVO.DAT.karvo-old-aaaaaa", "Last Caller\r\nTown\r\n1\r\n");
  WriteFileBytes("d1/KARVO.DAT.karvo-new-aaaaaa", "Killed Caller\r\n");
  WriteFileBytes("d1/ALL.BBS.karvo-new-bbbbbb", "node 2's half bulletin");
  // d2: node 2's data; g1: node 1's bulletins, each with the other role's leftovers too.
  WriteFileBytes("d2/ALL.CLR.karvo-new-cccccc", "a half colour bulletin");
  WriteFileBytes("d2/KARVO.DAT.karvo-new-dddddd", "a half store");
  WriteFileBytes("g1/KARVO.DAT.karvo-new-eeeeee", "a half store");
  WriteFileBytes("g1/ALL.BBS.karvo-old-ffffff", "node 1's old bulletin, moved aside");
  for (const char* node : {"node 2", "node 1"}) {
    SCOPED_TRACE(node);
    const bool second = std::string(node) == "node 2";
    TestEnv env;
    int code = RunInProcess(env, [&] {
      const BoardDirectory directories[] = {{ShortText(second ? "d2/" : "d1/")},
                                            {ShortText(second ? "d1/" : "g1/")}};
      LockDirectories(directories, 2);
      EndRun(kExitSuccess);
    });
    EXPECT_EQ(code, 0) << env.console;
  }
  EXPECT_EQ(ListDir("d1"), (std::vector<std::string>{"KARVO.DAT", "KARVO.LCK"}));
  EXPECT_EQ(ReadFileBytes("d1/KARVO.DAT"), "Last Caller\r\nTown\r\n1\r\n");
  EXPECT_EQ(ListDir("d2"), (std::vector<std::string>{"KARVO.LCK"}));
  EXPECT_EQ(ListDir("g1"), (std::vector<std::string>{"ALL.BBS", "KARVO.LCK"}));
  for (const char* sub : {"d1", "d2", "g1"})
    EXPECT_EQ(ReadFileBytes(std::string(sub) + "/KARVO.LCK"), "") << sub;
}

}  // namespace
}  // namespace karvo

namespace karvo {
namespace {

// A killed run's leftover that cannot be removed, or a directory that cannot be read through,
// keeps the directory marked, so that the next run tries again; cleared, the mark goes.
TEST(LeftoversTest, WhatCannotBeClearedKeepsTheMark) {
  const struct {
    const char* what;
    FileOp op;
    int number;
    const char* mark;
  } cases[] = {
      {"all cleared", FileOp::kRemove, 0, ""},
      {"a removal refused", FileOp::kRemove, kAccessDenied, "1"},
      {"the listing failing", FileOp::kListDirectory, kDiskReadError, "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    WriteFileBytes("KARVO.LCK", "1");
    WriteFileBytes("ALL.BBS.karvo-new-Zz9Zz9", "left by a killed run");
    TestEnv env;
    if (c.number != 0) env.FailNth(c.op, 1, c.number);
    int code = RunInProcess(env, [&] {
      const BoardDirectory here[] = {{ShortText()}};
      LockDirectories(here, 1);
      UnlockDirectories();
      EndRun(kExitSuccess);
    });
    EXPECT_EQ(code, 0) << env.console;
    EXPECT_EQ(ReadFileBytes("KARVO.LCK"), c.mark);
  }
}

// A run that ends before its commit removes its temporary file and clears its mark; one whose
// temporary file cannot be removed leaves the directory marked for the next run to clear.
TEST(LeftoversTest, ARunThatLeavesItsTemporaryFileKeepsTheMark) {
  for (bool removed : {true, false}) {
    SCOPED_TRACE(removed ? "removed" : "not removed");
    ScratchDir dir;
    TestEnv env;
    if (!removed) env.FailNth(FileOp::kRemove, 1, kAccessDenied);
    int code = RunInProcess(env, [&] {
      const BoardDirectory here[] = {{ShortText()}};
      LockDirectories(here, 1);
      File file;
      if (CreateText(ShortText(), "ALL.BBS", kSitePlainBulletin, &file) != kNoFailure)
        EndRun(kExitSuccess);
      EndRun(kExitCannotOpen);
    });
    EXPECT_EQ(code, kExitCannotOpen) << env.console;
    EXPECT_EQ(ReadFileBytes("KARVO.LCK"), removed ? "" : "1");
    EXPECT_EQ(ListDir(".").size(), removed ? 1u : 2u);
  }
}

}  // namespace
}  // namespace karvo

namespace karvo {
namespace {

// The one pair: what LeftoverName makes, ParseLeftoverName recognises, with its base and kind;
// nothing else is taken for one.
TEST(LeftoverNamesTest, MadeAndRecognisedByOnePair) {
  char name[64];
  ASSERT_TRUE(LeftoverName("ALL.BBS", Leftover::kBackup, "k3Xz9Q", name, sizeof name));
  EXPECT_STREQ(name, "ALL.BBS.karvo-old-k3Xz9Q");
  EXPECT_FALSE(LeftoverName("ALL.BBS", Leftover::kTemporary, "k3Xz9-", name, sizeof name));
  EXPECT_FALSE(LeftoverName("ALL.BBS", Leftover::kTemporary, "k3Xz9Q", name, 24)) << "no room";
  const struct {
    const char* name;
    bool leftover;
    size_t base;
    Leftover kind;
  } cases[] = {
      {"ALL.BBS.karvo-new-k3Xz9Q", true, 7, Leftover::kTemporary},
      {"ALL.BBS.karvo-old-000000", true, 7, Leftover::kBackup},
      {"X.karvo-new-abcdef", true, 1, Leftover::kTemporary},
      {".karvo-new-abcdef", false, 0, Leftover::kTemporary},  // no file's name before it
      {"ALL.BBS.karvo-new-abcde", false, 0, Leftover::kTemporary},
      {"ALL.BBS.karvo-new-abcdefg", false, 0, Leftover::kTemporary},
      {"ALL.BBS.karvo-new-abcd~f", false, 0, Leftover::kTemporary},
      {"ALL.BBS.karvo-new-~bcdef", false, 0, Leftover::kTemporary},
      {"ALL.BBS.karvo-new-abcde~", false, 0, Leftover::kTemporary},
      {"ALL.BBS.karvo-neW-abcdef", false, 0, Leftover::kTemporary},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    size_t base = 99;
    Leftover kind = Leftover::kBackup;
    EXPECT_EQ(ParseLeftoverName(c.name, &base, &kind), c.leftover);
    if (!c.leftover) continue;
    EXPECT_EQ(base, c.base);
    EXPECT_EQ(kind, c.kind);
  }
}

}  // namespace
}  // namespace karvo
