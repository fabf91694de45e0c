// How long a run waits for a board lock held elsewhere: KARVO_LOCK_WAIT, in whole seconds.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/runtime.h"
#include "tests/support/test_env.h"
#include "tests/support/scratch_dir.h"

namespace karvo {
namespace {

TEST(LockWaitTest, WholeSecondsOrThirty) {
  const struct {
    std::optional<std::string> setting;
    int wait_ms;
  } cases[] = {
      {std::nullopt, 30000}, {"", 30000},   {"0", 0},      {"5", 5000},    {"86400", 86400000},
      {"86401", 30000},      {"-1", 30000}, {"5s", 30000}, {"1.5", 30000}, {"99999999999", 30000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting ? "KARVO_LOCK_WAIT=" + *c.setting : "KARVO_LOCK_WAIT unset");
    testing::ScratchDir dir;
    TestEnv env;
    if (c.setting) env.variables["KARVO_LOCK_WAIT"] = *c.setting;
    int code = RunInProcess(env, [] {
      const ShortText here[] = {ShortText()};
      LockDirectories(here, 1);
      EndRun(kExitSuccess);
    });
    EXPECT_EQ(code, 0) << env.console;
    EXPECT_EQ(env.lock_timeout_ms, c.wait_ms);
  }
}

}  // namespace
}  // namespace karvo
