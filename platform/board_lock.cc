// The board lock: KARVO.LCK in each directory a run replaces files in.
#include <cstdint>
#include <cstring>

#include "platform/file_names.h"
#include "platform/replace.h"
#include "platform/run_state.h"
#include "platform/runtime.h"

namespace karvo {

using namespace run_state;  // `run`, the state of the run, and the helpers over it

namespace {

constexpr int kDefaultWaitSeconds = 30;
constexpr int kLongestWaitSeconds = 24 * 60 * 60;
// How long a run sleeps between two tries of a lock held elsewhere. A blocking lock call is not
// interrupted by signals on every file system (SMB shares, FUSE), so the run tries, sleeps as a
// pause of a tune does, with the break and the stop signals seen at once, and tries again. The
// sleeps grow from the first to the longest, so that a lock let go soon is taken soon, and many
// waiting runs on a busy board do not take the processor from the one that holds it; each run
// draws its own lengths up to the longest, so that runs that began to wait together do not all
// try at once and leave the lock unused between their tries.
constexpr int kFirstRetryMs = 1;
constexpr int kLongestRetryMs = 8;

// The next of a run's own sequence of numbers (a linear congruential generator).
uint32_t NextDraw(uint32_t draw) {
  return draw * 1664525u + 1013904223u;
}

// KARVO_LOCK_WAIT: whole seconds in digits only, 0 to give up at once; anything else is the
// default.
int LockWaitMs() {
  const char* setting = run.env->Variable("KARVO_LOCK_WAIT");
  if (setting == nullptr || *setting == '\0') return kDefaultWaitSeconds * 1000;
  long seconds = 0;
  for (const char* digit = setting; *digit != '\0'; ++digit) {
    if (*digit < '0' || *digit > '9') return kDefaultWaitSeconds * 1000;
    seconds = seconds * 10 + (*digit - '0');
    if (seconds > kLongestWaitSeconds) return kDefaultWaitSeconds * 1000;
  }
  return static_cast<int>(seconds) * 1000;
}

// Opens the lock file of the lock's directory; false when the directory cannot have one
// (read-only, write-protected, missing, or no regular file with one name and at most a mark's
// byte can be there), and the run then goes on without it. Any other failure ends the run.
bool OpenBoardLock(HeldLock* lock) {
  if (RunFilePath(lock->dir->prefix, kBoardLockName, lock->path) != kNoFailure) return false;
  int failure =
      Checked(run.env->OpenLock(lock->path, sizeof lock->path, &lock->handle, &lock->identity));
  if (failure == kNoFailure) return true;
  if (failure == kAccessDenied || failure == kFileNotFound || failure == kPathNotFound)
    return false;
  RunErrorMessage(failure, kSiteBoardLock, kOpOpen);
}

// Takes the lock of `lock`, trying until `deadline`. False when the run goes on without it: a
// file system without record locks (`*no_locks`), or a lock file replaced by one the run cannot
// use.
bool TakeBoardLock(HeldLock* lock, int64_t deadline, bool* no_locks) {
  *no_locks = false;
  int retry_ms = kFirstRetryMs;
  // Where the run's stack lies differs from run to run, and so does the clock.
  uint32_t draw = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&retry_ms) >> 4) ^
                  static_cast<uint32_t>(run.env->Milliseconds());
  for (;;) {
    int failure =
        Checked(run.env->TryLock(lock->handle, lock->path, lock->identity, &lock->was_marked));
    if (failure == kNoFailure) return true;
    if (failure == kNoLocks) {
      *no_locks = true;
      return false;
    }
    if (failure == kLockFileReplaced || failure == kLockHandleSpoiled) {
      // A replaced file's lock keeps nobody out, and a spoiled handle takes no lock: it is let go
      // with its file, and the file the name now names is locked after the sleep, within the same
      // wait, so that a name replaced (or a handle spoiled) again and again cannot hold the run
      // past its wait or past a break.
      lock->open = false;
      run.env->Close(lock->handle);
      lock->open = OpenBoardLock(lock);
      if (!lock->open) return false;
    } else if (failure != kLockViolation) {
      RunErrorMessage(failure, kSiteBoardLock, kOpLock);
    }
    if (run.env->Milliseconds() >= deadline)
      RunErrorMessage(kLockViolation, kSiteBoardLock, kOpLock);
    // From 1 ms to the retry's length.
    draw = NextDraw(draw);
    run.env->Sleep(1 + static_cast<int>((draw >> 16) % static_cast<uint32_t>(retry_ms)));
    ActOnBreak();
    retry_ms = retry_ms * 2 < kLongestRetryMs ? retry_ms * 2 : kLongestRetryMs;
  }
}

