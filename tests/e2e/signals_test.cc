// Signals of a real run. A hang-up at every system call: strace delivers SIGHUP or SIGTERM on
// entry to each call of the run in turn (its fault injection,
// `-e inject=NAME:signal=SIG:when=K`), and the run must end by that signal with KARVO.DAT and
// both bulletins all old or all new and nothing left behind. A stop signal while the closing
// lines wait for a console nobody reads. And SIGXFSZ: a file size limit is a failed write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/board_helpers.h"
#include "tests/e2e/e2e_support.h"
#include "tests/support/console_texts.h"
#include "tools/board_files.h"

namespace karvo {
namespace {

const std::vector<std::string> kDataFiles = {"KARVO.DAT", "KARVO.LCK", "SFSYSTEM.DAT",
                                             "SFUSERS.DAT"};
const std::vector<std::string> kGenFiles = {"ALL.BBS", "ALL.CLR", "KARVO.LCK"};

board::Board SignalBoard(const std::string& caller, const std::string& place,
                         const std::string& node) {
  board::Board b;
  b.door = {caller, "14400", "node/", "TRUE", node, place};
  b.node = {0, 1, "data/", "gen/"};
  b.system.NodeCount = 1;
  b.users = 412;
  return b;
}

// One system call of a run: its name and its number among the run's calls of that name, from 1,
// counted from the run's first file operation, the opening of the door file. What comes before
// it is the program's start-up, whose calls differ from one start to the next under the
// sanitizers (they read the process's memory map, whose size varies): a signal is aimed at a
// call of the run, never at a count from the start.
struct Call {
  std::string name;
  int ordinal = 0;
};

// The name of the call on a line of `strace -f -o`, "PID name(arguments) = result"; empty for a
// signal, an exit or a resumption, which are no calls.
std::string CallName(const std::string& line) {
  size_t start = line.find_first_not_of(' ', line.find(' '));
  size_t paren = line.find('(');
  if (start == std::string::npos || paren == std::string::npos || paren < start) return "";
  std::string name = line.substr(start, paren - start);
  if (name.empty() || name[0] == '<' || name[0] == '-' || name[0] == '+') return "";
  return name;
}

bool OpensTheDoorFile(const std::string& line) {
  return line.find("\"SFDOORS.DAT\"") != std::string::npos;
}

// How many calls named `name` a traced start made before the door file's opening; -1 when the
// trace holds no such opening.
int CallsBeforeTheRun(const std::string& trace, const std::string& name) {
  int count = 0;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    if (OpensTheDoorFile(line)) return count;
    if (CallName(line) == name) ++count;
  }
  return -1;
}

// The calls of a run traced by `strace -f -o`, from the opening of the door file up to the exit.
std::vector<Call> RunCalls(const std::string& trace) {
  std::vector<Call> calls;
  std::map<std::string, int> seen;
  bool started = false;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    const std::string name = CallName(line);
    if (name.empty()) continue;
    if (!started && OpensTheDoorFile(line)) started = true;
    if (!started) continue;
    if (name == "exit_group" || name == "exit") break;
    calls.push_back({name, ++seen[name]});
    // The closing lines are the run's last work; what comes after them is the process's own
    // exit (under the sanitizers, their checks), where no program can act on a signal any more.
    if (name == "write" && line.find("(1, \"\\nThank you") != std::string::npos) break;
  }
  return calls;
}

