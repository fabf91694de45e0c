// What the tests of the real executables share: the karvo they run, the command a board starts
// it with, and the helpers of child.h and scratch_dir.h by their short names.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/child.h"
#include "tests/support/door_command.h"
#include "tests/support/scratch_dir.h"

namespace karvo {

using testing::ChildOptions;
using testing::ChildResult;
using testing::FileExists;
using testing::ListDir;
using testing::ReadFileBytes;
using testing::RunChild;
using testing::ScratchDir;
using testing::WriteFileBytes;

// The karvo the tests run: KARVO_E2E_KARVO when set (scripts/test-windows sets it to a script that
// runs karvo.exe under Wine), else the one built beside the tests.
inline const std::string kKarvo = [] {
  const char* other = std::getenv("KARVO_E2E_KARVO");
  return std::string(other != nullptr && *other != '\0' ? other : KARVO_EXECUTABLE);
}();

// karvo with the switches of tests/support/door_command.h.
inline const std::vector<std::string> kDoorCommand = [] {
  std::vector<std::string> command = {kKarvo};
  command.insert(command.end(), testing::kDoorSwitches.begin(), testing::kDoorSwitches.end());
  return command;
}();

}  // namespace karvo
