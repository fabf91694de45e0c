// The real POSIX env: failure numbers from real errors, signals, console and sleep.
#include "platform/posix/posix_env.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"

namespace {

// Another node's run, acted out inside this process: armed with a path, it makes that file the
// moment this process asks to create it exclusively, just before the create itself goes on. With
// `any_create`, the path is a beginning, and any create of a name that begins so will do.
struct OtherRun {
  char path[256];
  bool armed;
  bool any_create;
  ino_t made;  // the inode of the file it made, or 0
  char made_name[256];
};
OtherRun other_run;

}  // namespace

// Every open() of this executable, PosixEnv's too, comes here and goes on to the C library's.
// The other run acts first when it is armed for the path.
extern "C" int open(const char* path, int flags, ...) {
  using OpenFunction = int (*)(const char*, int, ...);
  static const auto real = reinterpret_cast<OpenFunction>(dlsym(RTLD_NEXT, "open"));
  int mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list arguments;
    va_start(arguments, flags);
    mode = va_arg(arguments, int);
    va_end(arguments);
  }
  const bool acts = other_run.any_create
                        ? (flags & O_CREAT) != 0 &&
                              std::strncmp(path, other_run.path, std::strlen(other_run.path)) == 0
                        : (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL) &&
                              std::strcmp(path, other_run.path) == 0;
  if (other_run.armed && acts) {
    other_run.armed = false;
    const int fd = real(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    struct stat st;
    if (fd >= 0 && fstat(fd, &st) == 0) other_run.made = st.st_ino;
    // A temporary file has bytes; a lock file made by another run is empty.
    if (fd >= 0 && other_run.any_create && write(fd, "another run's", 13) != 13) other_run.made = 0;
    if (fd >= 0) close(fd);
    std::snprintf(other_run.made_name, sizeof other_run.made_name, "%s", path);
  }
  return real(path, flags, mode);
}