// The end of the traced process as strace reports it: its last line, "+++ ... +++".
std::string TracedEnd(const std::string& trace) {
  size_t at = trace.rfind("+++ ");
  if (at == std::string::npos) return "(no end in the trace)";
  size_t end = trace.find('\n', at);
  return trace.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

struct Files {
  std::string store, plain, colour;
};

// KARVO.DAT and the two bulletins of the board at `board`, "(missing)" for one that is not there.
Files ReadFiles(const std::string& board) {
  auto read = [](const std::string& path) {
    return FileExists(path) ? ReadFileBytes(path) : std::string("(missing)");
  };
  return {read(board + "/data/KARVO.DAT"), read(board + "/gen/ALL.BBS"),
          read(board + "/gen/ALL.CLR")};
}

class HangUpTest : public ::testing::TestWithParam<int> {
 protected:
  std::string Board(const std::string& name) const { return dir_.Path("board/" + name); }
  Files Read() const { return ReadFiles(dir_.Path("board")); }
  // The board as it was before the call: the old files and nothing else.
  void Restore(const Files& old) {
    for (const char* directory : {"data", "gen"})
      for (const std::string& name : ListDir(Board(directory)))
        if (name.find('.', name.find('.') + 1) != std::string::npos)
          std::filesystem::remove(Board(std::string(directory) + "/" + name));
    WriteFileBytes(Board("data/KARVO.DAT"), old.store);
    WriteFileBytes(Board("gen/ALL.BBS"), old.plain);
    WriteFileBytes(Board("gen/ALL.CLR"), old.colour);
    // A run ended by a signal leaves its directories marked for the next run to clear; the
    // next run here must make the traced run's calls, so the marks go too.
    WriteFileBytes(Board("data/KARVO.LCK"), "");
    WriteFileBytes(Board("gen/KARVO.LCK"), "");
  }

  ScratchDir dir_;
};

// A hang-up or a termination on entry to any system call of a run, from the door file's open
// to the end: the run ends by that signal, the three files all old or all new, nothing left.
TEST_P(HangUpTest, EveryCallOfARunEndsItCleanlyByTheSignal) {
  const int signal = GetParam();
  const std::string signal_name = signal == SIGHUP ? "SIGHUP" : "SIGTERM";
  if (RunChild({"strace", "-V"}).code != 0) {
    std::printf("SKIPPED: strace is not installed\n");
    GTEST_SKIP() << "strace is not installed (Debian package strace)";
  }
  const std::string board = dir_.Path("board");
  ASSERT_EQ(mkdir(board.c_str(), 0755), 0);
  board::WriteBoard(board, SignalBoard("Old Caller", "Old Town", "1"));
  ASSERT_EQ(RunChild(kDoorCommand, {.directory = board}).code, 0);
  const Files old = Read();
  WriteFileBytes(Board("SFDOORS.DAT"),
                 board::EncodeDoorFile(SignalBoard("New Caller", "New Town", "2").door));

  // A whole run, traced, gives the calls and the new files.
  const std::string trace_path = dir_.Path("trace");
  std::vector<std::string> traced = {"strace", "-f", "-o", trace_path};
  traced.insert(traced.end(), kDoorCommand.begin(), kDoorCommand.end());
  ChildResult whole = RunChild(traced, {.directory = board});
  if (whole.code != 0 && whole.err.find("ptrace") != std::string::npos) {
    std::printf("SKIPPED: strace cannot trace here: %s\n", whole.err.c_str());
    GTEST_SKIP() << "strace cannot trace here: " << whole.err;
  }
  ASSERT_EQ(whole.code, 0) << whole.out << whole.err;
  const Files fresh = Read();
  ASSERT_EQ(fresh.store, "New Caller\r\nNew Town\r\n2\r\n");
  ASSERT_NE(fresh.plain.find("Old Caller"), std::string::npos);
  const std::string reference_trace = ReadFileBytes(trace_path);
  const std::vector<Call> calls = RunCalls(reference_trace);
  ASSERT_GT(calls.size(), 40u) << "the trace:\n" << reference_trace;

  // New bulletins differ from the traced run's only in the minute of the title, which keeps
  // their sizes.
  auto state = [&](const Files& now) -> std::string {
    if (now.store == old.store && now.plain == old.plain && now.colour == old.colour) return "old";
    if (now.store == fresh.store && now.plain.size() == fresh.plain.size() &&
        now.colour.size() == fresh.colour.size() &&
        now.plain.find("Old Caller") != std::string::npos &&
        now.colour.find("Old Caller") != std::string::npos)
      return "new";
    return std::string("mixed: KARVO.DAT ") + (now.store == old.store ? "old" : "not old") +
           ", ALL.BBS " + (now.plain == old.plain ? "old" : "not old") + ", ALL.CLR " +
           (now.colour == old.colour ? "old" : "not old");
  };

  std::map<std::string, int> outcomes;
  for (const Call& call : calls) {
    SCOPED_TRACE(signal_name + " on entry to " + call.name + " #" + std::to_string(call.ordinal) +
                 " of the run");
    // The signal goes to the call's count from the start as this start makes it: a start that
    // made another number of calls of that name before the run is traced again, aimed anew.
    const std::string traced_calls = call.name == "openat" ? "openat" : call.name + ",openat";
    int before = CallsBeforeTheRun(reference_trace, call.name);
    ChildResult run;
    for (int attempt = 1;; ++attempt) {
      Restore(old);
      std::filesystem::remove(trace_path);
      std::vector<std::string> argv = {"strace",
                                       "-f",
                                       "-o",
                                       trace_path,
                                       "-e",
                                       "trace=" + traced_calls,
                                       "-e",
                                       "inject=" + call.name + ":signal=" + signal_name +
                                           ":when=" + std::to_string(before + call.ordinal)};
      argv.insert(argv.end(), kDoorCommand.begin(), kDoorCommand.end());
      run = RunChild(argv, {.directory = board, .timeout_ms = 20000});
      const std::string trace = FileExists(trace_path) ? ReadFileBytes(trace_path) : "";
      int made = CallsBeforeTheRun(trace, call.name);
      // Ended before the run began: its start made at least as many as the signal's count.
      if (made < 0) made = before + call.ordinal;
      if (made == before) break;
      ASSERT_LT(attempt, 5) << "each start made another number of calls before the run";
      before = made;
    }
    const std::string trace = FileExists(trace_path) ? ReadFileBytes(trace_path) : "";
    const std::string ended = TracedEnd(trace);
    EXPECT_EQ(ended, "+++ killed by " + signal_name + " +++") << run.out << trace;
    EXPECT_EQ(run.signal, signal) << "strace ends as its traced process did";
    EXPECT_TRUE(std::string(testing::kClosingLines).starts_with(run.out)) << "console: " << run.out;
    EXPECT_EQ(run.err, "");
    const std::string now = state(Read());
    EXPECT_TRUE(now == "old" || now == "new") << now;
    EXPECT_EQ(ListDir(Board("data")), kDataFiles);
    EXPECT_EQ(ListDir(Board("gen")), kGenFiles);
    ++outcomes[now + (ended.find("killed") != std::string::npos ? "" : " (" + ended + ")")];
  }
  std::printf("%s on entry to each of %zu calls:", signal_name.c_str(), calls.size());
  for (const auto& [outcome, count] : outcomes) std::printf(" %s %d;", outcome.c_str(), count);
  std::printf("\n");
}

INSTANTIATE_TEST_SUITE_P(Signals, HangUpTest, ::testing::Values(SIGHUP, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGHUP ? "Hup" : "Term");
                         });

