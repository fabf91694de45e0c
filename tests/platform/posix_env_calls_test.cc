// PosixEnv where the system answers as it seldom does on a test machine: a lock call refused with
// each of its errors, directory entries without a type, a signal during the commit's renames
// (these calls interposed below), a symbolic link at the lock file, and a replacement by a user
// who is not root.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/posix/posix_env.h"
#include "platform/replace.h"
#include "platform/runtime.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_env.h"

namespace {

// While not 0, the next `lock_refusals` record locks taken with F_SETLK fail with this errno.
int lock_errno = 0;
int lock_refusals = 0;
// While set, every directory entry read comes without its type, as on some file systems.
bool entries_untyped = false;
// While set, every rename checks that the break and the stop signals are held back (else the
// process ends with kUnheldRename), and the first raises SIGTERM.
bool renames_checked = false;
bool term_raised = false;
constexpr int kUnheldRename = 70;
// The errno the next rename() fails with, as a share's server answers it; 0 for none.
int rename_failure = 0;

template <typename Function>
Function Real(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

int Fcntl(const char* name, int fd, int command, void* argument) {
  using FcntlFunction = int (*)(int, int, ...);
  if (command == F_SETLK && lock_errno != 0 && lock_refusals > 0) {
    --lock_refusals;
    errno = lock_errno;
    return -1;
  }
  return Real<FcntlFunction>(name)(fd, command, argument);
}

template <typename Entry>
Entry* Untyped(Entry* entry) {
  if (entry != nullptr && entries_untyped) entry->d_type = DT_UNKNOWN;
  return entry;
}

}  // namespace

// Every argument of fcntl is an int or a pointer, passed on as one word.
extern "C" int fcntl(int fd, int command, ...) {
  va_list arguments;
  va_start(arguments, command);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  return Fcntl("fcntl", fd, command, argument);
}

extern "C" int fcntl64(int fd, int command, ...) {
  va_list arguments;
  va_start(arguments, command);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  return Fcntl("fcntl64", fd, command, argument);
}

extern "C" struct dirent* readdir(DIR* directory) {
  return Untyped(Real<struct dirent* (*)(DIR*)>("readdir")(directory));
}

extern "C" struct dirent64* readdir64(DIR* directory) {
  return Untyped(Real<struct dirent64* (*)(DIR*)>("readdir64")(directory));
}

extern "C" int rename(const char* from, const char* to) {
  if (rename_failure != 0) {
    errno = rename_failure;
    rename_failure = 0;
    return -1;
  }
  if (renames_checked) {
    sigset_t blocked;
    sigprocmask(SIG_BLOCK, nullptr, &blocked);
    for (int signal : {SIGINT, SIGHUP, SIGTERM, SIGQUIT})
      if (sigismember(&blocked, signal) != 1) _exit(kUnheldRename);
    if (!term_raised) {
      term_raised = true;
      raise(SIGTERM);
    }
  }
  return Real<int (*)(const char*, const char*)>("rename")(from, to);
}

namespace karvo {
namespace {

using testing::FileExists;
using testing::ListDir;
using testing::ReadFileBytes;
using testing::ScratchDir;
using testing::WriteFileBytes;

// A run that locks the current directory and ends.
int LockHere(TestEnv& env) {
  return RunInProcess(env, [] {
    const BoardDirectory here[] = {{ShortText()}};
    LockDirectories(here, 1);
    EndRun(kExitSuccess);
  });
}

int Count(const TestEnv& env, FileOp op) {
  int count = 0;
  for (FileOp done : env.operations) count += done == op;
  return count;
}

// A lock held by another process answers EACCES on some systems and EAGAIN on others: both are
// waited for. No lock manager (ENOLCK), or locks the file system does not offer, let the run go
// on without the lock at once, its directory unmarked. A descriptor the system has spoiled
// (EBADF, as an SMB1 client gives) is opened again and the wait goes on.
TEST(PosixLockCallTest, EachRefusalOfTheLockCallMeansWhatTheSystemSays) {
  const struct {
    int error;
    int refusals;
    int code;
    int sleeps;
    bool locked;
  } cases[] = {
      {EACCES, 2, kExitSuccess, 2, true},         {EAGAIN, 2, kExitSuccess, 2, true},
      {EACCES, 1000, kLockViolation, -1, false},  {ENOLCK, 1000, kExitSuccess, 0, false},
      {EOPNOTSUPP, 1000, kExitSuccess, 0, false}, {EINVAL, 1000, kExitSuccess, 0, false},
      {EBADF, 1, kExitSuccess, 1, true},          {EBADF, 1000, kLockViolation, -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(strerrorname_np(c.error)) + " " + std::to_string(c.refusals));
    ScratchDir dir;
    TestEnv env;
    env.variables["KARVO_LOCK_WAIT"] = "1";
    lock_errno = c.error;
    lock_refusals = c.refusals;
    const int code = LockHere(env);
    lock_errno = 0;
    EXPECT_EQ(code, c.code) << env.console;
    if (c.sleeps >= 0) {
      EXPECT_EQ(static_cast<int>(env.sounds.size()), c.sleeps);
    }
    EXPECT_EQ(Count(env, FileOp::kMarkLock), c.locked ? 2 : 0) << "marked and cleared";
    EXPECT_EQ(ReadFileBytes("KARVO.LCK"), "");
  }
}

// Some file systems give no type in their directory entries: the type is then looked up, so
// that the listing still gives the regular files only, and leftovers are cleared as they are
// where the entries have types.
TEST(PosixDirectoryTest, EntriesWithoutATypeAreLookedAt) {
  for (bool untyped : {false, true}) {
    SCOPED_TRACE(untyped ? "no types" : "types");
    ScratchDir dir;
    WriteFileBytes("ALL.BBS", "the bulletin");
    WriteFileBytes("ALL.BBS.karvo-new-Zz9Zz9", "left by a killed run");
    WriteFileBytes("ALL.CLR.karvo-old-Mv4s1d", "the old colour bulletin");
    ASSERT_EQ(mkdir("ALL.BBS.karvo-new-dirdir", 0755), 0);
    ASSERT_EQ(symlink("ALL.BBS", "ALL.BBS.karvo-new-linked"), 0);
    ASSERT_EQ(symlink("NONE", "ALL.BBS.karvo-new-dangle"), 0);
    ASSERT_EQ(mkfifo("ALL.BBS.karvo-new-fififo", 0644), 0);
    PosixEnv env(0, nullptr, false);
    entries_untyped = untyped;
    std::vector<std::string> names;
    int handle = -1;
    ASSERT_EQ(env.OpenDirectory("", &handle), 0);
    char name[256];
    while (env.NextEntry(handle, name, sizeof name) == 0 && name[0] != '\0') names.push_back(name);
    env.CloseDirectory(handle);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"ALL.BBS", "ALL.BBS.karvo-new-Zz9Zz9",
                                               "ALL.CLR.karvo-old-Mv4s1d"}));
    const char* files[] = {"ALL.BBS", "ALL.CLR"};
    const bool cleared = RemoveLeftovers(&env, "", files, 2);
    entries_untyped = false;
    EXPECT_TRUE(cleared);
    EXPECT_EQ(ListDir("."),
              (std::vector<std::string>{"ALL.BBS", "ALL.BBS.karvo-new-dangle",
                                        "ALL.BBS.karvo-new-dirdir", "ALL.BBS.karvo-new-fififo",
                                        "ALL.BBS.karvo-new-linked", "ALL.CLR"}));
    EXPECT_EQ(ReadFileBytes("ALL.CLR"), "the old colour bulletin");
  }
}

