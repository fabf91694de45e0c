// Text fitting and centring. A blank is 0x20 only; only "a" to "z" change case. Every routine
// takes its text by value and returns a new one.
#pragma once

#include <cstdint>

#include "platform/short_text.h"

namespace karvo {

ShortText UpperText(ShortText text);
// Without leading and trailing blanks.
ShortText TrimText(ShortText text);
// Right-aligned in `width` by blanks in front, or cut to its first `width` bytes. A width of 256
// or more counts as 255; 0 or less gives the empty text.
ShortText PadLeft(ShortText text, int16_t width);
// Left-aligned in `width` by blanks behind, or cut; widths as for PadLeft.
ShortText PadRight(ShortText text, int16_t width);
// The trimmed text centred in `width` (an odd spare blank goes behind), or its first `width`
// bytes when it is longer.
ShortText CenterText(ShortText text, int16_t width);

}  // namespace karvo
