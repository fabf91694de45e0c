// The texts of counts and connection speeds.
#pragma once

#include <cstdint>

#include "platform/short_text.h"

namespace karvo {

// The decimal text with a comma in front of every group of three digits counted from the right,
// never at the front; a negative value's digits after the sign are grouped the same way.
ShortText GroupThousands(int32_t value);
// The decimal text, grouped as by GroupThousands only when the value is greater than 9600.
ShortText FormatBaud(int32_t value);

}  // namespace karvo
