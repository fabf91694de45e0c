/*
 * Starts child processes behind a shared pipe, collects how each ended, and picks values out of
 * the files they wrote. The Round constructor forks the children, which block reading the pipe
 * until Start closes its write end; Wait calls Start itself if needed, then polls until the runs
 * have ended or the deadline passes. The destructor kills and reaps only when Wait has not
 * finished. ScopedTmpfs works apart from this, recording in why_not_ the step that failed instead
 * of aborting.
 */
#include "tests/e2e/node_runs.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace karvo::testing {

namespace {

[[noreturn]] void Die(const char* what) {
  std::perror(what);
  std::abort();
}

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Splits the time for timespec: 1500 ms becomes 1 s and 500000000 ns. A signal can cut the sleep
// short, which only makes Wait poll sooner.
void SleepMs(long ms) {
  struct timespec pause = {ms / 1000, (ms % 1000) * 1000000};
  nanosleep(&pause, nullptr);
}

RunEnd EndOf(int status) {
  RunEnd end;
  if (WIFEXITED(status)) end.code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
  return end;
}

}  // namespace

Round::Round(const std::vector<RunSpec>& runs) {
  int gate[2];
  if (pipe2(gate, O_CLOEXEC) != 0) Die("pipe2");
  gate_ = gate[1];
  for (const RunSpec& run : runs) {
    // Everything the child needs is made before the fork: it only calls async-signal-safe
    // functions until it execs.
    std::vector<char*> args;
    for (const std::string& arg : run.argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0) Die("fork");
    if (pid == 0) {
      // The child's own copy of the write end would keep the pipe open, and its read below would
      // never see end of file.
      close(gate[1]);
      // Ignored signals and the blocked mask survive exec, so both are reset here.
      for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) ::signal(signal, SIG_DFL);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      int in = open("/dev/null", O_RDONLY);
      // Opened before the chdir, so relative output paths start from the parent's directory, not
      // the run's.
      int out = open(run.out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int err = open(run.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (in < 0 || out < 0 || err < 0 || dup2(in, STDIN_FILENO) < 0 ||
          dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0)
        _exit(126);
      if (chdir(run.directory.c_str()) != 0) _exit(126);
      char byte;
      // No byte is ever sent: read returns 0 once the write end is closed everywhere.
      while (read(gate[0], &byte, 1) < 0 && errno == EINTR) {
      }
      execv(args[0], args.data());
      _exit(127);
    }
    pids_.push_back(pid);
  }
  close(gate[0]);
}

Round::~Round() {
  if (waited_) return;
  // Killed before the gate closes, or runs still held there could go on to exec.
  for (pid_t pid : pids_) kill(pid, SIGKILL);
  if (gate_ >= 0) close(gate_);
  for (pid_t pid : pids_) waitpid(pid, nullptr, 0);
}

void Round::Start() {
  start_ = Now();
  close(gate_);
  gate_ = -1;
}

double Round::Seconds() const {
  return Now() - start_;
}

std::vector<RunEnd> Round::Wait(double timeout_seconds) {
  if (gate_ >= 0) Start();
  std::vector<RunEnd> ends(pids_.size());
  std::vector<bool> done(pids_.size(), false);
  size_t left = pids_.size();
  while (left > 0) {
    bool progress = false;
    for (size_t i = 0; i < pids_.size(); ++i) {
      if (done[i]) continue;
      int status = 0;
      // Asks for each pid by name, so other children of this process are not reaped. A second Wait
      // would abort here, its runs being gone already.
      pid_t got = waitpid(pids_[i], &status, WNOHANG);
      if (got == 0) continue;
      if (got != pids_[i]) Die("waitpid");
      ends[i] = EndOf(status);
      done[i] = true;
      --left;
      progress = true;
    }
    if (left == 0) break;
    if (Seconds() > timeout_seconds) {
      for (size_t i = 0; i < pids_.size(); ++i) {
        if (done[i]) continue;
        kill(pids_[i], SIGKILL);
        int status = 0;
        waitpid(pids_[i], &status, 0);
        ends[i] = EndOf(status);
        ends[i].timed_out = true;
      }
      break;
    }
    if (!progress) SleepMs(1);
  }
  // Tells the destructor to leave these pids alone, as the system may have reused them.
  waited_ = true;
  return ends;
}

std::string BulletinField(const std::string& file, const std::string& label) {
  size_t at = file.find(label);
  if (at == std::string::npos) return "(no " + label + ")";
  size_t end_of_line = file.find("\r\n", at);
  if (end_of_line == std::string::npos) end_of_line = file.size();
  // A "] " found beyond this line belongs to another field and counts as no value.
  size_t value = file.find("] ", at);
  if (value == std::string::npos || value > end_of_line) return "(no value after " + label + ")";
  value += 2;
  // Colour codes before the value.
  while (value < end_of_line && file[value] == '\x1b') {
    size_t m = file.find('m', value);
    if (m == std::string::npos || m > end_of_line) break;
    value = m + 1;
  }
  // Single blanks stay in the value: "Old Town  x" gives "Old Town".
  size_t end = value;
  while (end < end_of_line && file[end] != '\x1b' && file.compare(end, 2, "  ") != 0) ++end;
  return file.substr(value, end - value);
}

std::string DigitsOf(const std::string& text) {
  std::string digits;
  for (char c : text)
    if (c >= '0' && c <= '9') digits += c;
  return digits;
}

bool WholeBulletin(const std::string& file) {
  return file.starts_with("\x02\x03\x0C\r\n") && file.ends_with("\x10\x0C");
}

ScopedTmpfs::ScopedTmpfs(const std::string& path) : path_(path) {
  if (unshare(CLONE_NEWNS) != 0) {
    why_not_ = std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
    return;
  }
  // Mounts made here must not show in the namespace this one came from.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    why_not_ = std::string("making the mounts private: ") + std::strerror(errno);
    return;
  }
  if (mount("tmpfs", path.c_str(), "tmpfs", 0, "size=256m,mode=0755") != 0) {
    why_not_ = std::string("mount -t tmpfs: ") + std::strerror(errno);
    return;
  }
  mounted_ = true;
}

ScopedTmpfs::~ScopedTmpfs() {
  // Detaching works even while files on the tmpfs are still open.
  if (mounted_) umount2(path_.c_str(), MNT_DETACH);
}

}  // namespace karvo::testing
