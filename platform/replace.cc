#include "platform/replace.h"

#include <cstring>

namespace karvo {

namespace {

// The second name of a target's old file during a commit: the temporary name and "~".
void BackupName(const Replacement& file, char* name) {
  size_t length = std::strlen(file.temp);
  std::memcpy(name, file.temp, length);
  name[length] = '~';
  name[length + 1] = '\0';
}

// Gives the old file a second name, so that it can be put back should a later file of the
// commit fail. A file system without hard links gives kAccessDenied for the link; the old file
// is then renamed aside, which leaves a moment without the file but still all or none.
int BackUp(Env* env, Replacement* file) {
  char backup[kTempCapacity + 1];
  BackupName(*file, backup);
  int failure = env->Link(file->target, backup);
  if (failure == kNoFailure) {
    file->backup = Backup::kLinked;
    return kNoFailure;
  }
  if (failure != kAccessDenied) return failure;
  failure = env->Rename(file->target, backup);
  if (failure == kNoFailure) file->backup = Backup::kMovedAside;
  return failure;
}

// Every file but the last keeps a way back to its old content until all are in place.
int PutInPlace(Env* env, Replacement* const* files, int count, int* failed_at, CommitStep* step) {
  for (int i = 0; i < count; ++i) {
    Replacement* file = files[i];
    *failed_at = i;
    file->existed = env->Exists(file->target);
    file->backup = Backup::kNone;
    if (file->existed && i < count - 1) {
      *step = CommitStep::kBackup;
      int failure = BackUp(env, file);
      if (failure != kNoFailure) return failure;
    }
    *step = CommitStep::kPutInPlace;
    int failure = env->Rename(file->temp, file->target);
    if (failure != kNoFailure) return failure;
    file->temp_live = false;
  }
  return kNoFailure;
}

// Undoes a commit that failed at `failed_at`: the files before it get their old content back, a
// file that did not exist goes again, and the failed file's own backup is undone. The failure
// ends the run anyway, so these are best effort; a backup that cannot be put back stays, as the
// only copy of the old file.
void RollBack(Env* env, Replacement* const* files, int failed_at) {
  char backup[kTempCapacity + 1];
  for (int i = failed_at - 1; i >= 0; --i) {
    Replacement* file = files[i];
    if (file->backup != Backup::kNone) {
      BackupName(*file, backup);
      env->Rename(backup, file->target);
    } else if (!file->existed) {
      env->Remove(file->target);
    }
  }
  Replacement* failed = files[failed_at];
  if (failed->backup == Backup::kNone) return;
  BackupName(*failed, backup);
  if (failed->backup == Backup::kMovedAside)
    env->Rename(backup, failed->target);
  else
    env->Remove(backup);
}

// The new files are all in place; a backup that cannot be removed does not undo that.
void DropBackups(Env* env, Replacement* const* files, int count) {
  char backup[kTempCapacity + 1];
  for (int i = 0; i < count; ++i) {
    if (files[i]->backup == Backup::kNone) continue;
    BackupName(*files[i], backup);
    env->Remove(backup);
    files[i]->backup = Backup::kNone;
  }
}

}  // namespace

int BeginReplacement(Env* env, const char* target, Replacement* file, int* handle) {
  *file = Replacement();
  size_t length = std::strlen(target);
  if (length >= sizeof file->target) return kPathNotFound;
  std::memcpy(file->target, target, length + 1);
  int failure = env->CreateTemp(file->target, file->temp, sizeof file->temp, handle);
  if (failure != kNoFailure) return failure;
  file->temp_live = true;
  return kNoFailure;
}

int CommitReplacements(Env* env, Replacement* const* files, int count, int* failed_at,
                       CommitStep* step) {
  int failure = PutInPlace(env, files, count, failed_at, step);
  if (failure != kNoFailure) {
    RollBack(env, files, *failed_at);
    return failure;
  }
  DropBackups(env, files, count);
  return kNoFailure;
}

void DiscardReplacement(Env* env, Replacement* file) {
  if (file->temp_live) env->Remove(file->temp);
  file->temp_live = false;
}

}  // namespace karvo
