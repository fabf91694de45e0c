// Command-line switches: a lead character ("-" or "/"), a letter, and the value right behind it.
// A quoted value (in '', "" or []) is joined back from the parameters the command tail was cut
// into. The parameter list is only read; no state is kept.
#pragma once

#include <cstdint>

#include "platform/short_text.h"

namespace karvo {

// Index (from 1) of the first parameter that is switch `letter`; 0 when none is.
int16_t FindSwitch(unsigned char letter);
bool SwitchPresent(unsigned char letter);
// 1 for an apostrophe, 2 for a double quote, 3 for "[" as the text's first byte; else 0.
uint8_t QuoteKind(const ShortText& text);
// The value of switch `letter`; empty when the switch is absent.
ShortText SwitchValue(unsigned char letter);

}  // namespace karvo
