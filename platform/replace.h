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

// How old a leftover must be to be a dead run's for certain, where no lock tells (a run that
// found no record locks, on DOS inside DOSBox): a run lives for seconds, and its longest waits are
// the held-file wait of a commit's step (10 s) and a rollback's (120 s); well past those, and past
// the clocks of two nodes disagreeing by a few minutes.
inline constexpr int64_t kDeadLeftoverSeconds = 10 * 60;

// What a clearing may touch and do.
struct LeftoverRule {
  // Only leftovers last written kDeadLeftoverSeconds or more before `now` (a time stamp in the
  // future, or none, is a live run's): for a run that holds no lock of the directory.
  bool old_only = false;
  DateTime now;
  // A commit that moved an old file aside and never put it back or in place (HalfDoneCommit) is
  // undone: every backup is put back, the new file in its place removed first. Only where the
  // commit moves every old file aside before it puts any new one in place (Env::RenameReplaces
  // false), so that a file with a backup of that commit is its new one.
  bool undo_commit = false;
};

// Clears away what replacements of the files named `names` left in `directory` ("" the
// current one, else ending in "/") when their run was killed outright: a backup whose file is
// missing (a commit killed while the old file was moved aside) is put back in its place, and
// under `rule.undo_commit` every other backup too; every other temporary file and backup of
// those names (the names in any letter case, the rest exactly as LeftoverName makes it) is
// removed. Only regular files are touched, and under `rule.old_only` only old ones. Only for a
// run that holds the directory's lock, or under `rule.old_only`: another run's live temporary
// files look the same. Best effort: what cannot be removed stays for the next run; false then, or
// when the directory could not be read through. At most kMostWrittenFiles names are looked at.
bool RemoveLeftovers(Env* env, const char* directory, const char* const* names, int count,
                     const LeftoverRule& rule = LeftoverRule());

// Whether `directory` holds a backup of one of `names` (one that `rule` lets be touched) whose
// file is missing: a commit moved it aside and was killed before it was done. `*any_leftover`
// tells whether there is anything for RemoveLeftovers to look at there (any temporary file or
// backup of those names, or a directory that could not be read through).
bool HalfDoneCommit(Env* env, const char* directory, const char* const* names, int count,
                    const LeftoverRule& rule, bool* any_leftover);

}  // namespace karvo
