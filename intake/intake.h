// Host data intake: the door file, the node, system and user records, and the last-caller
// store. Each step fills its values of host_data.h and says what it could not open; the driver
// decides what the run shows and how it ends. A failed checked file operation ends the run in
// the run-time services (RunErrorMessage).
#pragma once

#include "intake/host_data.h"
#include "platform/runtime.h"

namespace karvo {

// Fills host->Door from SFDOORS.DAT in the current directory; false when the file cannot be
// opened, and then nothing is read.
bool ReadDoorFile(HostData* host);

// The host file that could not be opened.
enum class MissingHostFile {
  kNone,
  kNodeFile,    // SFNODE.DAT in Door.HostDataPath
  kSystemFile,  // SFSYSTEM.DAT in Node.DataPath
};
// Fills host->Node from HostDataPath + "SFNODE.DAT", host->System from DataPath +
// "SFSYSTEM.DAT" and host->TotalCallers from the size of DataPath + "SFUSERS.DAT" (0 when that
// cannot be opened). When the node file cannot be opened, no other file is tried. Host files
// are only ever opened read-only.
MissingHostFile ReadHostRecords(HostData* host);

// Loads host->Last from DataPath + "KARVO.DAT", then writes the current caller to its
// replacement unless it is HiddenName. Gives that replacement, closed and waiting for
// CommitFiles, or no file when KARVO.DAT stays as it is. Only a KARVO.DAT that is not there
// counts as none; one that cannot be opened for another reason ends the run.
File UpdateLastCaller(HostData* host);

}  // namespace karvo