// The files whose leftovers a marked directory is cleared of: all that any run writes under a
// lock file, whatever role its board gives the directory. A run killed in its commit may have
// moved one of them aside, the only copy of it, in a directory that is this run's for other files.
constexpr const char* kWrittenFiles[kMostWrittenFiles] = {kLastCallerFileName, kPlainBulletinName,
                                                          kColourBulletinName};

// The names of kWrittenFiles in the lock's directory, in `names`, listed in `list`; gives their
// count. The files of a prefix that does not end in a separator begin with the prefix's last part
// ("dataKARVO.DAT"), as its lock file does: those are the files its lock keeps other runs from.
int WrittenNames(const HeldLock& lock, char (&names)[kMostWrittenFiles][HostDir::kCapacity],
                 const char* (&list)[kMostWrittenFiles]) {
  int count = 0;
  for (const char* file : kWrittenFiles) {
    const size_t lead = lock.dir->lead_length;
    if (lead + std::strlen(file) >= sizeof names[count]) continue;
    std::memcpy(names[count], lock.dir->lead, lead);
    std::strcpy(names[count] + lead, file);
    list[count] = names[count];
    ++count;
  }
  return count;
}

// Whether the lock's directory shows a commit killed half done (HalfDoneCommit).
bool HalfDone(const HeldLock& lock, const LeftoverRule& rule, bool* any_leftover) {
  char names[kMostWrittenFiles][HostDir::kCapacity];
  const char* name_list[kMostWrittenFiles];
  const int count = WrittenNames(lock, names, name_list);
  return HalfDoneCommit(run.env, lock.dir->directory, name_list, count, rule, any_leftover);
}

// Clears the leftovers of killed runs from the lock's directory, as `rule` allows.
void ClearLeftovers(const HeldLock& lock, const LeftoverRule& rule) {
  char names[kMostWrittenFiles][HostDir::kCapacity];
  const char* name_list[kMostWrittenFiles];
  const int count = WrittenNames(lock, names, name_list);
  // What could not be cleared keeps a locked directory marked for the next run.
  if (!RemoveLeftovers(run.env, lock.dir->directory, name_list, count, rule) && !rule.old_only)
    run.left_files = true;
}

// The lock of the same directory as `lock`, when one is held already.
HeldLock* SameDirectory(const HeldLock& lock) {
  for (int j = 0; j < run.lock_count; ++j)
    if (run.locks[j].identity == lock.identity) return &run.locks[j];
  return nullptr;
}

}  // namespace

Failure Env::OpenLock(char* path, size_t capacity, int* handle, FileIdentity* identity) {
  FileFacts facts;
  const Failure failure = OpenLockFile(path, capacity, handle, &facts);
  if (failure != kNoFailure) return failure;
  // The run writes its mark into the lock file, and must never write into another file through
  // it: a symbolic link, a file with another name, or one longer than a mark (some other file,
  // reached through a link that the file system does not show as one: a share whose server
  // follows symbolic links) is no lock file.
  if (facts.kind != FileKind::kRegular || facts.links > 1 || facts.size > kLockMarkSize) {
    Close(*handle);
    return kAccessDenied;
  }
  *identity = facts.identity;
  return kNoFailure;
}

