#include "platform/replace.h"

#include <cstring>

#include "platform/file_names.h"
#include "platform/name_case.h"

namespace karvo {

namespace {

// How often a backup is tried again when the old file was replaced under it by another run.
constexpr int kBackupTries = 3;

// How long a step of a commit waits for another process that holds its file open (a node
// showing a bulletin to its caller; on Windows, or on a share whose server replaces no open
// file), and how long it sleeps between two tries. Undoing a failed commit waits much longer: a
// file it cannot put back leaves the board with files of two runs, and the one that holds it is
// a reader that opened the new file a moment ago, which lets it go once it has shown it. The
// bound is only there so that a holder that never lets go does not hang the board's node.
constexpr int kHeldWaitMs = 10000;
constexpr int kRollBackWaitMs = 120000;
constexpr int kHeldRetryMs = 25;

// Calls `step` (a rename or a removal), trying again while another process holds its file open,
// until the hold ends, `wait_ms` have passed (the failure is then "denied", as the file system
// meant it) or a stop signal has come.
template <typename Step>
Failure WhenFree(Env* env, int wait_ms, Step step) {
  Failure failure = step();
  if (failure != kFileHeld) return failure;
  const int64_t deadline = env->Milliseconds() + wait_ms;
  while (failure == kFileHeld && env->StopSignal() == 0 && env->Milliseconds() < deadline) {
    env->Sleep(kHeldRetryMs);
    failure = step();
  }
  return failure == kFileHeld ? kAccessDenied : failure;
}

Failure RenameWhenFree(Env* env, const char* from, const char* to, int wait_ms = kHeldWaitMs) {
  return WhenFree(env, wait_ms, [&] { return env->Rename(from, to); });
}

// Whether nothing stands at `path` now.
bool Gone(Env* env, const char* path) {
  FileFacts facts;
  return env->NameFacts(path, &facts) == kFileNotFound;
}

// The second name of a target's old file during a commit: the backup name with the random part
// of its temporary name.
void BackupName(const Replacement& file, char* name) {
  const char* random = LeftoverRandomOf(file.temp);
  if (random == nullptr ||
      !LeftoverName(file.target, Leftover::kBackup, random, name, kTempCapacity))
    name[0] = '\0';
}

// Gives the old file a second name, so that it can be put back should a later file of the
// commit fail. A file system without hard links gives kAccessDenied for the link; the old file
// is then renamed aside, which leaves a moment without the file but still all or none.
//
// The old file can be gone: a run that works beside this one without the board lock (a file
// system without locks) may just have replaced it, and a link that meets the replaced file
// fails with "not found". The new one is then backed up instead; when there is none at all,
// there is nothing to keep and the commit goes on.
Failure BackUp(Env* env, Replacement* file) {
  char backup[kTempCapacity];
  BackupName(*file, backup);
  Failure failure = kFileNotFound;
  for (int attempt = 0; attempt < kBackupTries && failure == kFileNotFound; ++attempt) {
    failure = env->Link(file->target, backup);
    if (failure == kNoFailure) file->backup = Backup::kLinked;
    if (failure != kAccessDenied) continue;
    failure = RenameWhenFree(env, file->target, backup);
    if (failure == kNoFailure) file->backup = Backup::kMovedAside;
    // Some systems answer a rename whose file went away meanwhile with "denied" (DOSBox).
    if (failure == kAccessDenied && Gone(env, file->target)) failure = kFileNotFound;
  }
  return failure == kFileNotFound ? kNoFailure : failure;
}

// Puts the temporary file in place. Where a rename replaces no file (DOS), runs beside this one
// without the board lock may have put their own new files at the name since this one moved the
// old file aside: this run's file takes its place, as a rename over it would elsewhere, so that
// the last of the runs at once wins and none fails; the tries are bounded as a held file's wait
// is. DOSBox, whose directory searches lag behind another instance's changes, can refuse the
// rename for a file at the name that its search does not show yet, or answer "not found" while
// the temporary file stands: such a rename is tried again a few times, after a removal of what
// may stand at the name, or a short sleep.
Failure PutNewFile(Env* env, Replacement* file) {
  Failure failure = RenameWhenFree(env, file->temp, file->target);
  if (env->RenameReplaces()) return failure;
  const int64_t deadline = env->Milliseconds() + kHeldWaitMs;
  int lagging = 0;
  while ((failure == kAccessDenied || failure == kFileNotFound) && env->StopSignal() == 0 &&
         env->Milliseconds() < deadline) {
    if (failure == kAccessDenied) {
      FileFacts facts;
      const Failure at = env->NameFacts(file->target, &facts);
      // A directory or a device at the name is a refusal that lasts.
      if (at == kNoFailure && facts.kind != FileKind::kRegular) break;
      if (at != kNoFailure && (at != kFileNotFound || ++lagging > kBackupTries)) break;
      const Failure removed = WhenFree(env, kHeldWaitMs, [&] { return env->Remove(file->target); });
      if (removed != kNoFailure && removed != kFileNotFound) return removed;
    } else {
      if (++lagging > kBackupTries || Gone(env, file->temp)) break;
      env->Sleep(kHeldRetryMs);
    }
    failure = RenameWhenFree(env, file->temp, file->target);
  }
  return failure;
}

// Every file but the last keeps a way back to its old content until all are in place. Where a
// rename replaces no file (DOS), every old file is moved aside first, the last one too, and only
// then is each new one put in place: a commit killed at any step leaves either an old file moved
// aside and its name missing (RemoveLeftovers then undoes it all) or every new file in place.
int PutInPlace(Env* env, Replacement* const* files, int count, int* failed_at, CommitStep* step) {
  const bool replaces = env->RenameReplaces();
  for (int i = 0; i < count; ++i) files[i]->backup = Backup::kNone;
  for (int i = 0; i < count && !replaces; ++i) {
    *failed_at = i;
    *step = CommitStep::kBackup;
    if (!files[i]->existed) continue;
    int failure = BackUp(env, files[i]);
    if (failure != kNoFailure) return failure;
  }
  for (int i = 0; i < count; ++i) {
    Replacement* file = files[i];
    *failed_at = i;
    if (replaces && file->existed && i < count - 1) {
      *step = CommitStep::kBackup;
      int failure = BackUp(env, file);
      if (failure != kNoFailure) return failure;
    }
    *step = CommitStep::kPutInPlace;
    int failure = PutNewFile(env, file);
    if (failure != kNoFailure) return failure;
    file->temp_live = false;
  }
  return kNoFailure;
}

// Undoes a commit that failed: each file put in place gets its old content back, or goes again
// when it did not exist, and each old file moved aside but not yet replaced comes back. Where a
// rename replaces no file (DOS), the new file is removed before its old one is renamed back. The
// failure ends the run anyway, so these are best effort; a backup that cannot be put back stays,
// as the only copy of the old file. A file held open by another process (a reader that opened
// the new file in the meantime) is waited for far longer than a step of the commit waits, so
// that the board is not left with files of two runs. False when something of the commit stays
// behind.
bool RollBack(Env* env, Replacement* const* files, int count, int failed_at) {
  char backup[kTempCapacity];
  auto remove_target = [&](const Replacement& file) {
    const Failure removed =
        WhenFree(env, kRollBackWaitMs, [&] { return env->Remove(file.target); });
    return removed == kNoFailure || removed == kFileNotFound;
  };
  auto undo = [&](Replacement* file) {
    const bool put_in_place = !file->temp_live;
    if (file->backup == Backup::kNone)
      return !put_in_place || file->existed || remove_target(*file);
    BackupName(*file, backup);
    const Backup kept = file->backup;
    file->backup = Backup::kNone;
    if (kept == Backup::kLinked && !put_in_place) return env->Remove(backup) == kNoFailure;
    // The new file stays, and the old one under its backup name.
    if (put_in_place && !env->RenameReplaces() && !remove_target(*file)) return false;
    return RenameWhenFree(env, backup, file->target, kRollBackWaitMs) == kNoFailure;
  };
  bool whole = true;
  // The files before the failed one, the failed one, then those after it that were moved aside.
  for (int i = failed_at - 1; i >= 0; --i) whole = undo(files[i]) && whole;
  for (int i = failed_at; i < count; ++i) whole = undo(files[i]) && whole;
  return whole;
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

// The new files are all in place; a backup that cannot be removed does not undo that. False
// when one stays behind.
bool DropBackups(Env* env, Replacement* const* files, int count) {
  char backup[kTempCapacity];
  bool whole = true;
  for (int i = 0; i < count; ++i) {
    if (files[i]->backup == Backup::kNone) continue;
    BackupName(*files[i], backup);
    whole = env->Remove(backup) == kNoFailure && whole;
    files[i]->backup = Backup::kNone;
  }
  return whole;
}

}  // namespace

int BeginReplacement(Env* env, const char* target, const FoundFile* known, Replacement* file,
                     int* handle) {
  *file = Replacement();
  size_t length = std::strlen(target);
  if (length >= sizeof file->target) return kPathNotFound;
  std::memcpy(file->target, target, length + 1);
  int failure = env->CreateTemp(file->target, sizeof file->target, known, file->temp,
                                sizeof file->temp, handle, &file->existed);
  if (failure != kNoFailure) return failure;
  file->temp_live = true;
  return kNoFailure;
}

int CommitReplacements(Env* env, Replacement* const* files, int count, int* failed_at,
                       CommitStep* step, bool* left_behind) {
  *left_behind = false;
  int failure = PutInPlace(env, files, count, failed_at, step);
  if (failure != kNoFailure) {
    *left_behind = !RollBack(env, files, count, *failed_at);
    return failure;
  }
  // The backups go before the directories are synced, so that none survives a power cut either.
  *left_behind = !DropBackups(env, files, count);
  failure = SyncDirectories(env, files, count, failed_at);
  if (failure != kNoFailure) *step = CommitStep::kSyncDirectory;
  return failure;
}

bool DiscardReplacement(Env* env, Replacement* file) {
  bool removed = !file->temp_live || env->Remove(file->temp) == kNoFailure;
  file->temp_live = false;
  return removed;
}

namespace {

// How often a temporary name is drawn when the names drawn are taken.
constexpr int kTempAttempts = 100;

// Counts the names drawn, so that two draws of one run never give the same bits.
uint64_t temp_sequence = 0;

// Creates a new file named LeftoverName(target, temporary, six drawn at random), with the access
// of `like` (nullptr: its directory's). The name only needs to be new: the create is exclusive,
// and a name already taken is drawn again.
Failure CreateTemporary(Env* env, const char* target, const FoundFile* like, char* temp_name,
                        size_t capacity, int* handle) {
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    char random[kLeftoverRandomLength];
    LeftoverRandom(env->DrawBits() ^ ++temp_sequence, random);
    if (!LeftoverName(target, Leftover::kTemporary, random, temp_name, capacity)) {
      temp_name[0] = '\0';
      return kPathNotFound;
    }
    const Failure failure = env->CreateNew(temp_name, like, handle);
    if (failure == kFileExists) continue;
    if (failure != kNoFailure) temp_name[0] = '\0';
    return failure;
  }
  temp_name[0] = '\0';
  return kAccessDenied;
}

// Which of `names` the file name `entry` is a temporary file or backup of (in any case), or -1;
// `*base_length` and `*kind` tell which part of it is the file's name (0: it holds none) and what
// it is.
int LeftoverOf(const char* entry, const char* const* names, int count, size_t* base_length,
               Leftover* kind) {
  for (int n = 0; n < count; ++n)
    if (IsLeftoverOf(entry, names[n], kind, base_length)) return n;
  return -1;
}

}  // namespace

Failure Env::CreateTemp(char* target, size_t target_capacity, const FoundFile* known,
                        char* temp_name, size_t capacity, int* handle, bool* target_exists) {
  *target_exists = false;
  FoundFile found;
  if (known != nullptr) {
    if (std::strlen(known->path) >= target_capacity) return kPathNotFound;
    std::strcpy(target, known->path);
    found = *known;
  } else {
    const Failure failure = FindFile(target, target_capacity, &found);
    // Missing, or in a missing directory: the create says which.
    if (failure == kFileNotFound)
      return CreateTemporary(this, target, nullptr, temp_name, capacity, handle);
    if (failure != kNoFailure) return failure;
  }
  // A file that is no regular file, or one the process may not write, is not to be replaced,
  // although renaming over it would work.
  if (found.facts.kind != FileKind::kRegular || !MayWrite(found)) return kAccessDenied;
  *target_exists = true;
  return CreateTemporary(this, target, &found, temp_name, capacity, handle);
}

namespace {

// Days from 1970-01-01 to the civil date (any year of the Gregorian calendar).
int64_t DaysFromCivil(int year, int month, int day) {
  const int64_t y = month <= 2 ? year - 1 : year;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t year_of_era = y - era * 400;
  const int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

int64_t SecondsOf(const DateTime& time) {
  return DaysFromCivil(time.year, time.month, time.day) * 86400 + time.hour * 3600 +
         time.minute * 60 + time.second;
}

// Whether the leftover `path` may be touched under `rule`: always, unless only a dead run's are
// (`old_only`); then only when it was last written kDeadLeftoverSeconds or more before the rule's
// time. A time stamp in the future, or one that cannot be read, is a live run's.
bool MayTouch(Env* env, const char* path, const LeftoverRule& rule) {
  if (!rule.old_only) return true;
  FileFacts facts;
  if (env->NameFacts(path, &facts) != kNoFailure || facts.written.year == 0) return false;
  return SecondsOf(rule.now) - SecondsOf(facts.written) >= kDeadLeftoverSeconds;
}

// Which of `names` are in `directory`, in any case; false when it cannot be read through.
bool FilesPresent(Env* env, const char* directory, const char* const* names, int count,
                  bool* present) {
  char entry[kTempCapacity + 1];
  int handle = -1;
  if (env->OpenDirectory(directory, &handle) != kNoFailure) return false;
  int listed = kNoFailure;
  while ((listed = env->NextEntry(handle, entry, sizeof entry)) == kNoFailure && entry[0] != '\0') {
    for (int n = 0; n < count; ++n) {
      const size_t length = std::strlen(names[n]);
      present[n] = present[n] ||
                   (std::strlen(entry) == length && SameNameIgnoringCase(entry, names[n], length));
    }
  }
  env->CloseDirectory(handle);
  return listed == kNoFailure;
}

// Calls `visit(path, which, kind, base)` for every temporary file and backup of `names` in
// `directory` (`path` its path, `which` the index of its file's name, `base` the length of the
// file's name at the start of the entry, 0 in the DOS form); false when the directory cannot be
// read through.
template <typename Visit>
bool ForEachLeftover(Env* env, const char* directory, const char* const* names, int count,
                     Visit visit) {
  const size_t directory_length = std::strlen(directory);
  char entry[kTempCapacity + 1];
  char path[kTempCapacity + kTargetCapacity];
  int handle = -1;
  if (env->OpenDirectory(directory, &handle) != kNoFailure) return false;
  int listed = kNoFailure;
  while ((listed = env->NextEntry(handle, entry, sizeof entry)) == kNoFailure && entry[0] != '\0') {
    size_t base = 0;
    Leftover kind = Leftover::kTemporary;
    const int which = LeftoverOf(entry, names, count, &base, &kind);
    if (which < 0 || directory_length + std::strlen(entry) >= sizeof path) continue;
    std::memcpy(path, directory, directory_length);
    std::strcpy(path + directory_length, entry);
    visit(path, which, kind, base);
  }
  env->CloseDirectory(handle);
  return listed == kNoFailure;
}

}  // namespace

bool HalfDoneCommit(Env* env, const char* directory, const char* const* names, int count,
                    const LeftoverRule& rule, bool* any_leftover) {
  if (count > kMostWrittenFiles) count = kMostWrittenFiles;
  // The backups first: the files' own names are looked for only when there is one, so that a
  // directory without leftovers, as it nearly always is, is read through once.
  bool backup[kMostWrittenFiles] = {};
  bool any = false, any_backup = false;
  const bool listed = ForEachLeftover(
      env, directory, names, count, [&](const char* path, int which, Leftover kind, size_t) {
        any = true;
        if (kind == Leftover::kBackup && MayTouch(env, path, rule)) {
          backup[which] = true;
          any_backup = true;
        }
      });
  // A directory that could not be read through is left for the clearing to report.
  *any_leftover = any || !listed;
  if (!any_backup) return false;
  bool present[kMostWrittenFiles] = {};
  if (!FilesPresent(env, directory, names, count, present)) return false;
  for (int n = 0; n < count; ++n)
    if (backup[n] && !present[n]) return true;
  return false;
}

bool RemoveLeftovers(Env* env, const char* directory, const char* const* names, int count,
                     const LeftoverRule& rule) {
  if (count > kMostWrittenFiles) count = kMostWrittenFiles;
  const size_t directory_length = std::strlen(directory);
  char target[kTempCapacity + kTargetCapacity];
  // First which of the files are there, in any case: a backup only stands in for a file that
  // is gone, or the board would have two of it (unless a half-done commit is undone).
  bool present[kMostWrittenFiles] = {};
  if (!FilesPresent(env, directory, names, count, present)) return false;
  // The files given back their old content by this clearing: a second backup of one is stale.
  bool restored[kMostWrittenFiles] = {};
  bool cleared = true;
  const bool listed = ForEachLeftover(
      env, directory, names, count, [&](const char* path, int which, Leftover kind, size_t base) {
        if (!MayTouch(env, path, rule)) return;  // a live run's, or one that may be
        const bool take_back = !present[which] || (rule.undo_commit && !restored[which]);
        if (kind == Leftover::kBackup && take_back) {
          // The old file of a killed commit, moved aside: it is the file.
          std::memcpy(target, path, directory_length);
          if (base > 0) {
            std::memcpy(target + directory_length, path + directory_length, base);
            target[directory_length + base] = '\0';
          } else {
            std::strcpy(target + directory_length, names[which]);
          }
          // Undoing a half-done commit: the new file in its place goes first, where a rename
          // replaces no file.
          if (present[which] && !env->RenameReplaces()) {
            const Failure removed = env->Remove(target);
            if (removed != kNoFailure && removed != kFileNotFound) {
              cleared = false;
              return;
            }
          }
          if (RenameWhenFree(env, path, target) == kNoFailure) {
            present[which] = true;
            restored[which] = true;
          } else {
            cleared = false;  // the only copy of the old file stays, for the next run to put back
          }
          return;
        }
        cleared = env->Remove(path) == kNoFailure && cleared;
      });
  return cleared && listed;
}

}  // namespace karvo
