// The order of one run. Each step below either returns what happened, which decides the screen
// and the exit code here, or ends the run itself on a failed checked file operation.
#include "driver/run.h"

#include "bulletin/bulletin.h"
#include "driver/screens.h"
#include "intake/host_data.h"
#include "intake/intake.h"
#include "platform/file_names.h"
#include "platform/runtime.h"
#include "switches/switches.h"

namespace karvo {

namespace {

// The plain usage screen is asked for by /? or /H, and given when /B or /N is missing.
bool UsageAskedFor() {
  return SwitchPresent('?') || SwitchPresent('H') || !SwitchPresent('B') || !SwitchPresent('N');
}

// Only the second byte of the first parameter is looked at.
bool BoardSwitchFirst() {
  ShortText first = ParameterText(1);
  return first.Length() >= 2 && (first[1] == 'B' || first[1] == 'b');
}

// The door file, the record files, the two switch values and the last-caller store; false
// when a host file is missing, after its screen.
bool ReadHostData(HostData* host) {
  if (!ReadDoorFile(host)) {
    DoorFileMissingScreen();
    return false;
  }
  switch (ReadHostRecords(host)) {
    case MissingHostFile::kNodeFile:
      HostFileMissingLine(kNodeFileName, host->Door.HostDataPath);
      return false;
    case MissingHostFile::kSystemFile:
      HostFileMissingLine(kSystemFileName, host->Node.DataPath);
      return false;
    case MissingHostFile::kNone:
      break;
  }
  host->BoardName = SwitchPresent('B') ? SwitchValue('B') : ShortText("UNKNOWN");
  if (SwitchPresent('N')) host->HiddenName = SwitchValue('N');
  UpdateLastCaller(host);
  return true;
}

}  // namespace

void RunProgram() {
  if (UsageAskedFor()) {
    PlainUsageScreen();
    EndRun(kExitRejected);
  }
  if (!BoardSwitchFirst()) {
    SwitchOrderScreen();
    EndRun(kExitRejected);
  }

  // Everything this run reads and writes starts here, new for every run.
  HostData host;
  if (!ReadHostData(&host)) EndRun(kExitCannotOpen);

  // A bulletin that cannot be created ends the run without a console line.
  Bulletins bulletins;
  if (!CreateBulletins(host, &bulletins)) EndRun(kExitCannotOpen);
  ComposeBulletins(host, bulletins);

  ClosingLines();
  EndRun(kExitSuccess);
}

}  // namespace karvo
