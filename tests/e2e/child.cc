/*
 * Starts a program with fork and execvp, follows it through two pipes until both streams end or
 * the timeout passes, and reaps it with waitpid. One poll loop gathers the output, notes the
 * awaited event, interrupts the child once the delay after that event is over, and notes when the
 * end text shows. The durations are worked out after the reaping. A failed setup step aborts the
 * test process when it is the parent's, and gives exit code 126 or 127 when it is the child's.
 */
#include "tests/e2e/child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace karvo::testing {

namespace {

[[noreturn]] void Die(const char* what) {
  std::perror(what);
  std::abort();
}

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

ChildResult RunChild(const std::vector<std::string>& argv, const ChildOptions& options) {
  int out_pipe[2], err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) Die("pipe");
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  // The watch is set before the child starts, so that its first opening is seen.
  int watch = -1;
  if (!options.event_file.empty()) {
    watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0 || inotify_add_watch(watch, options.event_file.c_str(), IN_OPEN) < 0)
      Die("inotify");
  }
  const Clock::time_point start = Clock::now();
  pid_t pid = fork();
  if (pid < 0) Die("fork");
  if (pid == 0) {
    // An ignored signal stays ignored across exec, so a child of a process that ignores SIGINT
    // would otherwise not be ended by it.
    signal(SIGINT, SIG_DFL);
    int null_input = open("/dev/null", O_RDONLY);
    if (null_input < 0 || dup2(null_input, STDIN_FILENO) < 0 ||
        dup2(out_pipe[1], STDOUT_FILENO) < 0 || dup2(err_pipe[1], STDERR_FILENO) < 0)
      _exit(126);
    close(out_pipe[0]);
    close(err_pipe[0]);
    if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) _exit(126);
    execvp(args[0], args.data());
    _exit(127);
  }
  // While the parent held a write end, read would never report the end of output and the loop
  // would run into the timeout.
  close(out_pipe[1]);
  close(err_pipe[1]);

  ChildResult result;
  // poll skips a negative descriptor and sets its revents to 0, so -1 stands for an unused watch
  // and for a stream already closed.
  pollfd fds[3] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}, {watch, POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  const bool awaits_event = watch >= 0 || !options.event_output.empty();
  Clock::time_point event = start, interrupt, end;
  bool event_came = !awaits_event, interrupted = false;
  int open_pipes = 2;
  while (open_pipes > 0) {
    if (SecondsSince(start) * 1000 > options.timeout_ms) {
      kill(pid, SIGKILL);
      break;
    }
    int wait_ms = 100;
    if (options.interrupt_after_ms >= 0 && event_came && !interrupted) {
      const double after_event_ms = SecondsSince(event) * 1000;
      if (after_event_ms >= options.interrupt_after_ms) {
        interrupt = Clock::now();
        if (options.interrupt_action)
          options.interrupt_action();
        else
          kill(pid, options.interrupt_signal);
        interrupted = true;
      } else {
        // With a delay of 250 ms and 180.4 ms gone, this waits 69 ms; at 249.5 ms the cast gives
        // 0, raised to 1 so that the loop does not spin.
        wait_ms = std::max(1, static_cast<int>(options.interrupt_after_ms - after_event_ms));
      }
    }
    if (poll(fds, 3, wait_ms) < 0) Die("poll");
    if (fds[2].fd >= 0 && fds[2].revents != 0) {
      event = Clock::now();
      event_came = true;
      close(fds[2].fd);
      fds[2].fd = -1;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(got));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_pipes;
      }
    }
    // The whole output is searched, since the text may arrive split between two reads.
    if (!event_came && watch < 0 && result.out.find(options.event_output) != std::string::npos) {
      event = Clock::now();
      event_came = true;
    }
    if (!result.ended_by_output && !options.end_output.empty() &&
        result.out.find(options.end_output) != std::string::npos) {
      end = Clock::now();
      result.ended_by_output = true;
    }
  }
  for (const pollfd& fd : fds)
    if (fd.fd >= 0) close(fd.fd);

  int status = 0;
  if (waitpid(pid, &status, 0) != pid) Die("waitpid");
  // Runs to the reaping, even when the end text came earlier.
  result.seconds = SecondsSince(start);
  if (!result.ended_by_output) end = Clock::now();
  auto seconds = [&](Clock::time_point from) {
    return std::chrono::duration<double>(end - from).count();
  };
  // Stays -1 when no event was asked for, though the interrupt delay then counts from the start.
  if (awaits_event && event_came) result.seconds_after_event = seconds(event);
  if (interrupted) result.seconds_after_interrupt = seconds(interrupt);
  if (WIFEXITED(status)) result.code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

}  // namespace karvo::testing
