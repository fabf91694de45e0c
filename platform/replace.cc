#include "platform/replace.h"

#include <cstring>

#include "platform/name_case.h"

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

// The length of the directory part of `path`, its last "/" included; 0 for the current one.
size_t DirectoryLength(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash == nullptr ? 0 : static_cast<size_t>(slash - path) + 1;
}

// Syncs each directory of the targets once, in order; gives the first failure.
int SyncDirectories(Env* env, Replacement* const* files, int count, int* failed_at) {
  for (int i = 0; i < count; ++i) {
    size_t length = DirectoryLength(files[i]->target);
    bool synced = false;
    for (int j = 0; j < i && !synced; ++j)
      synced = DirectoryLength(files[j]->target) == length &&
               std::memcmp(files[j]->target, files[i]->target, length) == 0;
    if (synced) continue;
    char directory[kTargetCapacity];
    std::memcpy(directory, files[i]->target, length);
    directory[length] = '\0';
    int failure = env->SyncDirectory(directory);
    if (failure != kNoFailure) {
      *failed_at = i;
      return failure;
    }
  }
  return kNoFailure;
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
  int failure = env->CreateTemp(file->target, sizeof file->target, file->temp, sizeof file->temp,
                                handle, &file->existed);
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
  // The backups go before the directories are synced, so that none survives a power cut either.
  DropBackups(env, files, count);
  failure = SyncDirectories(env, files, count, failed_at);
  if (failure != kNoFailure) *step = CommitStep::kSyncDirectory;
  return failure;
}

void DiscardReplacement(Env* env, Replacement* file) {
  if (file->temp_live) env->Remove(file->temp);
  file->temp_live = false;
}

namespace {

bool IsSuffixByte(char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
         (byte >= '0' && byte <= '9');
}

// The length of the file name `entry` is a temporary file or backup of (`names[*which]`, in any
// case), or 0; `*backup` tells which of the two it is.
size_t LeftoverOf(const char* entry, const char* const* names, int count, bool* backup,
                  int* which) {
  size_t length = std::strlen(entry);
  for (int n = 0; n < count; ++n) {
    size_t name_length = std::strlen(names[n]);
    if (length != name_length + 7 && length != name_length + 8) continue;
    bool same = SameNameIgnoringCase(entry, names[n], name_length);
    if (!same || entry[name_length] != '.') continue;
    for (size_t i = name_length + 1; i < name_length + 7 && same; ++i)
      same = IsSuffixByte(entry[i]);
    *backup = length == name_length + 8;
    *which = n;
    if (same && (!*backup || entry[length - 1] == '~')) return name_length;
  }
  return 0;
}

}  // namespace

void RemoveLeftovers(Env* env, const char* directory, const char* const* names, int count) {
  constexpr int kMostNames = 8;
  if (count > kMostNames) count = kMostNames;
  size_t directory_length = std::strlen(directory);
  char entry[kTempCapacity + 1];
  char path[kTempCapacity + kTargetCapacity];
  char target[kTempCapacity + kTargetCapacity];
  // First which of the files are there, in any case: a backup only stands in for a file that
  // is gone, or the board would have two of it.
  bool present[kMostNames] = {};
  int handle = -1;
  if (env->OpenDirectory(directory, &handle) != kNoFailure) return;
  while (env->NextEntry(handle, entry, sizeof entry) == kNoFailure && entry[0] != '\0') {
    for (int n = 0; n < count; ++n) {
      const size_t length = std::strlen(names[n]);
      present[n] = present[n] ||
                   (std::strlen(entry) == length && SameNameIgnoringCase(entry, names[n], length));
    }
  }
  env->CloseDirectory(handle);
  if (env->OpenDirectory(directory, &handle) != kNoFailure) return;
  while (env->NextEntry(handle, entry, sizeof entry) == kNoFailure && entry[0] != '\0') {
    bool backup = false;
    int which = -1;
    size_t base = LeftoverOf(entry, names, count, &backup, &which);
    if (base == 0 || directory_length + std::strlen(entry) >= sizeof path) continue;
    std::memcpy(path, directory, directory_length);
    std::strcpy(path + directory_length, entry);
    if (backup && !present[which]) {
      // The old file of a killed commit, moved aside: it is the file.
      std::memcpy(target, path, directory_length + base);
      target[directory_length + base] = '\0';
      if (env->Rename(path, target) == kNoFailure) {
        present[which] = true;
        continue;
      }
    }
    env->Remove(path);
  }
  env->CloseDirectory(handle);
}

}  // namespace karvo
