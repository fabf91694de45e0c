// The board lock against a holder that does not let go: another process holds the write lock
// on KARVO.LCK of the data or the bulletin directory while the real karvo runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/e2e/board_helpers.h"
#include "tests/e2e/e2e_support.h"
#include "tests/support/console_texts.h"

namespace karvo {
namespace {

class BoardLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(WriteBoardAfterOneCall(dir_, 1));
    before_ = Snapshot();
  }
  std::vector<std::string> Snapshot() const { return BoardSnapshot(dir_); }
  ChildResult Run(ChildOptions options = {}) {
    options.directory = dir_.path();
    ChildResult run = RunChild(kDoorCommand, options);
    EXPECT_EQ(run.err, "");
    return run;
  }

  ScratchDir dir_;
  std::vector<std::string> before_;
};

// The wait is bounded above from the run's opening of the lock file it finds held, right before
// its first try, to the failure line; below from the run's start, since this process may see
// that opening late.
TEST_F(BoardLockTest, GivesUpWhenTheLockIsHeldPastTheWait) {
  struct Case {
    const char* lock;  // the lock file held
    const char* wait;  // KARVO_LOCK_WAIT
    double at_least, below;
  } cases[] = {
      {"data/KARVO.LCK", "1", 1.0, 1.9},
      {"gen/KARVO.LCK", "1", 1.0, 1.9},
      {"data/KARVO.LCK", "0", 0.0, 0.7},  // 0: gives up at once
      {"gen/KARVO.LCK", "2", 2.0, 2.9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lock) + " held, KARVO_LOCK_WAIT=" + c.wait);
    HolderProcess holder(dir_.Path(c.lock));
    ASSERT_TRUE(holder.locked());
    ScopedVariable wait("KARVO_LOCK_WAIT", c.wait);
    ChildOptions options;
    options.event_file = dir_.Path(c.lock);
    options.end_output = "Runtime error";
    ChildResult run = Run(options);
    EXPECT_EQ(run.code, 33);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.out, "Runtime error 033 at 0008:0090.\n");
    ASSERT_GE(run.seconds_after_event, 0) << "the run never opened " << c.lock;
    EXPECT_GE(run.seconds, c.at_least);
    EXPECT_LT(run.seconds_after_event, c.below);
    EXPECT_EQ(Snapshot(), before_) << "nothing is replaced, nothing left";
  }
}

// The holder lets go half a second after the run opened the lock file: the run waits for it and
// then goes on as ever.
TEST_F(BoardLockTest, WaitsForAHolderThatLetsGo) {
  HolderProcess holder(dir_.Path("data/KARVO.LCK"));
  ASSERT_TRUE(holder.locked());
  ChildOptions options;
  options.event_file = dir_.Path("data/KARVO.LCK");
  options.interrupt_after_ms = 500;
  options.interrupt_action = [&] { holder.End(); };
  options.end_output = testing::kClosingLines;
  ChildResult run = Run(options);
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.out, testing::kClosingLines);
  EXPECT_GE(run.seconds_after_event, 0.5);
  ASSERT_GE(run.seconds_after_interrupt, 0) << "the run never opened the lock file";
  EXPECT_LT(run.seconds_after_interrupt, 1.0) << "the run is woken when the lock is let go";
  EXPECT_EQ(ReadFileBytes(dir_.Path("data/KARVO.DAT")), "New Caller\r\nOld Town\r\n1\r\n");
}

// A break ends a waiting run as a break does anywhere; a hang-up or SIGTERM ends it by that
// signal. Either way at once, with nothing replaced and nothing left.
TEST_F(BoardLockTest, BreakOrSignalWhileWaitingEndsTheRun) {
  struct Case {
    int signal;
    int code, ended_by;
    std::string out;
  } cases[] = {
      {SIGINT, 255, 0, "^C\n"},
      {SIGTERM, -1, SIGTERM, ""},
      {SIGHUP, -1, SIGHUP, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(strsignal(c.signal));
    HolderProcess holder(dir_.Path("data/KARVO.LCK"));
    ASSERT_TRUE(holder.locked());
    // The signal comes 300 ms into the wait, which begins at the run's opening of the lock file.
    ChildOptions options;
    options.event_file = dir_.Path("data/KARVO.LCK");
    options.interrupt_after_ms = 300;
    options.interrupt_signal = c.signal;
    ChildResult run = Run(options);
    EXPECT_EQ(run.code, c.code);
    EXPECT_EQ(run.signal, c.ended_by);
    EXPECT_EQ(run.out, c.out);
    ASSERT_GE(run.seconds_after_interrupt, 0) << "the run never opened the lock file";
    EXPECT_LT(run.seconds_after_interrupt, 1.0) << "the wait would have lasted 30 s";
    EXPECT_EQ(Snapshot(), before_);
  }
}

}  // namespace
}  // namespace karvo

namespace karvo {
namespace {

// The lock is the commit's: a run whose closing lines cannot be written yet (its console is a
// full pipe nobody reads) has let it go, and the next node's run goes on at once.
TEST_F(BoardLockTest, TheLockGoesWithTheCommitNotWithTheClosingLines) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  // Full to the last byte, so the closing lines wait.
  ASSERT_EQ(fcntl(pipe_fds[1], F_SETFL, O_NONBLOCK), 0);
  const std::string filler(4096, 'x');
  while (write(pipe_fds[1], filler.data(), filler.size()) > 0) {
  }
  ASSERT_EQ(fcntl(pipe_fds[1], F_SETFL, 0), 0);
  pid_t stalled = StartKarvo(dir_.path(), pipe_fds[1], [&] { close(pipe_fds[0]); });
  close(pipe_fds[1]);
  // Wait until the stalled run's commit is whole: KARVO.DAT holds the new caller.
  for (int i = 0; i < 200 && ReadFileBytes(dir_.Path("data/KARVO.DAT")).rfind("New", 0) != 0; ++i)
    usleep(10000);
  ASSERT_EQ(ReadFileBytes(dir_.Path("data/KARVO.DAT")).rfind("New Caller", 0), 0u);

  ScopedVariable wait("KARVO_LOCK_WAIT", "1");
  ChildResult next = Run();
  EXPECT_EQ(next.code, 0) << next.out;
  EXPECT_EQ(next.out, testing::kClosingLines);

  kill(stalled, SIGKILL);
  int status = 0;
  waitpid(stalled, &status, 0);
  close(pipe_fds[0]);
}

}  // namespace
}  // namespace karvo