namespace karvo {
namespace {

using testing::WriteFileBytes;

// Runs `child` in a forked process and gives its exit status (-1 when a signal ended it).
int InChild(const std::function<int()>& child, const std::function<void(pid_t)>& parent = {}) {
  pid_t pid = fork();
  if (pid == 0) _exit(child());
  if (parent) parent(pid);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(PosixEnvTest, OpenGivesFailureNumbers) {
  testing::ScratchDir dir;
  mkdir("SUB", 0755);
  WriteFileBytes("FILE", "x");
  ASSERT_EQ(symlink("FILE", "LINK"), 0);
  ASSERT_EQ(symlink("NONE", "DANGLING"), 0);
  PosixEnv env(0, nullptr, false);
  struct Case {
    std::string path;
    OpenMode mode;
    int number;
  };
  const std::vector<Case> cases = {
      {"FILE", OpenMode::kRead, 0},
      {"FILE", OpenMode::kAppend, 0},
      {"NONE", OpenMode::kRead, 2},
      {"NONE", OpenMode::kAppend, 2},      // appending never creates
      {"NODIR/FILE", OpenMode::kRead, 3},  // a missing directory is "path not found"
      {"SUB/NONE", OpenMode::kRead, 2},
      {"FILE/X", OpenMode::kRead, 3},
      {std::string(300, 'n'), OpenMode::kRead, 3},
      {"SUB", OpenMode::kRead, 5},
      {"SUB", OpenMode::kAppend, 5},
      // The program's own file is never read through a symbolic link; other files are.
      {"LINK", OpenMode::kRead, 0},
      {"LINK", OpenMode::kReadNoLinks, 5},
      {"DANGLING", OpenMode::kReadNoLinks, 5},
      {"FILE", OpenMode::kReadNoLinks, 0},
  };
  for (const Case& c : cases) {
    int handle = -1;
    EXPECT_EQ(env.Open(c.path.c_str(), c.mode, &handle, nullptr), c.number) << c.path;
    if (c.number == 0) {
      EXPECT_EQ(env.Close(handle), 0);
    }
  }
  EXPECT_EQ(env.Remove("NONE"), 2);
}

// Run as an ordinary user (root ignores permissions): the child drops to "nobody" when needed.
// CreateTemp on a copy of `target`, which it may rename to the name on the disk.
int CreateTemp(PosixEnv& env, const std::string& target, char* temp, size_t capacity, int* handle,
               bool* exists) {
  char name[256];
  std::snprintf(name, sizeof name, "%s", target.c_str());
  return env.CreateTemp(name, sizeof name, nullptr, temp, capacity, handle, exists);
}

TEST(PosixEnvTest, WriteProtectedFileCannotBeAppendedOrReplacedButCanBeRead) {
  testing::ScratchDir dir;
  WriteFileBytes("RO.DAT", "x");
  chmod("RO.DAT", 0444);
  // The directory is open to all, so only the file's own protection stops a replacement.
  chmod(dir.path().c_str(), 0777);
  std::string path = dir.Path("RO.DAT");
  int status = InChild([&]() -> int {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 9;
    PosixEnv env(0, nullptr, false);
    int handle = -1;
    if (env.Open(path.c_str(), OpenMode::kAppend, &handle, nullptr) != 5) return 1;
    char temp[512];
    bool exists = false;
    if (CreateTemp(env, path, temp, sizeof temp, &handle, &exists) != 5) return 3;
    if (env.Open(path.c_str(), OpenMode::kRead, &handle, nullptr) != 0) return 2;
    return env.Close(handle);
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(testing::ListDir(dir.path()), std::vector<std::string>{"RO.DAT"}) << "no temporary";
  EXPECT_EQ(testing::ReadFileBytes(path), "x");
}

TEST(PosixEnvTest, CreateTempIsBesideTheTargetWithItsMode) {
  testing::ScratchDir dir;
  WriteFileBytes("ALL.BBS", "old");
  chmod("ALL.BBS", 0640);
  mkdir("ALL.CLR", 0755);
  PosixEnv env(0, nullptr, false);
  char temp[300];
  int handle = -1;
  bool exists = false;
  EXPECT_EQ(CreateTemp(env, "ALL.CLR", temp, sizeof temp, &handle, &exists), 5);
  EXPECT_EQ(CreateTemp(env, "NODIR/ALL.BBS", temp, sizeof temp, &handle, &exists), 3);
  EXPECT_EQ(CreateTemp(env, "ALL.BBS", temp, 8, &handle, &exists), 3);  // no room for the name

  ASSERT_EQ(CreateTemp(env, "ALL.BBS", temp, sizeof temp, &handle, &exists), 0);
  EXPECT_TRUE(exists);
  std::string name = temp;
  EXPECT_EQ(name.rfind("ALL.BBS.karvo-new-", 0), 0u) << name;
  EXPECT_EQ(name.size(), std::string("ALL.BBS.karvo-new-").size() + 6) << name;
  struct stat st;
  ASSERT_EQ(stat(temp, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(env.Write(handle, "new", 3), 0);
  EXPECT_EQ(env.Sync(handle), 0);
  EXPECT_EQ(env.Close(handle), 0);
  EXPECT_EQ(testing::ReadFileBytes("ALL.BBS"), "old");
  // A second temporary never reuses the first.
  char other[300];
  ASSERT_EQ(CreateTemp(env, "ALL.BBS", other, sizeof other, &handle, &exists), 0);
  EXPECT_NE(name, other);
  EXPECT_EQ(env.Close(handle), 0);
  EXPECT_EQ(testing::ReadFileBytes(name), "new");
}

// A replacement has the old file's owner and group, also a group other than the run's (only
// root may give a file to another owner, or to a group it is not in).
TEST(PosixEnvTest, CreateTempKeepsTheTargetsOwnerAndGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the old file another owner and group";
  testing::ScratchDir dir;
  PosixEnv env(0, nullptr, false);
  const struct {
    uid_t owner;
    gid_t group;
  } cases[] = {{0, 3000}, {1001, 3000}, {1001, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE("owner " + std::to_string(c.owner) + ", group " + std::to_string(c.group));
    WriteFileBytes("ALL.BBS", "old");
    ASSERT_EQ(chown("ALL.BBS", c.owner, c.group), 0);
    char temp[300];
    int handle = -1;
    bool exists = false;
    ASSERT_EQ(CreateTemp(env, "ALL.BBS", temp, sizeof temp, &handle, &exists), 0);
    EXPECT_TRUE(exists);
    struct stat st;
    ASSERT_EQ(fstat(handle, &st), 0);
    EXPECT_EQ(st.st_uid, c.owner);
    EXPECT_EQ(st.st_gid, c.group);
    EXPECT_EQ(env.Close(handle), 0);
    ASSERT_EQ(unlink(temp), 0);
  }
}

// The run writes its mark into the lock file, so a link standing there, which could point at
// any file, is no lock file; and a new lock file gets its directory's group, so that every node's
// user who may write the directory can take it.
TEST(PosixEnvTest, LockFileIsNoLinkAndTakesItsDirectorysGroup) {
  testing::ScratchDir dir;
  WriteFileBytes("victim", "a host file");
  ASSERT_EQ(symlink("victim", "KARVO.LCK"), 0);
  PosixEnv env(0, nullptr, false);
  int handle = -1;
  FileIdentity identity;
  char path[64] = "KARVO.LCK";
  EXPECT_EQ(env.OpenLock(path, sizeof path, &handle, &identity), 5);
  EXPECT_EQ(testing::ReadFileBytes("victim"), "a host file");
  // A hard link is no lock file either: the mark would go into the file it shares.
  ASSERT_EQ(unlink("KARVO.LCK"), 0);
  ASSERT_EQ(link("victim", "KARVO.LCK"), 0);
  EXPECT_EQ(env.OpenLock(path, sizeof path, &handle, &identity), 5);
  EXPECT_EQ(testing::ReadFileBytes("victim"), "a host file");
  // Also when the file it shares is as short as a lock file, such as another directory's lock
  // file, whose lock a second descriptor would drop.
  ASSERT_EQ(unlink("KARVO.LCK"), 0);
  WriteFileBytes("OTHER.LCK", "");
  ASSERT_EQ(link("OTHER.LCK", "KARVO.LCK"), 0);
  EXPECT_EQ(env.OpenLock(path, sizeof path, &handle, &identity), 5);
  // Nor is a file longer than a mark: a share whose server follows a symbolic link shows the
  // file it names, with one name.
  ASSERT_EQ(unlink("KARVO.LCK"), 0);
  WriteFileBytes("KARVO.LCK", "a host file's bytes");
  EXPECT_EQ(env.OpenLock(path, sizeof path, &handle, &identity), 5);
  EXPECT_EQ(testing::ReadFileBytes("KARVO.LCK"), "a host file's bytes");
  WriteFileBytes("KARVO.LCK", "1");  // a mark
  ASSERT_EQ(env.OpenLock(path, sizeof path, &handle, &identity), 0);
  EXPECT_EQ(env.Close(handle), 0);
  ASSERT_EQ(unlink("KARVO.LCK"), 0);

  if (geteuid() != 0) GTEST_SKIP() << "needs root to make a user who shares a group";
  // A directory of group 3000 that the group may write, without the set-group-ID bit.
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(mkdir("shared", 0775), 0);
  ASSERT_EQ(chown("shared", 0, 3000), 0);
  ASSERT_EQ(chmod("shared", 0775), 0);
  const std::string lock = dir.Path("shared/KARVO.LCK");
  int status = InChild([&]() -> int {
    gid_t groups[] = {3000};
    if (setgroups(1, groups) != 0 || setgid(1001) != 0 || setuid(1001) != 0) return 9;
    PosixEnv node(0, nullptr, false);
    int fd = -1;
    FileIdentity id;
    char path[512];
    std::snprintf(path, sizeof path, "%s", lock.c_str());
    return node.OpenLock(path, sizeof path, &fd, &id);
  });
  ASSERT_EQ(status, 0);
  struct stat st;
  ASSERT_EQ(stat(lock.c_str(), &st), 0);
  EXPECT_EQ(st.st_gid, 3000u);
  EXPECT_EQ(st.st_mode & 0777, 0664u);
}

// Another node's run makes the lock file between this run's open (no such file yet) and its
// create: the run opens the file the other made and locks it, rather than passing it over.
TEST(PosixEnvTest, LockFileMadeByAnotherRunMeanwhileIsTaken) {
  testing::ScratchDir dir;
  PosixEnv env(0, nullptr, false);
  std::snprintf(other_run.path, sizeof other_run.path, "KARVO.LCK");
  other_run.made = 0;
  other_run.armed = true;
  int handle = -1;
  FileIdentity identity;
  char path[64] = "KARVO.LCK";
  const int failure = env.OpenLock(path, sizeof path, &handle, &identity);
  const bool created = !other_run.armed;
  other_run.armed = false;
  ASSERT_TRUE(created) << "OpenLock made no exclusive create of KARVO.LCK through open()";
  ASSERT_NE(other_run.made, 0u);
  ASSERT_EQ(failure, 0);
  struct stat st;
  ASSERT_EQ(fstat(handle, &st), 0);
  EXPECT_EQ(st.st_ino, other_run.made);
  EXPECT_EQ(identity.inode, static_cast<uint64_t>(other_run.made));
  bool marked = true;
  EXPECT_EQ(env.TryLock(handle, path, identity, &marked), 0);
  EXPECT_FALSE(marked) << "a new lock file holds no mark";
  EXPECT_EQ(env.Close(handle), 0);
}

// Another run's temporary file stands at the name this run draws first: the create never opens
// it, and draws another name.
TEST(PosixEnvTest, ATemporaryNameAlreadyTakenIsDrawnAgain) {
  testing::ScratchDir dir;
  WriteFileBytes("ALL.BBS", "old");
  PosixEnv env(0, nullptr, false);
  std::snprintf(other_run.path, sizeof other_run.path, "ALL.BBS.karvo-new-");
  other_run.made = 0;
  other_run.any_create = true;
  other_run.armed = true;
  char temp[300];
  int handle = -1;
  bool exists = false;
  const int failure = CreateTemp(env, "ALL.BBS", temp, sizeof temp, &handle, &exists);
  const bool made = !other_run.armed;
  other_run.armed = false;
  other_run.any_create = false;
  ASSERT_TRUE(made) << "no create of a temporary file through open()";
  ASSERT_NE(other_run.made, 0u);
  ASSERT_EQ(failure, 0);
  EXPECT_STRNE(temp, other_run.made_name);
  EXPECT_EQ(env.Write(handle, "new", 3), 0);
  EXPECT_EQ(env.Close(handle), 0);
  EXPECT_EQ(testing::ReadFileBytes(other_run.made_name), "another run's");
  EXPECT_EQ(testing::ReadFileBytes(temp), "new");
}

// A console write into a pipe nobody reads fails with 101 instead of killing the process.
TEST(PosixEnvTest, BrokenPipeIsAFailedConsoleWrite) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  int status = InChild([&] {
    dup2(fds[1], STDOUT_FILENO);
    PosixEnv env(0, nullptr);
    return env.ConsoleWrite("x\n", 2);
  });
  close(fds[1]);
  EXPECT_EQ(status, 101);
}

TEST(PosixEnvTest, ClosedStandardOutputIsFileNotOpen) {
  int status = InChild([] {
    close(STDOUT_FILENO);
    PosixEnv env(0, nullptr);
    return env.ConsoleWrite("x\n", 2);
  });
  EXPECT_EQ(status, 103);
}

// SIGINT cuts a sleep short and is reported as a user break, also when it comes just
// before the sleep begins.
TEST(PosixEnvTest, InterruptEndsASleepAsABreak) {
  for (int delay_ms : {0, 100}) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    int status = InChild(
        [&] {
          PosixEnv env(0, nullptr);
          char byte = 1;
          if (write(ready[1], &byte, 1) != 1) return 3;
          auto start = std::chrono::steady_clock::now();
          env.Sleep(10000);
          auto waited = std::chrono::steady_clock::now() - start;
          if (!env.BreakRequested()) return 1;
          return waited < std::chrono::seconds(5) ? 0 : 2;
        },
        [&](pid_t pid) {
          char byte;
          ASSERT_EQ(read(ready[0], &byte, 1), 1);
          struct timespec wait = {0, delay_ms * 1000L * 1000L};
          nanosleep(&wait, nullptr);
          kill(pid, SIGINT);
        });
    close(ready[0]);
    close(ready[1]);
    EXPECT_EQ(status, 0) << "SIGINT after " << delay_ms << " ms";
  }
}

TEST(PosixEnvTest, SleepWaitsItsTime) {
  PosixEnv env(0, nullptr, false);
  auto start = std::chrono::steady_clock::now();
  env.Sleep(50);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
}

TEST(PosixEnvTest, ArgumentsAfterTheProgramName) {
  char program[] = "karvo", first[] = "/BX", second[] = "/NY";
  char* argv[] = {program, first, second, nullptr};
  PosixEnv env(3, argv, false);
  ASSERT_EQ(env.ArgumentCount(), 2);
  EXPECT_STREQ(env.Argument(1), "/BX");
  EXPECT_STREQ(env.Argument(2), "/NY");
}

}  // namespace
}  // namespace karvo
