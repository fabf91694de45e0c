// Replacing files whole. The new content of a file goes to a temporary file beside it; the old
// file keeps its content until the commit, which puts a set of temporary files in place all or
// none: when one cannot be put in place, those before it get their old content back.
#pragma once

#include "platform/env.h"

namespace karvo {

// A target's path with its NUL; the temporary name is the target's and a unique suffix.
inline constexpr int kTargetCapacity = 256;
inline constexpr int kTempCapacity = kTargetCapacity + 16;

// How the old file of a target is kept while later files of the same commit are put in place.
enum class Backup {
  kNone,        // no old file, or the last file of the commit, which needs no way back
  kLinked,      // a hard link to the old file under the backup name
  kMovedAside,  // the old file renamed to the backup name (no hard links on this file system)
};

// One file being replaced.
struct Replacement {
  char target[kTargetCapacity] = {};
  char temp[kTempCapacity] = {};
  bool temp_live = false;  // the temporary file exists and is not in place
  bool existed = false;    // the target existed when the commit reached it
  Backup backup = Backup::kNone;
};

// The step of a commit that failed.
enum class CommitStep { kBackup, kPutInPlace };

// Creates the temporary file of `target` (at most 255 bytes) and opens it for writing. Fails as
// Env::CreateTemp does; `file` then has no temporary file.
int BeginReplacement(Env* env, const char* target, Replacement* file, int* handle);

// Puts the temporary files of `files` in place of their targets, in order, all or none. On
// failure gives the failure number and sets `*failed_at` (the index) and `*step`; the files
// before it have their old content back and the failed one's temporary file is still live.
int CommitReplacements(Env* env, Replacement* const* files, int count, int* failed_at,
                       CommitStep* step);

// Removes the temporary file of a replacement that was never put in place.
void DiscardReplacement(Env* env, Replacement* file);

}  // namespace karvo