// A stop signal that comes while the commit renames is held back until every file is in place;
// then the run ends by it. Checked on the real process's signal mask at each rename.
TEST(PosixSignalsTest, TheCommitsRenamesAreMadeWithTheSignalsHeld) {
  ScratchDir dir;
  WriteFileBytes("ALL.BBS", "old bbs");
  WriteFileBytes("ALL.CLR", "old clr");
  const pid_t pid = fork();
  if (pid == 0) {
    PosixEnv env(0, nullptr, true);
    StartRun(&env);
    File files[2];
    if (CreateText("", "ALL.BBS", kSitePlainBulletin, &files[0]) != 0 ||
        CreateText("", "ALL.CLR", kSiteColourBulletin, &files[1]) != 0)
      _exit(71);
    for (File file : files) {
      WriteText(file, "new");
      CloseFile(file);
    }
    renames_checked = true;
    CommitFiles(files, 2);
    renames_checked = false;
    EndRun(kExitSuccess);
  }
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == kUnheldRename)
      << "a rename of the commit was made with the signals let in";
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(ReadFileBytes("ALL.BBS"), "new");
  EXPECT_EQ(ReadFileBytes("ALL.CLR"), "new");
  EXPECT_EQ(ListDir("."), (std::vector<std::string>{"ALL.BBS", "ALL.CLR"}));
}

