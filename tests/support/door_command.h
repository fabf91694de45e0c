// The switches a board starts KARVO with in the tests that run it whole.
#pragma once

#include <string>
#include <vector>

namespace karvo::testing {

// As a board passes them from a POSIX shell: '/B"Night Harbor ]["' '/N"Sam Sysop"'. Both values
// are quoted, and the board's name holds a blank and brackets that a run must keep.
inline const std::vector<std::string> kDoorSwitches = {"/B\"Night Harbor ][\"", "/N\"Sam Sysop\""};

}  // namespace karvo::testing
