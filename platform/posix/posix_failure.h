// The one translation of a POSIX error into a failure number, shared by the POSIX code of
// platform/ (PosixEnv, the name lookups).
#pragma once

#include "platform/env.h"

namespace karvo {

// `fallback` is the nearest number for an error with no closer meaning: 100 for reads, 101 for
// writes, 5 for names.
Failure FailureOf(int error, Failure fallback);

}  // namespace karvo
