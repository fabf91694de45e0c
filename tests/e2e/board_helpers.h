// What the tests of the real executable use to play the rest of a board machine: a setting of
// the environment for the runs of one test, another process that holds a board lock, a run
// started as a board starts one, and a board after its first call with a look at its files.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tools/board_files.h"

namespace karvo {

// Sets an environment variable for the life of the object, in this process and so in its
// children; `value` nullptr unsets it.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (value != nullptr)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ScopedVariable(const char* name, const std::string& value)
      : ScopedVariable(name, value.c_str()) {}
  ~ScopedVariable() { unsetenv(name_); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
};

// A process of its own (record locks belong to a process) that holds the write lock on the
// whole of the file `path` is at its start, from the constructor's return until `hold_ms` have
// passed (-1: until it is ended).
class HolderProcess {
 public:
  explicit HolderProcess(const std::string& path, int hold_ms = -1) {
    int ready[2];
    if (pipe(ready) != 0) std::abort();
    pid_ = fork();
    if (pid_ < 0) std::abort();
    if (pid_ == 0) {
      close(ready[0]);
      int fd = open(path.c_str(), O_RDWR | O_CREAT, 0644);
      struct flock whole;
      std::memset(&whole, 0, sizeof whole);
      whole.l_type = F_WRLCK;
      whole.l_whence = SEEK_SET;
      if (fd < 0 || fcntl(fd, F_SETLK, &whole) != 0) _exit(1);
      char byte = 'L';
      if (write(ready[1], &byte, 1) != 1) _exit(1);
      if (hold_ms >= 0) {
        usleep(static_cast<useconds_t>(hold_ms) * 1000);
        _exit(0);
      }
      for (;;) pause();
    }
    close(ready[1]);
    char byte = 0;
    locked_ = read(ready[0], &byte, 1) == 1;
    close(ready[0]);
  }
  ~HolderProcess() { End(); }
  HolderProcess(const HolderProcess&) = delete;
  HolderProcess& operator=(const HolderProcess&) = delete;

  bool locked() const { return locked_; }
  // Ends the holder, which lets its lock go.
  void End() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool locked_ = false;
};

// Starts karvo with the door command in `directory`, its standard output `out` (-1:
// /dev/null); gives its process. In the child, `before_exec` runs last.
template <class BeforeExec>
pid_t StartKarvo(const std::string& directory, int out, BeforeExec before_exec) {
  pid_t pid = fork();
  if (pid == 0) {
    if (out < 0) out = open("/dev/null", O_WRONLY);
    dup2(out, STDOUT_FILENO);
    if (out != STDOUT_FILENO) close(out);
    if (chdir(directory.c_str()) != 0) _exit(126);
    before_exec();
    std::vector<char*> argv;
    for (const std::string& arg : kDoorCommand) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}
inline pid_t StartKarvo(const std::string& directory, int out = -1) {
  return StartKarvo(directory, out, [] {});
}

// Raises this process's soft limit of open files to its hard limit, for a test that starts many
// runs at once: under Wine each of them holds files in the one Wine server, which inherits the
// limit of the process that starts it, and a login's soft limit (1024 on Debian) is too few.
inline void RaiseOpenFileLimit() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

// Runs started by a test, each ended and reaped when the object goes, on every way out of the
// test; ExitCode reaps one before.
class StartedRuns {
 public:
  StartedRuns() = default;
  ~StartedRuns() {
    for (pid_t pid : pids_) {
      if (pid <= 0) continue;
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  StartedRuns(const StartedRuns&) = delete;
  StartedRuns& operator=(const StartedRuns&) = delete;

  void Add(pid_t pid) { pids_.push_back(pid); }
  // The exit code of run `i` once it ends; -1 when it did not exit.
  int ExitCode(size_t i) {
    int status = 0;
    const pid_t pid = pids_[i];
    pids_[i] = -1;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }

 private:
  std::vector<pid_t> pids_;
};

// The exit code of the process `pid` once it ends; -1 when it did not exit.
inline int ExitCodeOf(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Writes a board into `dir` and runs one call by Old Caller on it, then puts New Caller at the
// door: the door file in node/, the host files and KARVO.DAT in data/, the bulletins in gen/.
inline void WriteBoardAfterOneCall(const ScratchDir& dir, int node_count) {
  board::Board b;
  b.door = {"Old Caller", "14400", "node/", "TRUE", "1", "Old Town"};
  b.node = {0, 1, "data/", "gen/"};
  b.system.NodeCount = node_count;
  b.users = 412;
  board::WriteBoard(dir.path(), b);
  ChildOptions options;
  options.directory = dir.path();
  ChildResult first = RunChild(kDoorCommand, options);
  ASSERT_EQ(first.code, 0) << first.out;
  EXPECT_EQ(first.err, "");
  b.door.CallerName = "New Caller";
  WriteFileBytes(dir.Path("SFDOORS.DAT"), board::EncodeDoorFile(b.door));
}

// Every file of the data and bulletin directories of that board, named and with its bytes.
inline std::vector<std::string> BoardSnapshot(const ScratchDir& dir) {
  std::vector<std::string> files;
  for (const char* directory : {"data", "gen"})
    for (const std::string& name : ListDir(dir.Path(directory)))
      files.push_back(std::string(directory) + "/" + name + ": " +
                      ReadFileBytes(dir.Path(std::string(directory) + "/" + name)));
  return files;
}

}  // namespace karvo