// A symbolic link at KARVO.LCK is no lock file, also when the file it names is as short as a
// lock file (empty, or a mark) or is missing: nothing is made or written through it.
TEST(PosixLockFileTest, ASymbolicLinkToAShortFileIsNoLockFile) {
  const struct {
    const char* what;
    const char* bytes;  // nullptr: the link names no file
  } cases[] = {{"empty", ""}, {"a mark", "1"}, {"missing", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    if (c.bytes != nullptr) WriteFileBytes("HOST.DAT", c.bytes);
    ASSERT_EQ(symlink("HOST.DAT", "KARVO.LCK"), 0);
    {
      PosixEnv env(0, nullptr, false);
      char path[64] = "KARVO.LCK";
      int handle = -1;
      FileIdentity identity;
      EXPECT_NE(env.OpenLock(path, sizeof path, &handle, &identity), 0);
    }
    TestEnv env;
    EXPECT_EQ(LockHere(env), 0) << env.console;
    EXPECT_EQ(Count(env, FileOp::kMarkLock), 0) << "no mark through the link";
    EXPECT_EQ(Count(env, FileOp::kLock), 0);
    if (c.bytes != nullptr)
      EXPECT_EQ(ReadFileBytes("HOST.DAT"), c.bytes);
    else
      EXPECT_FALSE(FileExists("HOST.DAT"));
  }
}

// Runs `child` in a forked process and gives its exit status (-1 when a signal ended it).
int InChild(const std::function<int()>& child) {
  const pid_t pid = fork();
  if (pid == 0) _exit(child());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A user who is not root may replace a file that its permission bits let it write: the owner's
// bits count for the owner, the group's for a member of the file's group (a supplementary one
// too), the others' for everyone else. The new file has the old one's bits, past the umask, and
// its group where the user is a member of it. Run as user 1001 (groups 1001 and 3000) when the
// test is root, else as the user it is, with its own files only.
TEST(PosixPermissionsTest, AUserWhoIsNotRootReplacesWhatItsBitsAllow) {
  const bool root = geteuid() == 0;
  const uid_t user = root ? 1001 : geteuid();
  const gid_t group = root ? 1001 : getegid();
  constexpr uid_t kOther = 1002;
  constexpr gid_t kShared = 3000, kForeign = 4000;
  const struct {
    uid_t owner;
    gid_t group;
    unsigned mode;
    int failure;
    gid_t new_group;
  } cases[] = {
      {user, group, 0666, 0, group},
      {user, group, 0600, 0, group},
      {user, group, 0444, kAccessDenied, 0},
      {user, group, 0464, kAccessDenied, 0},  // the group's bit is not the owner's
      {user, kShared, 0640, 0, kShared},
      {kOther, kShared, 0664, 0, kShared},
      {kOther, kShared, 0646, kAccessDenied, 0},  // nor the others' a member's
      {kOther, group, 0660, 0, group},
      {kOther, kForeign, 0666, 0, group},
      {kOther, kForeign, 0664, kAccessDenied, 0},
  };
  ScratchDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  std::vector<std::string> targets;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    if (!root && (c.owner != user || c.group != group)) continue;
    const std::string name = "FILE" + std::to_string(i);
    WriteFileBytes(name, "old");
    ASSERT_EQ(chmod(name.c_str(), c.mode), 0);
    if (root) {
      ASSERT_EQ(chown(name.c_str(), c.owner, c.group), 0);
    }
    targets.push_back(name);
  }
  // What the child found, a line a file: the failure, the new file's bits and group.
  const std::string report = dir.Path("report");
  const int status = InChild([&] {
    gid_t groups[] = {kShared};
    if (root && (setgroups(1, groups) != 0 || setgid(group) != 0 || setuid(user) != 0)) return 9;
    umask(022);
    PosixEnv env(0, nullptr, false);
    FILE* out = std::fopen(report.c_str(), "w");
    if (out == nullptr) return 8;
    for (const std::string& target : targets) {
      char name[256], temp[300];
      std::snprintf(name, sizeof name, "%s", target.c_str());
      int handle = -1;
      bool exists = false;
      const int failure =
          env.CreateTemp(name, sizeof name, nullptr, temp, sizeof temp, &handle, &exists);
      struct stat st = {};
      if (failure == 0) {
        fstat(handle, &st);
        env.Close(handle);
        unlink(temp);
      }
      std::fprintf(out, "%d %o %u\n", failure, st.st_mode & 0777, failure == 0 ? st.st_gid : 0);
    }
    return std::fclose(out) == 0 ? 0 : 7;
  });
  ASSERT_EQ(status, 0);
  std::vector<std::string> expected;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    if (!root && (c.owner != user || c.group != group)) continue;
    char line[64];
    std::snprintf(line, sizeof line, "%d %o %u", c.failure, c.failure == 0 ? c.mode : 0,
                  c.new_group);
    expected.push_back("FILE" + std::to_string(i) + ": " + line);
  }
  std::vector<std::string> found;
  const std::string text = ReadFileBytes(report);
  size_t at = 0;
  for (const std::string& target : targets) {
    const size_t end = text.find('\n', at);
    found.push_back(target + ": " + text.substr(at, end - at));
    at = end + 1;
  }
  EXPECT_EQ(found, expected);
  if (!root) GTEST_SKIP() << "files of other owners and groups need root to make";
}

