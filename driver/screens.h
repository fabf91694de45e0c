// Every console screen and line of the program, with its colours and tunes. Nothing else in the
// program writes to the console, except the run-time services' failure line and "^C".
#pragma once

#include "platform/short_text.h"

namespace karvo {

// An empty line, the usage lines and the usage tune.
void PlainUsageScreen();
// The switch-order warning in blinking cyan, the warble twice, the usage lines in white.
void SwitchOrderScreen();
// The two lines that say SFDOORS.DAT is missing, and the door alarm.
void DoorFileMissingScreen();
// " SFNODE.DAT not found in " + prefix + "!!  Halting...", and the same for SFSYSTEM.DAT.
void HostFileMissingLine(const char* name, const ShortText& prefix);
// The thank-you and the credit lines of a successful run.
void ClosingLines();

}  // namespace karvo
