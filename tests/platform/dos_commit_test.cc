// The commit where a rename replaces no file (DOS): every old file is moved aside, then each new
// one put in place, then the backups go. A step that fails undoes it whole; a run killed at any
// step leaves what the next run undoes or finishes, KARVO.DAT's directory and the bulletins'
// alike; and a run without record locks (DOSBox) clears only the leftovers too old to be a live
// run's, by their time stamps.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <ctime>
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

// KARVO.DAT in the data directory, both bulletins in the bulletin directory, as on a board.
const char* const kFiles[] = {"D/KARVO.DAT", "G/ALL.BBS", "G/ALL.CLR"};

void MakeBoard() {
  ASSERT_EQ(mkdir("D", 0755), 0);
  ASSERT_EQ(mkdir("G", 0755), 0);
}

// A TestEnv of DOS's files whose clock is the real one, so that the files' time stamps and the
// run's time agree; `locks` false: the file system gives no record locks (DOSBox).
void DosSetUp(TestEnv* env, bool locks) {
  env->dos_files = true;
  const time_t now = time(nullptr);
  const std::tm* local = std::localtime(&now);
  env->now = {local->tm_year + 1900, local->tm_mon + 1, local->tm_mday,
              local->tm_hour,        local->tm_min,     local->tm_sec};
  if (!locks) env->FailNth(FileOp::kLock, 1, kNoLocks, true);
}

// A run that locks both directories and, with `content`, replaces the three files by it (their
// names prefixed to it, so that each file's content is its own).
int BoardRun(TestEnv& env, const char* content) {
  return RunInProcess(env, [&] {
    const BoardDirectory directories[] = {{ShortText("D/")}, {ShortText("G/")}};
    LockDirectories(directories, 2);
    if (content != nullptr) {
      const struct {
        const char* directory;
        const char* name;
        FileSite site;
      } targets[] = {{"D/", "KARVO.DAT", kSiteLastCallerFile},
                     {"G/", "ALL.BBS", kSitePlainBulletin},
                     {"G/", "ALL.CLR", kSiteColourBulletin}};
      File files[3];
      for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(CreateText(ShortText(targets[i].directory), targets[i].name, targets[i].site,
                             &files[i]),
                  0);
        WriteText(files[i], ShortText(targets[i].name));
        WriteText(files[i], ShortText(content));
        CloseFile(files[i]);
      }
      CommitFiles(files, 3);
    }
    EndRun(kExitSuccess);
  });
}

// The board after a whole run that wrote the three files "old", with or without record locks.
void WriteOldBoard(bool locks) {
  MakeBoard();
  TestEnv first;
  DosSetUp(&first, locks);
  ASSERT_EQ(BoardRun(first, "old"), 0) << first.console;
}

// The three files' content without their names ("old", "new"), or "missing"; "mixed" when they
// differ.
std::string Board() {
  std::string seen;
  for (const char* file : kFiles) {
    const std::string name = std::string(file).substr(2);
    std::string content = FileExists(file) ? ReadFileBytes(file) : "missing";
    if (content.compare(0, name.size(), name) == 0) content = content.substr(name.size());
    if (!seen.empty() && content != seen) return "mixed";
    seen = content;
  }
  return seen;
}

// Every name in both directories but the lock files.
std::vector<std::string> Leftovers() {
  std::vector<std::string> left;
  for (const char* directory : {"D", "G"})
    for (const std::string& name : ListDir(directory))
      if (name != "KARVO.LCK" && name != "KARVO.DAT" && name != "ALL.BBS" && name != "ALL.CLR")
        left.push_back(std::string(directory) + "/" + name);
  return left;
}

// Sets a file's last write `seconds` before now (after now when negative).
void Age(const std::string& path, long seconds) {
  const time_t when = time(nullptr) - seconds;
  utimbuf times{when, when};
  ASSERT_EQ(utime(path.c_str(), &times), 0) << path;
}