// What a share's client answers: a rename over a file another process holds open (EACCES from
// SMB3, EBUSY, ETXTBSY) is kFileHeld, for the caller to wait; other failures keep their numbers. A
// lock call on a descriptor the client has spoiled (EBADF) is kLockHandleSpoiled, for the run to
// open it again.
TEST(PosixEnvTest, SharesHoldsAndSpoiledLockHandles) {
  ScratchDir dir;
  PosixEnv env(0, nullptr, false);
  const struct {
    int error;
    int failure;
  } renames[] = {
      {EACCES, kFileHeld}, {EBUSY, kFileHeld}, {ETXTBSY, kFileHeld}, {EPERM, 5}, {ENOSPC, 101}};
  for (const auto& c : renames) {
    SCOPED_TRACE(c.error);
    WriteFileBytes("NEW", "new");
    WriteFileBytes("OLD", "old");
    rename_failure = c.error;
    EXPECT_EQ(env.Rename("NEW", "OLD"), c.failure);
    EXPECT_EQ(ReadFileBytes("OLD"), "old");
    EXPECT_EQ(env.Rename("NEW", "OLD"), 0) << "the next try goes through";
    EXPECT_EQ(ReadFileBytes("OLD"), "new");
  }
  int handle = -1;
  FileIdentity identity;
  char path[64] = "KARVO.LCK";
  ASSERT_EQ(env.OpenLock(path, sizeof path, &handle, &identity), 0);
  ASSERT_EQ(close(handle), 0);
  bool marked = true;
  EXPECT_EQ(env.TryLock(handle, path, identity, &marked), kLockHandleSpoiled);
  EXPECT_FALSE(marked);
}

}  // namespace
}  // namespace karvo
