// An existing board's files as KARVO finds them, for `karvo-board --read`: the values in the
// board maker's own description form, so that making a board from them writes the same bytes,
// and as "#" comment lines what a sysop needs when KARVO says a file is not found: the drive
// mappings, the Linux directory each prefix names (or why it names none), each file found under
// its name on disk or missing, and KARVO.DAT's three lines.
//
// The prefixes are followed by the run's own code (platform/host_dirs.h, and the env's lookups
// in any case), so the reader finds what a run finds: SFDOORS.DAT in the current directory, its
// exact name first, else in any case; a prefix in DOS form (IsDosForm) translated through the
// drive mappings with the current directory as KARVO's, each directory after the drive's own
// looked up ignoring case; any other prefix used as it is. The file name is looked up ignoring case
// (exact name first). The door line of HostDataPath is trimmed of blanks for this, as KARVO trims
// it, and emitted as it is.
//
// Files are only ever opened for reading, and nothing is created.
#pragma once

#include <string>

#include "platform/dos_path.h"
#include "platform/env.h"

namespace karvo::board {

struct BoardReading {
  std::string description;  // key = value lines and "#" comment lines, each ending in "\n"
  // SFDOORS.DAT, SFNODE.DAT and SFSYSTEM.DAT, the files KARVO cannot run without, were all read.
  bool complete = false;
};

// Reads the board whose SFDOORS.DAT is in the current directory; `cwd` is that directory's
// absolute name. `env` finds names in any case; nothing is opened through it.
BoardReading ReadBoard(Env* env, const std::string& cwd, const DriveMap& drives);

}  // namespace karvo::board
