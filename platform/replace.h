// Replacing files whole. The new content of a file goes to a temporary file beside it; the old
// file keeps its content until the commit, which puts a set of temporary files in place all or
// none: when one cannot be put in place, those before it get their old content back.
#pragma once

#include "platform/env.h"
#include "platform/file_names.h"

namespace karvo {

// A target's path with its NUL; its temporary and backup names are LeftoverName's
// (file_names.h).
inline constexpr int kTargetCapacity = 256;
inline constexpr int kTempCapacity = kTargetCapacity + 24;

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
  bool existed = false;    // the target existed when its temporary file was made
  Backup backup = Backup::kNone;
};

// The step of a commit that failed.
enum class CommitStep { kBackup, kPutInPlace, kSyncDirectory };

// Creates the temporary file of `target` (at most 255 bytes) and opens it for writing; `known` is
// what an earlier open of it found, or nullptr. Fails as Env::CreateTemp does; `file` then has no
// temporary file.
int BeginReplacement(Env* env, const char* target, const FoundFile* known, Replacement* file,
                     int* handle);

// Puts the temporary files of `files` in place of their targets, in order, all or none, and then
// forces each directory that got a new file to the disk, so that the new names survive a power
// cut. On failure gives the failure number and sets `*failed_at` (the index) and `*step`. When a
// file could not be put in place, the files before it have their old content back and the
// failed one's temporary file is still live; when a directory could not be synced, every new
// file is in place. `*left_behind` tells that a backup of an old file could not be removed or
// put back, and stays.
int CommitReplacements(Env* env, Replacement* const* files, int count, int* failed_at,
                       CommitStep* step, bool* left_behind);

// Removes the temporary file of a replacement that was never put in place; false when it stays.
bool DiscardReplacement(Env* env, Replacement* file);

// Clears away what replacements of the files named `names` left in `directory` ("" the
// current one, else ending in "/") when their run was killed outright: a backup whose file is
// missing (a commit killed while the old file was moved aside) is put back in its place; every
// other temporary file and backup of those names (the names in any letter case, the rest exactly
// as LeftoverName makes it) is removed. Only regular files are touched. Only for a run that holds
// the directory's lock: another run's live temporary files look the same. Best effort: what cannot
// be removed stays for the next run; false then, or when the directory could not be read through.
// At most kMostWrittenFiles names are looked at.
bool RemoveLeftovers(Env* env, const char* directory, const char* const* names, int count);

}  // namespace karvo
