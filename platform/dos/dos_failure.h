// The one translation of a DOS error number (INT 21h's carry flag, or INT 21h 59h's extended
// error) into a failure number. The program's numbers are DOS's own where DOS has them.
#pragma once

#include <stdint.h>

#include "platform/env.h"

namespace karvo::dos {

// DOS's answer to a call made with the critical error handler failing it: the call failed on a
// critical error, and INT 21h 59h tells which.
inline constexpr uint16_t kFailedOnCriticalError = 0x53;
// A function this DOS does not have (5Ch without SHARE, 68h before DOS 3.3).
inline constexpr uint16_t kInvalidFunction = 1;

// `fallback` is the nearest number for an error with no closer meaning: 100 for reads, 101 for
// writes, 5 for names.
Failure DosFailureOf(uint16_t error, Failure fallback);

}  // namespace karvo::dos
