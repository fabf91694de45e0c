// The texts of numbers: parsing, the decimal text, counts grouped in thousands and connection
// speeds.
#pragma once

#include <cstdint>

#include "platform/short_text.h"

namespace karvo {

struct ParsedNumber {
  int32_t value = 0;
  int position = 0;  // 0 on success; else the first byte (from 1) that does not fit
};
// Leading blanks, an optional + or -, then decimal digits (fitting 32 bits signed) or "$" and
// hex digits in either case (the 32-bit pattern). Trailing blanks fail. On failure the value is
// 0 and the position is that of the first byte that does not fit, or length + 1 when the text
// ends early (1 for an empty text).
ParsedNumber ParseNumber(const ShortText& text);
// The shortest decimal text, "-" before a negative value.
ShortText NumberText(int32_t value);

// The decimal text with a comma in front of every group of three digits counted from the right,
// never at the front; a negative value's digits after the sign are grouped the same way.
ShortText GroupThousands(int32_t value);
// The decimal text, grouped as by GroupThousands only when the value is greater than 9600.
ShortText FormatBaud(int32_t value);

}  // namespace karvo
