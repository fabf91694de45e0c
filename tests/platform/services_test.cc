// Command tail, console, speaker, user break and the end of the run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/runtime.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_env.h"

namespace karvo {
namespace {

using Sounds = std::vector<SoundEvent>;

// Runs a program in a fresh TestEnv and copies each parameter into a std::string while the run is
// still going. Numbers start at 1, so 0 and ParameterCount() + 1 must both give an empty text.
std::vector<std::string> Parameters(const std::vector<std::string>& arguments) {
  TestEnv env;
  env.arguments = arguments;
  std::vector<std::string> parameters;
  RunInProcess(env, [&] {
    for (int n = 1; n <= ParameterCount(); ++n) parameters.emplace_back(ParameterText(n).View());
    EXPECT_TRUE(ParameterText(0).Empty());
    EXPECT_TRUE(ParameterText(ParameterCount() + 1).Empty());
  });
  return parameters;
}

TEST(CommandTailTest, JoinsCutsAndSplits) {
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> parameters;
  };
  // The arguments are joined with one blank and cut at 127 bytes, so the cases sit around that
  // length. 126 letters and the blank fill it and "bc" is lost; 125 letters and the blank make
  // 126, which leaves room for the "b" alone.
  const std::string a126(126, 'a');
  // Bytes up to 0x20 separate parameters, and a run of them yields no empty one. One literal below
  // is written in two pieces because "\x01c" would be read as a single, longer hex escape.
  const std::vector<Case> cases = {
      {{}, {}},
      {{"/B\"Night Harbor ][\"", "/N\"Joe Caller\""},
       {"/B\"Night", "Harbor", "][\"", "/N\"Joe", "Caller\""}},
      {{"", " ", "x"}, {"x"}},
      {{"a\tb\x01"
        "c\x1f\x20\x21"},
       {"a", "b", "c", "!"}},  // 0x21 is the first ordinary byte
      {{"\xff\x7f"}, {"\xff\x7f"}},
      {{std::string(200, 'z')}, {std::string(127, 'z')}},
      {{a126, "bc"}, {a126}},  // the joining blank is byte 127
      {{std::string(125, 'a'), "bc"}, {std::string(125, 'a'), "b"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Parameters(c.arguments), c.parameters) << ::testing::PrintToString(c.arguments);
}

// --- Console and the end of the run ------------------------------------------------------------

TEST(ConsoleTest, ColoursAreSgrOnATerminalAndResetAtTheEnd) {
  TestEnv env;
  EXPECT_EQ(RunInProcess(env,
                         [] {
                           // 131 is 0x83: above 15, so it blinks (5); bit 3 is clear, so normal
                           // weight (22); the low three bits are 3, cyan in DOS order, which is 36
                           // in SGR.
                           SetTextColour(131);
                           WriteConsoleLine("A");
                           SetTextColour(15);
                           SetTextColour(0);
                           // 0x1C is 28, so it blinks as well, though its top bit is clear. Bit 3
                           // makes it bold (1) and the low bits, 4, are DOS red, SGR 31.
                           SetTextColour(0x1C);
                           SetTextColour(0x06);
                           EndRun(kExitRejected);
                         }),
            2);
  // Each change states blink and weight outright, 25 and 22 included, so nothing carries over from
  // the colour before it. The last sequence, the reset, comes from the end of the run.
  EXPECT_EQ(env.console,
            "\x1b[5;22;36mA\n\x1b[25;1;37m\x1b[25;22;30m\x1b[5;1;31m\x1b[25;22;33m\x1b[0m");
}

TEST(ConsoleTest, NoSequencesOffATerminalAndNoResetWithoutColour) {
  TestEnv off_terminal;
  off_terminal.terminal = false;
  EXPECT_EQ(RunInProcess(off_terminal,
                         [] {
                           SetTextColour(131);
                           WriteConsoleLine("A");
                           EndRun(kExitSuccess);
                         }),
            0);
  EXPECT_EQ(off_terminal.console, "A\n");

  // This run has a terminal but sets no colour, so even the closing reset must be absent.
  TestEnv plain;
  EXPECT_EQ(RunInProcess(plain,
                         [] {
                           WriteConsoleLine("B");
                           EndRun(kExitSuccess);
                         }),
            0);
  EXPECT_EQ(plain.console, "B\n");
}

TEST(ConsoleTest, RunErrorMessageFormat) {
  struct Case {
    int number, site, operation;
    std::string line;
  };
  // The error number is padded to three decimal digits, site and operation to four upper-case hex
  // digits. The last case has letters and leading zeros to show both. The exit code is the bare
  // number.
  const std::vector<Case> cases = {
      {5, kSiteColourBulletin, kOpReplace, "Runtime error 005 at 0007:0070.\n"},
      {101, kSiteLastCallerFile, kOpWrite, "Runtime error 101 at 0005:0030.\n"},
      {2, 0xABCD, 0x00EF, "Runtime error 002 at ABCD:00EF.\n"},
  };
  for (const Case& c : cases) {
    TestEnv env;
    EXPECT_EQ(RunInProcess(env,
                           [&] {
                             WriteConsoleLine("before");
                             RunErrorMessage(c.number, c.site, c.operation);
                           }),
              c.number);
    EXPECT_EQ(env.console, "before\n" + c.line);
  }
}

TEST(ConsoleTest, ConsoleIsWrittenOutBeforeASoundWaits) {
  TestEnv env;
  // The copies are taken inside the run, straight after each call, because text reaches
  // env.console only when the runtime writes it out.
  std::string seen_at_tone, seen_at_pause;
  RunInProcess(env, [&] {
    WriteConsoleLine("one");
    Tone(440);
    seen_at_tone = env.console;
    WriteConsoleLine("two");
    Pause(10);
    seen_at_pause = env.console;
  });
  EXPECT_EQ(seen_at_tone, "one\n");
  EXPECT_EQ(seen_at_pause, "one\ntwo\n");
}

// A console that cannot be written ends the run with the failure's number.
TEST(ConsoleTest, FailedConsoleWriteEndsTheRun) {
  struct Case {
    const char* what;
    std::function<void()> program;
    int code;
  };
  const std::vector<Case> cases = {
      {"at a pause",
       [] {
         WriteConsoleLine("x");
         Pause(5);
         WriteConsoleLine("never");
       },
       101},
      {"at a successful end",
       [] {
         WriteConsoleLine("x");
         EndRun(kExitSuccess);
       },
       101},
      {"at a rejected end",
       [] {
         WriteConsoleLine("x");
         EndRun(kExitRejected);
       },
       101},
      {"after a failed file operation, whose number stands",
       [] {
         WriteConsoleLine("x");
         RunErrorMessage(kDiskReadError, kSiteNodeFile, kOpRead);
       },
       100},
      {"many lines",
       [] {
         // Nothing here pauses or ends the run, so the failure has to surface while lines are
         // being written: 1000 lines of 13 bytes are 13000 bytes. Had it gone unnoticed,
         // RunInProcess would return -1.
         for (int i = 0; i < 1000; ++i) WriteConsoleLine("line of text");
       },
       101},
  };
  for (const Case& c : cases) {
    TestEnv env;
    env.console_failure = 101;
    EXPECT_EQ(RunInProcess(env, c.program), c.code) << c.what;
    // The text is written out before the wait starts, so a failed write leaves no pause in the
    // record.
    EXPECT_TRUE(env.sounds.empty()) << c.what;
  }
}

// --- Speaker and user break --------------------------------------------------------------------

TEST(SoundTest, TonesSilencesAndPauses) {
  TestEnv env;
  RunInProcess(env, [] {
    // 18 Hz leaves no event and 19 Hz does, which fixes the lowest tone; a pause of 0 ms leaves
    // none either.
    Tone(18);
    Tone(19);
    Pause(0);
    Silence();
    Pause(250);
  });
  EXPECT_EQ(
      env.sounds,
      (Sounds{{SoundEvent::kTone, 19}, {SoundEvent::kSilence, 0}, {SoundEvent::kPause, 250}}));
}

TEST(BreakTest, UserBreakEndsTheRunWith255) {
  struct Case {
    const char* what;
    // The number of the Sleep call during which the break arrives, counted from 1; 0 means no
    // sleep brings one.
    int break_during_sleep;
    std::function<void(TestEnv&)> program;
    std::string console;
    Sounds sounds;
  };
  const std::vector<Case> cases = {
      {"at console output",
       0,
       [](TestEnv& env) {
         WriteConsoleLine("a");
         // The request only sets a flag. The next console call notices it, so "a" still comes out
         // ahead of ^C and "b" does not.
         env.RequestBreak();
         WriteConsoleLine("b");
       },
       "a\n^C\n",
       {}},
      {"at a tone",
       0,
       [](TestEnv& env) {
         env.RequestBreak();
         Tone(440);
       },
       "^C\n",
       {}},
      // The tone still sounding is silenced on the way out.
      {"during a pause",
       1,
       [](TestEnv&) {
         // The break arrives in the first pause, which is already recorded. The second pause is
         // missing from the expected sounds, so the silence there comes from the ending run and
         // not from the call below.
         Tone(440);
         Pause(100);
         Silence();
         Pause(100);
       },
       "^C\n",
       {{SoundEvent::kTone, 440}, {SoundEvent::kPause, 100}, {SoundEvent::kSilence, 0}}},
      {"at the end",
       0,
       [](TestEnv& env) {
         SetTextColour(15);
         // A pending break outranks a successful end: the code is 255, not 0, and ^C is printed
         // before the colour is reset.
         env.RequestBreak();
         EndRun(kExitSuccess);
       },
       "\x1b[25;1;37m^C\n\x1b[0m",
       {}},
  };
  for (const Case& c : cases) {
    TestEnv env;
    env.break_during_sleep = c.break_during_sleep;
    EXPECT_EQ(RunInProcess(env, [&] { c.program(env); }), 255) << c.what;
    EXPECT_EQ(env.console, c.console) << c.what;
    EXPECT_EQ(env.sounds, c.sounds) << c.what;
  }
}

TEST(BreakTest, BreakBeforeCommitKeepsTheOldFile) {
  // Must come first: it changes the current directory, and the bare file names below are relative
  // to it.
  testing::ScratchDir dir;
  testing::WriteFileBytes("KARVO.DAT", "old");
  TestEnv env;
  EXPECT_EQ(RunInProcess(env,
                         [&] {
                           File file;
                           // A failed ASSERT only leaves the lambda; RunInProcess then returns -1
                           // and the outer check fails too.
                           ASSERT_EQ(CreateText("", "KARVO.DAT", kSiteLastCallerFile, &file), 0);
                           WriteText(file, "new");
                           CloseFile(file);
                           env.RequestBreak();
                           CommitFiles(&file, 1);
                         }),
            255);
  EXPECT_EQ(env.console, "^C\n");
  EXPECT_EQ(testing::ReadFileBytes("KARVO.DAT"), "old");
  // The old file being alone in the directory shows that the ended run also removed its
  // uncommitted one.
  EXPECT_EQ(testing::ListDir(dir.path()), std::vector<std::string>{"KARVO.DAT"});
}

TEST(ClockTest, DateAndTimeComeFromTheEnv) {
  TestEnv env;
  env.now = {1999, 12, 31, 23, 59, 58};
  Date date;
  Time time;
  RunInProcess(env, [&] {
    date = CurrentDate();
    time = CurrentTime();
  });
  // Packing the fields into one decimal number checks all three at once: 1999 * 10000 + 12 * 100 +
  // 31 is 19991231.
  EXPECT_EQ(date.year * 10000 + date.month * 100 + date.day, 19991231);
  EXPECT_EQ(time.hour * 10000 + time.minute * 100 + time.second, 235958);
}

}  // namespace
}  // namespace karvo
