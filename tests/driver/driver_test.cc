// The driver's screens, tunes, colours and exit codes, run in-process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/run.h"
#include "tests/support/console_texts.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_env.h"

namespace karvo {
namespace {

using testing::kDoorFileMissing;
using testing::kUsageLines;
using testing::ScratchDir;

// One note takes three events: tone on, a pause for its length, tone off. The speaker is thus
// silent between notes, and comparing whole vectors checks pitch, length and order together.
std::vector<SoundEvent> Held(int hz, int ms) {
  return {{SoundEvent::kTone, hz}, {SoundEvent::kPause, ms}, {SoundEvent::kSilence, 0}};
}

void Add(std::vector<SoundEvent>& to, const std::vector<SoundEvent>& more) {
  to.insert(to.end(), more.begin(), more.end());
}

// Four notes with three silent gaps between them, 4 * 3 + 3 = 15 events in all.
std::vector<SoundEvent> UsageTuneSounds() {
  std::vector<SoundEvent> s;
  Add(s, Held(70, 400));
  s.push_back({SoundEvent::kPause, 100});
  Add(s, Held(80, 150));
  s.push_back({SoundEvent::kPause, 8});
  Add(s, Held(85, 125));
  s.push_back({SoundEvent::kPause, 200});
  Add(s, Held(70, 450));
  return s;
}

// Twelve pairs of notes with no gap between them: 24 notes, 72 events, 12 * (50 + 30) = 960 ms.
std::vector<SoundEvent> WarbleSounds() {
  std::vector<SoundEvent> s;
  for (int i = 0; i < 12; ++i) {
    Add(s, Held(700, 50));
    Add(s, Held(800, 30));
  }
  return s;
}

// The environment is taken by reference because the callers read the console, sounds and sleeps
// from it after the run.
int RunKarvo(TestEnv& env) {
  return RunInProcess(env, [] { RunProgram(); });
}

class DriverTest : public ::testing::Test {
 protected:
  // No test names this member; it is here because the run looks for its door file in the current
  // directory, which the scratch directory provides empty.
  ScratchDir dir_;
  TestEnv env_;
};

TEST_F(DriverTest, PlainUsageScreenForRejectedCommandLines) {
  // A help switch rejects the line even when both /B and /N are given, and either switch alone is
  // not enough. A quoted value may be spread over several arguments.
  const std::vector<std::vector<std::string>> rejected = {
      {},
      {"/?"},
      {"-h"},
      {"/BNight", "/NJoe", "/?"},
      {"/B\"Night", "Harbor\""},
      {"/N\"Joe", "Caller\""},
      {"/", "-"},
  };
  for (const auto& arguments : rejected) {
    // A fresh environment for each case, since console text and sounds would otherwise add up from
    // one run to the next.
    TestEnv env;
    env.arguments = arguments;
    SCOPED_TRACE(::testing::PrintToString(arguments));
    EXPECT_EQ(RunKarvo(env), 2);
    EXPECT_EQ(env.console, std::string("\n") + kUsageLines);  // ten lines, no colour
    EXPECT_EQ(env.sounds, UsageTuneSounds());
    // The notes and gaps together: 400 + 100 + 150 + 8 + 125 + 200 + 450.
    EXPECT_EQ(env.total_sleep_ms, 1433);
    EXPECT_TRUE(env.operations.empty()) << "no file is touched";
  }
}

TEST_F(DriverTest, SwitchOrderScreenWhenNameComesFirst) {
  env_.arguments = {"/N\"Joe", "Caller\"", "/B\"Night", "Harbor\""};
  EXPECT_EQ(RunKarvo(env_), 2);
  // Three lines in blinking cyan, the rest in bright white, reset before the process exits.
  EXPECT_EQ(env_.console, std::string("\x1b[5;22;36m") +
                              "\n  The /B paramater must come first!!\n\n" + "\x1b[25;1;37m" +
                              kUsageLines + "\x1b[0m");
  std::vector<SoundEvent> expected = WarbleSounds();
  expected.push_back({SoundEvent::kPause, 600});
  Add(expected, WarbleSounds());
  EXPECT_EQ(env_.sounds, expected);
  EXPECT_EQ(env_.total_sleep_ms, 960 + 600 + 960);
}

TEST_F(DriverTest, SwitchOrderScreenHasNoColourOffATerminal) {
  env_.terminal = false;
  env_.arguments = {"/NJoe", "/BNight"};
  EXPECT_EQ(RunKarvo(env_), 2);
  EXPECT_EQ(env_.console, std::string("\n  The /B paramater must come first!!\n\n") + kUsageLines);
}

TEST_F(DriverTest, AcceptedCommandLinesGoOnToTheDoorFile) {
  // Either switch character and either letter case will do, brackets may stand inside a quoted
  // value, and a leading argument that is no switch does not reject the line.
  const std::vector<std::vector<std::string>> accepted = {
      {"/B\"Night", "Harbor", "][\"", "/N\"Joe", "Caller\""},
      {"-b[X]", "-n[Y]"},
      {"xB", "/BX", "/NY"},
      {"/BNight\t/NJoe"},  // a tab cuts the command tail like a blank
  };
  for (const auto& arguments : accepted) {
    TestEnv env;
    env.arguments = arguments;
    SCOPED_TRACE(::testing::PrintToString(arguments));
    // Without SFDOORS.DAT in the current directory the run stops at the door file.
    EXPECT_EQ(RunKarvo(env), 1);
    EXPECT_EQ(env.console, kDoorFileMissing);
    std::vector<SoundEvent> alarm;
    for (int i = 0; i < 5; ++i) {
      Add(alarm, Held(300, 325));
      Add(alarm, Held(200, 325));
    }
    EXPECT_EQ(env.sounds, alarm);
  }
}

TEST_F(DriverTest, UserBreakDuringTheTuneEndsWith255) {
  // The arguments stay unset, so the run shows the usage screen and plays its tune.
  env_.break_during_sleep = 3;
  EXPECT_EQ(RunKarvo(env_), 255);
  EXPECT_EQ(env_.console, std::string("\n") + kUsageLines + "^C\n");
  // The tune stops at the interrupted pause, and the speaker is left off.
  ASSERT_GE(env_.sounds.size(), 1u);
  EXPECT_EQ(env_.sounds.back().kind, SoundEvent::kSilence);
  // A complete tune ends in silence too, so only a count below its 15 events shows that it was cut
  // short.
  EXPECT_LT(env_.sounds.size(), UsageTuneSounds().size());
}

}  // namespace
}  // namespace karvo
