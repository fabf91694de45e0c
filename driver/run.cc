#include "driver/run.h"

#include "bulletin/bulletin.h"
#include "driver/tunes.h"
#include "intake/host_data.h"
#include "intake/intake.h"
#include "platform/runtime.h"
#include "switches/switches.h"

namespace karvo {

namespace {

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

[[noreturn]] void PlainUsageScreen() {
  WriteConsoleLine("");
  WriteUsageLines();
  UsageTune();
  EndRun(kExitRejected);
}

[[noreturn]] void SwitchOrderScreen() {
  SetTextColour(kBlinkingCyan);
  WriteConsoleLine("");
  WriteConsoleLine("  The /B paramater must come first!!");
  WriteConsoleLine("");
  SetTextColour(kWhite);
  OrderWarble();
  HoldSilence(600);
  OrderWarble();
  WriteUsageLines();
  EndRun(kExitRejected);
}

// Only the second byte of the first parameter is looked at.
bool BoardSwitchFirst() {
  ShortText first = ParameterText(1);
  return first.Length() >= 2 && (first[1] == 'B' || first[1] == 'b');
}

void WriteClosingLines() {
  WriteConsoleLine("");
  WriteConsoleLine("Thank you for using KARVO.");
  WriteConsoleLine("");
  WriteConsoleLine("KARVO bulletin maker, from the KARVO Door Works");
  WriteConsoleLine("Written by the KARVO developers");
  WriteConsoleLine("Netmail: KARVO Door Works, 1:999/999 (FidoNet)");
  WriteConsoleLine("Internet: karvo@karvo.invalid");
}

}  // namespace

void RunProgram() {
  ResetHostData();

  if (SwitchPresent('?') || SwitchPresent('H') || !SwitchPresent('B') || !SwitchPresent('N'))
    PlainUsageScreen();
  if (!BoardSwitchFirst()) SwitchOrderScreen();

  ReadDoorFile();
  ReadHostRecords();
  BoardName = SwitchPresent('B') ? SwitchValue('B') : ShortText("UNKNOWN");
  if (SwitchPresent('N')) HiddenName = SwitchValue('N');
  UpdateLastCaller();

  CreateBulletins();
  ComposeBulletins();

  WriteClosingLines();
  EndRun(kExitSuccess);
}

}  // namespace karvo