// A run killed at each step of the commit: the next run leaves its leftovers alone while they
// are young, and once they are old it clears them, the three files all old when the commit had
// not put every new one in place, else all new; a run after that commits as ever.
TEST(DosCommitTest, AKilledCommitIsUndoneOrFinishedOnceItsLeftoversAreOld) {
  const struct {
    FileOp op;
    int n;
    const char* board;
  } steps[] = {
      {FileOp::kRename, 1, "old"}, {FileOp::kRename, 2, "old"}, {FileOp::kRename, 3, "old"},
      {FileOp::kRename, 4, "old"}, {FileOp::kRename, 5, "old"}, {FileOp::kRename, 6, "old"},
      {FileOp::kRemove, 1, "new"}, {FileOp::kRemove, 2, "new"}, {FileOp::kRemove, 3, "new"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(std::string(FileOpName(step.op)) + " " + std::to_string(step.n));
    ScratchDir dir;
    WriteOldBoard(false);
    TestEnv killed;
    DosSetUp(&killed, false);
    killed.KillAtNth(step.op, step.n);
    ASSERT_EQ(BoardRun(killed, "new"), TestEnv::kRunKilled) << killed.console;
    const std::vector<std::string> left = Leftovers();
    ASSERT_FALSE(left.empty());

    TestEnv young;
    DosSetUp(&young, false);
    ASSERT_EQ(BoardRun(young, nullptr), 0) << young.console;
    EXPECT_EQ(Leftovers(), left) << "a live run's files look the same";

    for (const std::string& file : left) Age(file, 20 * 60);
    TestEnv next;
    DosSetUp(&next, false);
    ASSERT_EQ(BoardRun(next, nullptr), 0) << next.console;
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
    EXPECT_EQ(Board(), step.board);

    TestEnv after;
    DosSetUp(&after, false);
    ASSERT_EQ(BoardRun(after, "third"), 0) << after.console;
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
    EXPECT_EQ(Board(), "third");
  }
}

// The same when the run holds the locks (DOS with SHARE) and the killed run's mark tells: the
// leftovers are cleared whatever their age, in both directories together.
TEST(DosCommitTest, AKilledCommitUnderTheLockIsUndoneAtOnce) {
  for (int n = 1; n <= 6; ++n) {
    SCOPED_TRACE("rename " + std::to_string(n));
    ScratchDir dir;
    WriteOldBoard(true);
    TestEnv killed;
    DosSetUp(&killed, true);
    killed.KillAtNth(FileOp::kRename, n);
    ASSERT_EQ(BoardRun(killed, "new"), TestEnv::kRunKilled);
    EXPECT_EQ(ReadFileBytes("G/KARVO.LCK"), "1");
    TestEnv next;
    DosSetUp(&next, true);
    ASSERT_EQ(BoardRun(next, nullptr), 0) << next.console;
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
    EXPECT_EQ(Board(), "old");
    EXPECT_EQ(ReadFileBytes("D/KARVO.LCK") + ReadFileBytes("G/KARVO.LCK"), "");
  }
}

// Without record locks a leftover is touched only once it was last written ten minutes ago or
// more; one stamped in the future is a live run's. Where the system does not ask for it (Linux
// without locks), or the run holds the lock of an unmarked directory, old ones stay too.
TEST(DosCommitTest, WithoutLocksOnlyOldLeftoversAreCleared) {
  const struct {
    const char* what;
    long age;  // seconds before now
    bool dos;
    bool locks;
    bool cleared;
  } cases[] = {
      {"just written", 0, true, false, false},
      {"ten seconds short of ten minutes", 590, true, false, false},
      {"ten minutes", 600, true, false, true},
      {"twenty minutes", 1200, true, false, true},
      {"a day", 86400, true, false, true},
      {"an hour in the future", -3600, true, false, false},
      {"old, on a system that does not ask for it", 1200, false, false, false},
      {"old, beside a lock that works", 1200, true, true, false},
  };
  const char* kTemporary = "G/ALL.CLR.karvo-new-Tq3mP1";
  const char* kBackup = "G/ALL.BBS.karvo-old-Bk9wZ2";  // its ALL.BBS missing
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    MakeBoard();
    WriteFileBytes("D/KARVO.DAT", "KARVO.DATold");
    WriteFileBytes("G/ALL.CLR", "ALL.CLRold");
    WriteFileBytes(kBackup, "ALL.BBSold");
    WriteFileBytes(kTemporary, "half a bulletin");
    Age(kBackup, c.age);
    Age(kTemporary, c.age);
    TestEnv env;
    DosSetUp(&env, c.locks);
    env.dos_files = c.dos;
    ASSERT_EQ(BoardRun(env, nullptr), 0) << env.console;
    if (c.cleared) {
      EXPECT_EQ(Leftovers(), std::vector<std::string>{});
      EXPECT_EQ(Board(), "old");
    } else {
      EXPECT_EQ(Leftovers(), (std::vector<std::string>{kBackup, kTemporary}));
      EXPECT_FALSE(FileExists("G/ALL.BBS"));
    }
  }
}

// A step of the commit that fails puts every file back as it was, the new files put in place
// removed first (DOS renames onto no existing file), and leaves no file behind.
TEST(DosCommitTest, AFailedStepUndoesTheWholeCommit) {
  // Renames 1 to 3 move the old files aside, 4 to 6 put the new ones in place; a new file's
  // rename refused with nothing at its name is tried again (a lagging view of the directory), so
  // there the refusal lasts for every try.
  for (int n = 1; n <= 6; ++n) {
    SCOPED_TRACE("rename " + std::to_string(n) + " refused");
    ScratchDir dir;
    WriteOldBoard(false);
    TestEnv failing;
    DosSetUp(&failing, false);
    failing.FailNthTimes(FileOp::kRename, n, n <= 3 ? 1 : 4, kAccessDenied);
    EXPECT_EQ(BoardRun(failing, "new"), kAccessDenied) << failing.console;
    EXPECT_EQ(Board(), "old");
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
  }
}

// A new file's rename refused once, with nothing at the name (DOSBox's view of a directory
// lagging behind another instance's change), goes through when tried again. (A file standing at
// the name, another run's new one, is tests/dos/nodes-at-once's.)
TEST(DosCommitTest, ANewFilesRenameIsTriedAgain) {
  for (int n = 4; n <= 6; ++n) {
    SCOPED_TRACE("rename " + std::to_string(n) + " refused once");
    ScratchDir dir;
    WriteOldBoard(false);
    TestEnv env;
    DosSetUp(&env, false);
    env.FailNth(FileOp::kRename, n, kAccessDenied);
    EXPECT_EQ(BoardRun(env, "new"), 0) << env.console;
    EXPECT_EQ(Board(), "new");
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace karvo
