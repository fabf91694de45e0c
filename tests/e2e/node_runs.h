// Many runs of a program at once, as the nodes of a busy board start them, and what the
// multi-node tests read back from the bulletins.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace karvo::testing {

// One run to start: its command, its current directory, and the files that get its standard
// output and standard error.
struct RunSpec {
  std::vector<std::string> argv;
  std::string directory;
  std::string out_path, err_path;
};

struct RunEnd {
  int code = -1;           // the exit code, or -1 when the run did not exit normally
  int signal = 0;          // the signal that ended it, or 0
  bool timed_out = false;  // still running at the deadline, and killed
};

// The runs of one round, each forked at once but held at a gate so that all start together.
// Every run gets standard input from /dev/null and HUP, INT, QUIT and TERM at their defaults.
class Round {
 public:
  explicit Round(const std::vector<RunSpec>& runs);
  ~Round();  // kills and reaps what is still running
  Round(const Round&) = delete;
  Round& operator=(const Round&) = delete;

  // Lets every run go at once; the clock of Seconds() starts here.
  void Start();
  double Seconds() const;
  // The process of run `i`; it stays reserved (a zombie at worst) until Wait.
  pid_t Pid(int i) const { return pids_[static_cast<size_t>(i)]; }
  // Waits for every run, killing those still running `timeout_seconds` after the start.
  std::vector<RunEnd> Wait(double timeout_seconds = 60);

 private:
  std::vector<pid_t> pids_;
  int gate_ = -1;  // the write end of the gate; closing it lets the runs go
  double start_ = 0;
  bool waited_ = false;
};

// The value in bulletin `file` (either kind) of the field whose label starts a line with
// `label`: the text after the label's "] ", colour codes skipped, up to two blanks, an escape
// or the line's end. "(no LABEL)" when there is no such line.
std::string BulletinField(const std::string& file, const std::string& label);

// The digits of `text`, in order.
std::string DigitsOf(const std::string& text);

// True when `file` is a whole bulletin: its control line first and 10 0C last.
bool WholeBulletin(const std::string& file);

// A tmpfs mounted on `path` in a mount namespace of this process's own, for the life of the
// object, where the system allows it (root with CAP_SYS_ADMIN); else the directory stays as it is
// and mounted() is false. The namespace stays with the process after the unmount.
class ScopedTmpfs {
 public:
  explicit ScopedTmpfs(const std::string& path);
  ~ScopedTmpfs();
  ScopedTmpfs(const ScopedTmpfs&) = delete;
  ScopedTmpfs& operator=(const ScopedTmpfs&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why_not() const { return why_not_; }

 private:
  std::string path_;
  bool mounted_ = false;
  std::string why_not_;
};

}  // namespace karvo::testing
