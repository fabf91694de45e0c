// Host data intake: the door file, the node, system and user records, and the last-caller
// store. Each step fills its values of host_data.h or ends the run.
#pragma once

namespace karvo {

// Fills Door from SFDOORS.DAT in the current directory. Without the file: two console lines,
// the door alarm, exit code 1.
void ReadDoorFile();
// Fills Node from HostDataPath + "SFNODE.DAT", System from DataPath + "SFSYSTEM.DAT" and
// TotalCallers from the size of DataPath + "SFUSERS.DAT". A missing node or system file: one
// console line, exit code 1. Host files are only ever opened read-only.
void ReadHostRecords();
// Loads Last from DataPath + "KARVO.DAT", then records the current caller there unless it is
// HiddenName. The file is replaced whole or not at all.
void UpdateLastCaller();

}  // namespace karvo
