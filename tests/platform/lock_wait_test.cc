// How a run waits for a board lock held elsewhere: it tries, sleeps and tries again until
// KARVO_LOCK_WAIT whole seconds have gone by, and a break or a stop signal ends the wait at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>

#include "platform/runtime.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_env.h"

namespace karvo {
namespace {

// A run that locks the current directory and ends.
int LockHere(TestEnv& env) {
  return RunInProcess(env, [] {
    const BoardDirectory here[] = {{ShortText()}};
    LockDirectories(here, 1);
    EndRun(kExitSuccess);
  });
}

TEST(LockWaitTest, WholeSecondsInDigitsOrThirty) {
  const struct {
    std::optional<std::string> setting;
    int wait_seconds;
  } cases[] = {
      {std::nullopt, 30}, {"", 30},
      {"0", 0},           {"5", 5},
      {"86400", 86400},   {"007", 7},
      {"86401", 30},      {"-1", 30},
      {"5s", 30},         {"1.5", 30},
      {" 2", 30},         {"+2", 30},
      {"2 ", 30},         {"99999999999", 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting ? "KARVO_LOCK_WAIT=\"" + *c.setting + "\"" : "KARVO_LOCK_WAIT unset");
    testing::ScratchDir dir;
    TestEnv env;
    if (c.setting) env.variables["KARVO_LOCK_WAIT"] = *c.setting;
    // Held elsewhere for good; the clock goes on a second with each sleep.
    env.FailNth(FileOp::kLock, 1, kLockViolation, /*from_then_on=*/true);
    env.clock_ms_per_sleep = 1000;
    EXPECT_EQ(LockHere(env), kLockViolation) << env.console;
    EXPECT_EQ(env.clock_ms, c.wait_seconds * 1000LL);
    EXPECT_EQ(env.console, "Runtime error 033 at 0008:0090.\n");
  }
}

// The first tries follow each other within a millisecond, so that a lock let go soon is taken
// soon; the sleeps then vary, but never past 8 ms. Once taken, the run goes on.
TEST(LockWaitTest, TriesAgainWithinMilliseconds) {
  {
    testing::ScratchDir dir;
    TestEnv env;
    env.variables["KARVO_LOCK_WAIT"] = "1";
    env.FailNth(FileOp::kLock, 1, kLockViolation, true);
    EXPECT_EQ(LockHere(env), kLockViolation);
    int tries = 0;
    for (FileOp op : env.operations) tries += op == FileOp::kLock;
    EXPECT_GE(tries, 1000 / 8) << "a second of waiting";
    ASSERT_GE(env.sounds.size(), 3u);
    EXPECT_EQ(env.sounds[0].value, 1);
    int longest = 0;
    for (const SoundEvent& sleep : env.sounds) {
      EXPECT_GE(sleep.value, 1);
      EXPECT_LE(sleep.value, 8);
      longest = std::max(longest, sleep.value);
    }
    EXPECT_GT(longest, 4) << "the sleeps grow";
  }
  testing::ScratchDir dir;
  TestEnv env;
  env.FailNth(FileOp::kLock, 1, kLockViolation);
  EXPECT_EQ(LockHere(env), 0) << env.console;
  ASSERT_EQ(env.sounds.size(), 1u) << "one sleep between the two tries";
  EXPECT_EQ(env.sounds[0].value, 1);
}

// A break or a stop signal during the wait ends the run at once, as it does during a tune,
// whether the lock is held elsewhere or its file is replaced at every try.
TEST(LockWaitTest, ABreakOrAStopSignalEndsTheWait) {
  for (int held : {kLockViolation, kLockFileReplaced})
    for (int signal : {0, SIGTERM, SIGHUP}) {
      SCOPED_TRACE(std::to_string(held) + ", signal " + std::to_string(signal));
      testing::ScratchDir dir;
      TestEnv env;
      env.FailNth(FileOp::kLock, 1, held, true);
      if (signal == 0) env.break_during_sleep = 3;
      int code = RunInProcess(env, [&] {
        const BoardDirectory here[] = {{ShortText()}};
        if (signal != 0) env.RequestStop(signal);
        LockDirectories(here, 1);
        EndRun(kExitSuccess);
      });
      EXPECT_EQ(code, signal == 0 ? 255 : 128 + signal) << env.console;
      EXPECT_LE(env.sounds.size(), 3u);
    }
}

// A file system without record locks, and a lock file replaced by one that is no lock file, leave
// the directory unlocked; a lock file replaced by another, or a spoiled handle, is locked anew.
TEST(LockWaitTest, NoLocksAndReplacedLockFiles) {
  {
    testing::ScratchDir dir;
    TestEnv env;
    env.FailNth(FileOp::kLock, 1, kNoLocks, true);
    EXPECT_EQ(LockHere(env), 0) << env.console;
    EXPECT_TRUE(env.sounds.empty()) << "no wait";
  }
  // A lock file replaced by another, or a handle the file system has spoiled (an SMB1 client's
  // EBADF): the file the name names is opened again and locked; at every try, the lock is given
  // up at the end of the wait, as a held lock is.
  for (int failure : {kLockFileReplaced, kLockHandleSpoiled}) {
    SCOPED_TRACE(failure);
    {
      testing::ScratchDir dir;
      TestEnv env;
      env.FailNth(FileOp::kLock, 1, failure);
      EXPECT_EQ(LockHere(env), 0) << env.console;
      int opens = 0, tries = 0;
      for (FileOp op : env.operations) {
        opens += op == FileOp::kOpenLock;
        tries += op == FileOp::kLock;
      }
      EXPECT_EQ(opens, 2) << "the lock file is opened again";
      EXPECT_EQ(tries, 2) << "and locked";
    }
    testing::ScratchDir dir;
    TestEnv env;
    env.variables["KARVO_LOCK_WAIT"] = "2";
    env.FailNth(FileOp::kLock, 1, failure, /*from_then_on=*/true);
    env.clock_ms_per_sleep = 1000;
    EXPECT_EQ(LockHere(env), kLockViolation);
    EXPECT_EQ(env.clock_ms, 2000);
    EXPECT_EQ(env.console, "Runtime error 033 at 0008:0090.\n");
  }
  {
    // Unknown failures of the lock call end the run.
    testing::ScratchDir dir;
    TestEnv env;
    env.FailNth(FileOp::kLock, 1, kAccessDenied);
    EXPECT_EQ(LockHere(env), kAccessDenied);
    EXPECT_EQ(env.console, "Runtime error 005 at 0008:0090.\n");
  }
}

}  // namespace
}  // namespace karvo
