// The old file of a commit that was killed, kept under its backup name: it comes back, or it stays
// with the mark that makes the next run put it back; it never stays with the mark gone. And the
// commit's own backups: taken again when another run's rename took the old file away, and made
// with the signals held.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/runtime.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_env.h"

namespace karvo {
namespace {

using testing::FileExists;
using testing::ListDir;
using testing::ReadFileBytes;
using testing::ScratchDir;
using testing::WriteFileBytes;

constexpr const char* kMovedAside = "ALL.BBS.karvo-old-Mv4s1d";
constexpr const char* kOldPlain = "the old bulletin";
constexpr const char* kColour = "the colour bulletin";

// A directory that a killed run left marked: its ALL.BBS moved aside by a commit, a stale backup
// of an ALL.CLR that is there, a temporary file.
void WriteKilledCommit() {
  WriteFileBytes("KARVO.LCK", "1");
  WriteFileBytes(kMovedAside, kOldPlain);
  WriteFileBytes("ALL.CLR", kColour);
  WriteFileBytes("ALL.CLR.karvo-old-q1w2e3", "a backup of a bulletin that is there");
  WriteFileBytes("ALL.BBS.karvo-new-Zz9Zz9", "half a bulletin");
}

// A run that locks the current directory; with `commit`, it replaces both.
int NextRun(TestEnv& env, bool commit) {
  return RunInProcess(env, [&] {
    const BoardDirectory here[] = {{ShortText()}};
    LockDirectories(here, 1);
    if (commit) {
      File files[2];
      ASSERT_EQ(CreateText("", "ALL.BBS", kSitePlainBulletin, &files[0]), 0);
      ASSERT_EQ(CreateText("", "ALL.CLR", kSiteColourBulletin, &files[1]), 0);
      for (File file : files) {
        WriteText(file, "new");
        CloseFile(file);
      }
      CommitFiles(files, 2);
    }
    EndRun(kExitSuccess);
  });
}

// A file's bytes, or "missing".
std::string Content(const std::string& path) {
  return FileExists(path) ? ReadFileBytes(path) : "missing";
}

int ListingCalls(const TestEnv& env) {
  int count = 0;
  for (FileOp op : env.operations) count += op == FileOp::kListDirectory;
  return count;
}

// Whatever part of the clearing fails, and whether the run then commits or not, the old
// ALL.BBS is ALL.BBS or stays under its backup name with the mark kept; the ALL.CLR there is
// never taken for a missing one. A run after it, with nothing failing, leaves the directory
// clean.
TEST(KilledCommitTest, TheOldFileComesBackOrKeepsTheMark) {
  int listing_calls = 0;
  {
    ScratchDir dir;
    WriteKilledCommit();
    TestEnv env;
    ASSERT_EQ(NextRun(env, false), 0) << env.console;
    listing_calls = ListingCalls(env);
    EXPECT_EQ(ListDir("."), (std::vector<std::string>{"ALL.BBS", "ALL.CLR", "KARVO.LCK"}));
    EXPECT_EQ(Content("ALL.BBS"), kOldPlain);
    EXPECT_EQ(Content("KARVO.LCK"), "");
  }
  ASSERT_GE(listing_calls, 10) << "two listings of the directory's five files";
  struct Case {
    std::string what;
    FileOp op;
    int n;
    int number;
  };
  std::vector<Case> cases = {
      {"the put-back refused", FileOp::kRename, 1, kAccessDenied},
      {"a removal refused", FileOp::kRemove, 1, kAccessDenied},
  };
  // Each call of either listing failing: the opening of each, every entry, the end of each.
  for (int n = 1; n <= listing_calls; ++n)
    cases.push_back(
        {"listing call " + std::to_string(n), FileOp::kListDirectory, n, kDiskReadError});
  for (const Case& c : cases)
    for (bool commit : {false, true}) {
      SCOPED_TRACE(c.what + (commit ? ", then a whole commit" : ", no commit"));
      ScratchDir dir;
      WriteKilledCommit();
      TestEnv env;
      env.FailNth(c.op, c.n, c.number);
      ASSERT_EQ(NextRun(env, commit), 0) << env.console;
      EXPECT_EQ(Content("KARVO.LCK"), "1") << "what was not cleared keeps the mark";
      if (commit) {
        EXPECT_EQ(Content("ALL.BBS"), "new");
        EXPECT_EQ(Content("ALL.CLR"), "new");
      } else {
        const bool back = FileExists("ALL.BBS");
        EXPECT_EQ(Content(back ? "ALL.BBS" : kMovedAside), kOldPlain);
        EXPECT_EQ(Content("ALL.CLR"), kColour);
      }

      TestEnv next;
      ASSERT_EQ(NextRun(next, false), 0) << next.console;
      EXPECT_EQ(ListDir("."), (std::vector<std::string>{"ALL.BBS", "ALL.CLR", "KARVO.LCK"}));
      EXPECT_EQ(Content("ALL.BBS"), commit ? "new" : kOldPlain);
      EXPECT_EQ(Content("ALL.CLR"), commit ? "new" : kColour);
      EXPECT_EQ(Content("KARVO.LCK"), "");
    }
}

// A run beside this one without the board lock (a file system without locks) may replace the
// old file just as this commit backs it up, and the link or the move aside meets no file. The
// backup is then taken again, of the file that is there now, so that a later file's failure
// still puts it back; when there is never a file, there is nothing to keep and the commit goes
// on.
TEST(KilledCommitTest, ABackupTakenAwayByAnotherRunsRenameIsTakenAgain) {
  const struct {
    const char* what;
    bool hard_links;
    int missing;  // how many tries of the backup in a row meet no file
    bool second_fails;
    int code;
    const char* plain;
  } cases[] = {
      {"linked again", true, 1, true, kAccessDenied, "old bbs"},
      {"moved aside again", false, 1, true, kAccessDenied, "old bbs"},
      {"moved aside the third time", false, 2, true, kAccessDenied, "old bbs"},
      {"never there", true, 3, false, kExitSuccess, "new"},
      {"never there, no hard links", false, 3, false, kExitSuccess, "new"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    WriteFileBytes("ALL.BBS", "old bbs");
    WriteFileBytes("ALL.CLR", "old clr");
    TestEnv env;
    int code = RunInProcess(env, [&] {
      File files[2];
      ASSERT_EQ(CreateText("", "ALL.BBS", kSitePlainBulletin, &files[0]), 0);
      ASSERT_EQ(CreateText("", "ALL.CLR", kSiteColourBulletin, &files[1]), 0);
      for (File file : files) {
        WriteText(file, "new");
        CloseFile(file);
      }
      // The commit's calls come next: each try of the backup is a link, or without hard links a
      // refused link and a move aside; then the two renames into place.
      const int first = static_cast<int>(env.operations.size());
      const int per_try = c.hard_links ? 1 : 2;
      if (!c.hard_links) env.FailNth(FileOp::kLink, 1, kAccessDenied, true);
      for (int attempt = 0; attempt < c.missing; ++attempt)
        env.FailAlso(first + attempt * per_try + per_try - 1, kFileNotFound);
      if (c.second_fails) env.FailAlso(first + (c.missing + 1) * per_try + 1, kAccessDenied);
      CommitFiles(files, 2);
      EndRun(kExitSuccess);
    });
    EXPECT_EQ(code, c.code) << env.console;
    EXPECT_EQ(Content("ALL.BBS"), c.plain);
    EXPECT_EQ(Content("ALL.CLR"), c.second_fails ? "old clr" : "new");
    EXPECT_EQ(ListDir("."), (std::vector<std::string>{"ALL.BBS", "ALL.CLR"}));
  }
}

// Every call that puts files in place, and the backups' removal, is made with the break and the
// stop signals held back, and they are let in again after the commit.
TEST(KilledCommitTest, TheCommitHoldsTheSignals) {
  for (bool hard_links : {true, false}) {
    SCOPED_TRACE(hard_links ? "hard links" : "no hard links");
    ScratchDir dir;
    WriteFileBytes("ALL.BBS", "old bbs");
    WriteFileBytes("ALL.CLR", "old clr");
    TestEnv env;
    if (!hard_links) env.FailNth(FileOp::kLink, 1, kAccessDenied, true);
    bool held_after = true;
    int code = RunInProcess(env, [&] {
      File files[2];
      ASSERT_EQ(CreateText("", "ALL.BBS", kSitePlainBulletin, &files[0]), 0);
      ASSERT_EQ(CreateText("", "ALL.CLR", kSiteColourBulletin, &files[1]), 0);
      for (File file : files) {
        WriteText(file, "new");
        CloseFile(file);
      }
      EXPECT_TRUE(env.held_operations.empty());
      CommitFiles(files, 2);
      held_after = env.signals_held;
      EndRun(kExitSuccess);
    });
    EXPECT_EQ(code, 0) << env.console;
    EXPECT_FALSE(held_after);
    std::vector<FileOp> commit_calls;
    for (FileOp op : env.operations)
      if (op == FileOp::kLink || op == FileOp::kRename || op == FileOp::kRemove ||
          op == FileOp::kSyncDirectory)
        commit_calls.push_back(op);
    EXPECT_EQ(env.held_operations, commit_calls);
    EXPECT_EQ(commit_calls.size(), hard_links ? 5u : 6u)
        << "a backup, two renames, the backup's removal, the directory's sync";
  }
}

}  // namespace
}  // namespace karvo
