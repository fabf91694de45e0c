// Local time without the heap: the C library's time-zone loading allocates, this does not.
#pragma once

#include <cstdint>

#include "platform/env.h"

namespace karvo {

// The local time of `now` (seconds since the epoch), as localtime_r gives it: the zone named by
// TZ when set (":file", a zone name under /usr/share/zoneinfo, or a POSIX rule such as
// "CET-1CEST,M3.5.0,M10.5.0/3"), else /etc/localtime; UTC when none can be read.
DateTime LocalTime(int64_t now);

}  // namespace karvo
