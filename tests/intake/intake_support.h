// What the intake tests share: the values a run loads, and the intake's steps run as the driver
// runs them, without its screens.
#pragma once

#include "intake/host_data.h"
#include "intake/intake.h"
#include "platform/runtime.h"

namespace karvo::testing {

// The values the last run loaded.
inline HostData Host;

// New values, then SFDOORS.DAT and, with `records`, the record files; a file that cannot be
// opened ends the run with exit code 1, as in a real run.
inline void LoadHostFiles(bool records) {
  Host = HostData();
  if (!ReadDoorFile(&Host)) EndRun(kExitCannotOpen);
  if (records && ReadHostRecords(&Host) != MissingHostFile::kNone) EndRun(kExitCannotOpen);
}

// UpdateLastCaller and, when it wrote a new KARVO.DAT, its commit, as a run makes it.
inline void UpdateAndCommitLastCaller() {
  File store = UpdateLastCaller(&Host);
  if (!store.IsNone()) CommitFiles(&store, 1);
}

}  // namespace karvo::testing
