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

// The door file, the record files and the two switch values; false when a host file is
// missing, after its screen.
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
  return true;
}

// The board lock of the data and the bulletin directory.
void LockBoard(const HostData& host) {
  const BoardDirectory directories[] = {{host.Node.DataPath}, {host.Node.BulletinPath}};
  LockDirectories(directories, 2);
}

// KARVO.DAT's replacement (none when a hidden caller leaves the store as it is) and both
// bulletins, put in place together or not at all.
void CommitRun(File store, const Bulletins& bulletins) {
  const File replaced[] = {store, bulletins.PlainBulletin, bulletins.ColourBulletin};
  if (store.IsNone())
    CommitFiles(replaced + 1, 2);
  else
    CommitFiles(replaced, 3);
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

  // From KARVO.DAT's reading to the commit, the run holds the board lock: another node's run
  // waits, so that no caller is lost between two runs and the bulletins show the last one.
  LockBoard(host);
  const File store = UpdateLastCaller(&host);
  // A bulletin that cannot be created ends the run without a console line.
  Bulletins bulletins;
  if (!CreateBulletins(host, &bulletins)) EndRun(kExitCannotOpen);
  ComposeBulletins(host, bulletins);
  CommitRun(store, bulletins);
  UnlockDirectories();

  ClosingLines();
  EndRun(kExitSuccess);
}

}  // namespace karvo
