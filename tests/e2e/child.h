// Runs a program as a child process with its output captured, for the whole-run tests.
#pragma once

#include <csignal>
#include <functional>
#include <string>
#include <vector>

namespace karvo::testing {

// A run's durations are measured from what the run does, not from its start or its exit, which a
// loaded machine (or Wine starting and ending a Windows program) delays by an unknown time: the
// event is the first opening of `event_file` after the start, or else standard output holding
// `event_output`, or else the start; the durations end when standard output holds `end_output`,
// or else at the exit.
struct ChildOptions {
  std::string directory;  // the child's current directory; empty: the test's
  std::string event_file{};
  std::string event_output{};
  std::string end_output{};
  int interrupt_after_ms = -1;  // >= 0: this long after the event, send `interrupt_signal`...
  int interrupt_signal = SIGINT;
  std::function<void()> interrupt_action{};  // ... or, when set, call this instead
  int timeout_ms = 60000;  // a child still running this long after the start is killed
};

struct ChildResult {
  int code = -1;                        // the exit code, or -1 when the child did not exit normally
  int signal = 0;                       // the signal that ended it, or 0
  std::string out;                      // standard output, whole
  std::string err;                      // standard error, whole
  double seconds = 0;                   // wall time from the start to the end
  double seconds_after_event = -1;      // from the event to the end; -1: no event came
  double seconds_after_interrupt = -1;  // from the interrupt to the end; -1: none was sent
  bool ended_by_output = false;         // `end_output` came
};

// Runs `argv` (argv[0] is looked up in PATH when it holds no "/") with standard input from
// /dev/null and SIGINT at its default. A child still running after `options.timeout_ms` (60 s
// unless set) is killed by SIGKILL.
ChildResult RunChild(const std::vector<std::string>& argv, const ChildOptions& options = {});

}  // namespace karvo::testing
