// The one translation of a Windows error (GetLastError) into a failure number, with DOS's own
// numbers where DOS had them.
#pragma once

#include "platform/env.h"

namespace karvo {

// `fallback` is the nearest number for an error with no closer meaning: 100 for reads, 101 for
// writes, 5 for names.
Failure FailureOf(unsigned long error, Failure fallback);

}  // namespace karvo