// A board after a run by Old Caller, with New Caller at the door; `reference_` is the same board
// after the run of New Caller that ends in order.
class NextCallerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"board", "reference"}) {
      const std::string board = dir_.Path(name);
      ASSERT_EQ(mkdir(board.c_str(), 0755), 0);
      board::WriteBoard(board, SignalBoard("Old Caller", "Old Town", "1"));
      ASSERT_EQ(RunChild(kDoorCommand, {.directory = board}).code, 0);
      WriteFileBytes(board + "/SFDOORS.DAT",
                     board::EncodeDoorFile(SignalBoard("New Caller", "New Town", "2").door));
    }
    old_ = ReadFiles(board_);
    ChildResult run = RunChild(kDoorCommand, {.directory = dir_.Path("reference")});
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    reference_ = ReadFiles(dir_.Path("reference"));
    ASSERT_EQ(reference_.store, "New Caller\r\nNew Town\r\n2\r\n");
  }

  // The board holds the files of a run that committed: KARVO.DAT as the reference's, bulletins of
  // its sizes (only the minute in the title may differ) that name Old Caller as the last caller.
  void ExpectCommitted() const {
    const Files now = ReadFiles(board_);
    EXPECT_EQ(now.store, reference_.store);
    EXPECT_EQ(now.plain.size(), reference_.plain.size());
    EXPECT_EQ(now.colour.size(), reference_.colour.size());
    EXPECT_NE(now.plain.find("Old Caller"), std::string::npos);
    EXPECT_NE(now.colour.find("Old Caller"), std::string::npos);
  }
  // Nothing but the board's files, and the lock files cleared of the run's marks.
  void ExpectNothingLeft() const {
    EXPECT_EQ(ListDir(board_ + "/data"), kDataFiles);
    EXPECT_EQ(ListDir(board_ + "/gen"), kGenFiles);
    EXPECT_EQ(ReadFileBytes(board_ + "/data/KARVO.LCK"), "");
    EXPECT_EQ(ReadFileBytes(board_ + "/gen/KARVO.LCK"), "");
  }

  ScratchDir dir_;
  const std::string board_ = dir_.Path("board");
  Files old_, reference_;
};

// Whether process `pid` waits in a write to its standard output; false, with `*readable` false,
// when the system does not say (/proc/PID/syscall: the call's number, then its arguments in hex).
bool InConsoleWrite(pid_t pid, bool* readable) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
  *readable = file.good();
  long number = -1;
  std::string first;
  file >> number >> first;
  return number == SYS_write && first == "0x1";
}