Failure Env::TryLock(int handle, const char* path, const FileIdentity& identity, bool* marked) {
  *marked = false;
  Failure failure = LockFile(handle);
  if (failure != kNoFailure) return failure;
  // Another process may have put a new file in the name's place while this one waited: the lock
  // on the old file would then keep nobody out. The same look tells the mark: a lock file that is
  // not empty is marked.
  FileFacts named;
  failure = NameFacts(path, &named);
  if (failure == kFileNotFound || (failure == kNoFailure && named.identity != identity))
    return kLockFileReplaced;
  if (failure != kNoFailure) return failure;
  *marked = named.size > 0;
  return kNoFailure;
}

void LockDirectories(const BoardDirectory* directories, int count) {
  run.lock_count = 0;
  for (int i = 0; i < count && run.lock_count < kLockCount; ++i) {
    HeldLock& lock = run.locks[run.lock_count];
    lock = HeldLock();
    lock.dir = &HostDirOf(directories[i].prefix);
    if (!OpenBoardLock(&lock)) continue;
    lock.open = true;
    if (SameDirectory(lock) != nullptr) {
      // The same directory under another name: its lock is taken once. No lock is held yet, so
      // closing this second descriptor drops none.
      run.env->Close(lock.handle);
      continue;
    }
    ++run.lock_count;
  }
  // One order for every run, whatever its directories: the lock files' place on the disk.
  int order[kLockCount] = {0, 1};
  if (run.lock_count == 2 && run.locks[1].identity < run.locks[0].identity) {
    order[0] = 1;
    order[1] = 0;
  }
  const int64_t deadline = run.lock_count > 0 ? run.env->Milliseconds() + LockWaitMs() : 0;
  bool no_locks[kLockCount] = {};
  for (int k = 0; k < run.lock_count; ++k) {
    HeldLock& lock = run.locks[order[k]];
    lock.locked = TakeBoardLock(&lock, deadline, &no_locks[order[k]]);
  }
  // Which directories are cleared, and of what: a marked one that the run locked, of every
  // leftover; one where the system has no record locks at all, where the env asks for it, of
  // those too old to be a live run's.
  bool clear[kLockCount] = {};
  LeftoverRule rules[kLockCount];
  // In the given order, so that a run's work is the same whatever the order of its locks.
  for (int i = 0; i < run.lock_count; ++i) {
    HeldLock& lock = run.locks[i];
    if (!lock.locked) {
      if (no_locks[i] && run.env->ClearsOldLeftoversUnlocked()) {
        clear[i] = true;
        rules[i].old_only = true;
        rules[i].now = RunNow();
      }
      continue;
    }
    // The mark was looked at once the lock was taken, when no other run could change it. A
    // marked directory may hold what a run killed outright left there; it stays marked while
    // this run may leave files there itself, until it has removed or put in place all of them.
    lock.marked = lock.was_marked || Checked(run.env->MarkLock(lock.handle, true)) == kNoFailure;
    clear[i] = lock.was_marked;
  }
  // Where a commit moves every old file aside before it puts a new one in place, one killed
  // half done is undone in every directory of the run, KARVO.DAT's and the bulletins' alike, so
  // that the three files are all old.
  // The same look tells a directory with nothing to clear, which is then not read again.
  bool half_done = false;
  bool any_leftover[kLockCount];
  for (int i = 0; i < run.lock_count; ++i) {
    any_leftover[i] = true;
    if (clear[i] && !run.env->RenameReplaces() &&
        HalfDone(run.locks[i], rules[i], &any_leftover[i]))
      half_done = true;
  }
  for (int i = 0; i < run.lock_count; ++i) {
    rules[i].undo_commit = half_done;
    if (clear[i] && any_leftover[i]) ClearLeftovers(run.locks[i], rules[i]);
  }
}

void UnlockDirectories() {
  // The marks go once the run has put in place or removed every file it made there.
  if (!run.left_files) {
    for (int i = 0; i < run.lock_count; ++i) {
      HeldLock& lock = run.locks[i];
      if (lock.locked && lock.marked &&
          Checked(run.env->MarkLock(lock.handle, false)) == kNoFailure)
        lock.marked = false;
    }
  }
  // Closing a lock file's one descriptor lets its lock go.
  for (int i = 0; i < run.lock_count; ++i)
    if (run.locks[i].open) run.env->Close(run.locks[i].handle);
  run.lock_count = 0;
}

}  // namespace karvo
