/*
 * Writes the run's console text and, for the usage screens and the missing door file, plays a tune
 * after it. Each function only shows and returns; the caller ends the run and picks the exit code.
 * Both usage screens share one block of lines, which sets no colour of its own.
 */
#include "driver/screens.h"

#include "driver/tunes.h"
#include "platform/runtime.h"

namespace karvo {

namespace {

// Colour 3, cyan, plus 128 for blinking.
constexpr int kBlinkingCyan = 131;
constexpr int kWhite = 15;

void WriteUsageLines() {
  WriteConsoleLine("  Command line usage is : KARVO /B\"Board Name\" /N\"Sysop Name\"");
  WriteConsoleLine("");
  WriteConsoleLine("  /N or -N is used for any name you do not want displayed as being");
  WriteConsoleLine("  the last caller.  ie: /N\"Joe Caller\"");
  WriteConsoleLine("");
  WriteConsoleLine("  /B or -B is used for your BBS name that you want displayed.");
  WriteConsoleLine("  ie: /B\"Night Harbor ][\"");
  WriteConsoleLine("");
  WriteConsoleLine("  /?, -?, /H, or -H is used to display this screen.");
}

}  // namespace

void PlainUsageScreen() {
  WriteConsoleLine("");
  WriteUsageLines();
  // The tune blocks for about 1.4 seconds, so the text goes out first.
  UsageTune();
}

void SwitchOrderScreen() {
  SetTextColour(kBlinkingCyan);
  WriteConsoleLine("");
  // "paramater" is the program's own spelling.
  WriteConsoleLine("  The /B paramater must come first!!");
  WriteConsoleLine("");
  // Must precede the usage lines, which would otherwise blink too.
  SetTextColour(kWhite);
  // Two warbles of 12 x 80 ms and the 600 ms gap delay the usage lines about 2.5 seconds.
  OrderWarble();
  HoldSilence(600);
  OrderWarble();
  WriteUsageLines();
}

void DoorFileMissingScreen() {
  WriteConsoleLine(" SFDOORS.DAT file not found!!  It must reside in the same");
  WriteConsoleLine(" directory as KARVO is or is called from!!  Halting...");
  DoorAlarm();
}

void HostFileMissingLine(const char* name, const ShortText& prefix) {
  WriteConsoleLine(ShortText(" ") + name + " not found in " + prefix + "!!  Halting...");
}

void ClosingLines() {
  WriteConsoleLine("");
  WriteConsoleLine("Thank you for using KARVO.");
  WriteConsoleLine("");
  WriteConsoleLine("KARVO bulletin maker, from the KARVO Door Works");
  WriteConsoleLine("Written by the KARVO developers");
  WriteConsoleLine("Netmail: KARVO Door Works, 1:999/999 (FidoNet)");
  WriteConsoleLine("Internet: karvo@karvo.invalid");
}

}  // namespace karvo