// A stop signal while the closing lines wait for a console that nobody reads (a full pipe) ends
// the run at once, by that signal, after its commit. The signals are sent while the run is
// stopped, so that all of them wait when it goes on. Of two, the run ends by the first it takes:
// Linux runs the handlers of signals that wait together from the highest number down, so
// SIGTERM's first, and SIGHUP's after it must not change the end.
TEST_F(NextCallerTest, StopSignalWhileTheConsoleWaitsEndsTheRunByIt) {
  const struct {
    std::vector<int> sent;
    int ended_by;
  } cases[] = {
      {{SIGHUP}, SIGHUP},
      {{SIGTERM}, SIGTERM},
      {{SIGQUIT}, SIGQUIT},
      {{SIGTERM, SIGHUP}, SIGTERM},
  };
  for (const auto& c : cases) {
    std::string sent;
    for (int signal : c.sent) sent += std::string(sent.empty() ? "" : " then ") + strsignal(signal);
    SCOPED_TRACE(sent);
    WriteFileBytes(board_ + "/data/KARVO.DAT", old_.store);
    WriteFileBytes(board_ + "/gen/ALL.BBS", old_.plain);
    WriteFileBytes(board_ + "/gen/ALL.CLR", old_.colour);

    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    ASSERT_EQ(fcntl(pipe_fds[1], F_SETFL, O_NONBLOCK), 0);
    const std::string filler(4096, 'x');
    size_t filled = 0;
    for (ssize_t wrote; (wrote = write(pipe_fds[1], filler.data(), filler.size())) > 0;)
      filled += static_cast<size_t>(wrote);
    ASSERT_EQ(fcntl(pipe_fds[1], F_SETFL, 0), 0);
    pid_t pid = StartKarvo(board_, pipe_fds[1], [&] {
      close(pipe_fds[0]);
      struct rlimit no_core = {0, 0};
      setrlimit(RLIMIT_CORE, &no_core);  // SIGQUIT would leave a core file in the board
    });
    close(pipe_fds[1]);
    bool readable = true;
    bool waiting = false;
    for (int i = 0; i < 1000 && !waiting && readable; ++i) {
      waiting = InConsoleWrite(pid, &readable);
      if (!waiting) usleep(10000);
    }
    if (!waiting) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      close(pipe_fds[0]);
      if (!readable) GTEST_SKIP() << "/proc/PID/syscall cannot be read here";
      FAIL() << "the run never waited in its console write";
    }

    int status = 0;
    ASSERT_EQ(kill(pid, SIGSTOP), 0);
    ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(status));
    for (int signal : c.sent) ASSERT_EQ(kill(pid, signal), 0);
    ASSERT_EQ(kill(pid, SIGCONT), 0);
    const auto signalled = std::chrono::steady_clock::now();
    pid_t ended = 0;
    while ((ended = waitpid(pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() - signalled < std::chrono::seconds(5))
      usleep(1000);
    const auto took = std::chrono::steady_clock::now() - signalled;
    if (ended == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    std::string out;
    char buffer[4096];
    for (ssize_t got; (got = read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
      out.append(buffer, static_cast<size_t>(got));
    close(pipe_fds[0]);

    ASSERT_EQ(ended, pid) << "still running 5 s after the signal";
    EXPECT_LT(took, std::chrono::seconds(1));
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), c.ended_by) << strsignal(WTERMSIG(status));
    ASSERT_GE(out.size(), filled);
    EXPECT_TRUE(std::string(testing::kClosingLines).starts_with(out.substr(filled)))
        << out.substr(filled);
    ExpectCommitted();
    ExpectNothingLeft();
  }
}

// Under a file size limit smaller than the bulletins (ulimit -f 1), their writes fail as on a
// full disk, with failure 101; SIGXFSZ does not end the process. Nothing is replaced, nothing
// is left, and the run, ending in order, clears its marks.
TEST_F(NextCallerTest, FileSizeLimitIsAFailedWrite) {
  std::vector<std::string> argv = {"/bin/sh", "-c", "ulimit -f 1 && exec \"$@\"", "sh"};
  argv.insert(argv.end(), kDoorCommand.begin(), kDoorCommand.end());
  ChildResult run = RunChild(argv, {.directory = board_});
  EXPECT_EQ(run.signal, 0) << strsignal(run.signal);
  EXPECT_EQ(run.code, 101);
  EXPECT_EQ(run.out, "Runtime error 101 at 0006:0030.\n");  // a write of ALL.BBS
  EXPECT_EQ(run.err, "");
  const Files now = ReadFiles(board_);
  EXPECT_EQ(now.store, old_.store);
  EXPECT_EQ(now.plain, old_.plain);
  EXPECT_EQ(now.colour, old_.colour);
  ExpectNothingLeft();
}

}  // namespace
}  // namespace karvo
