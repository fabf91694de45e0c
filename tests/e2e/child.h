// Runs a program as a child process with its output captured, for the whole-run tests.
#pragma once

#include <csignal>
#include <string>
#include <vector>

namespace karvo::testing {

struct ChildOptions {
  std::string directory;        // the child's current directory; empty: the test's
  int interrupt_after_ms = -1;  // >= 0: send `interrupt_signal` this long after the start
  int interrupt_signal = SIGINT;
  int timeout_ms = 60000;  // a child still running this long after the start is killed
};

struct ChildResult {
  int code = -1;       // the exit code, or -1 when the child did not exit normally
  int signal = 0;      // the signal that ended it, or 0
  std::string out;     // standard output, whole
  std::string err;     // standard error, whole
  double seconds = 0;  // wall time from the start to the end
};

// Runs `argv` (argv[0] is looked up in PATH when it holds no "/") with standard input from
// /dev/null and SIGINT at its default. A child still running after `options.timeout_ms` (60 s
// unless set) is killed by SIGKILL.
ChildResult RunChild(const std::vector<std::string>& argv, const ChildOptions& options = {});

}  // namespace karvo::testing
