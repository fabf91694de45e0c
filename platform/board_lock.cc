// The board lock: KARVO.LCK in each directory a run replaces files in.
#include <cstdlib>
#include <cstring>

#include "platform/file_names.h"
#include "platform/replace.h"
#include "platform/run_state.h"
#include "platform/runtime.h"

namespace karvo {

using namespace run_state;

namespace {

constexpr int kDefaultWaitSeconds = 30;
constexpr int kLongestWaitSeconds = 24 * 60 * 60;

// The files whose leftovers a locked directory is cleared of.
constexpr const char* kReplacedNames[] = {kLastCallerFileName, kPlainBulletinName,
                                          kColourBulletinName};

// KARVO_LOCK_WAIT: whole seconds, 0 to give up at once; anything else is the default.
int LockWaitMs() {
  const char* setting = state.env->Variable("KARVO_LOCK_WAIT");
  if (setting == nullptr || *setting == '\0') return kDefaultWaitSeconds * 1000;
  char* end = nullptr;
  long seconds = std::strtol(setting, &end, 10);
  if (*end != '\0' || seconds < 0 || seconds > kLongestWaitSeconds)
    return kDefaultWaitSeconds * 1000;
  return static_cast<int>(seconds) * 1000;
}

// Opens the lock file of `directory`, whose path goes to `path` (kPathCapacity bytes); false when
// the directory cannot have one (read-only, write-protected, missing, or no regular file of that
// name can be there), and the run then goes on without it. Any other failure ends the run.
bool OpenBoardLock(const ShortText& directory, HeldLock* lock, char* path) {
  if (HostPath(directory, kBoardLockName, path) != kNoFailure) return false;
  int failure = Checked(state.env->OpenLock(path, &lock->handle, &lock->identity));
  if (failure == kNoFailure) return true;
  if (failure == kAccessDenied || failure == kFileNotFound || failure == kPathNotFound)
    return false;
  RunErrorMessage(failure, kSiteBoardLock, kOpOpen);
}

// Clears the leftovers of killed runs from the directory of the lock file `lock_path`. The
// files of a prefix that does not end in a separator begin with the prefix's last part, as
// its lock file does ("dataKARVO.LCK", "dataKARVO.DAT").
void ClearLeftovers(char* lock_path) {
  char* slash = std::strrchr(lock_path, '/');
  char* file_name = slash == nullptr ? lock_path : slash + 1;
  const size_t lead = std::strlen(file_name) - std::strlen(kBoardLockName);
  constexpr int kCount = static_cast<int>(sizeof kReplacedNames / sizeof kReplacedNames[0]);
  char names[kCount][kPathCapacity];
  const char* name_list[kCount];
  for (int n = 0; n < kCount; ++n) {
    std::memcpy(names[n], file_name, lead);
    std::strcpy(names[n] + lead, kReplacedNames[n]);
    name_list[n] = names[n];
  }
  file_name[0] = '\0';  // the directory, its last "/" kept ("" for the current one)
  RemoveLeftovers(state.env, lock_path, name_list, kCount);
}

}  // namespace

void LockDirectories(const ShortText* directories, int count) {
  char where[kLockCount][kPathCapacity];
  state.lock_count = 0;
  for (int i = 0; i < count && state.lock_count < kLockCount; ++i) {
    HeldLock& lock = state.locks[state.lock_count];
    lock = HeldLock();
    if (!OpenBoardLock(directories[i], &lock, where[state.lock_count])) continue;
    bool again = false;
    for (int j = 0; j < state.lock_count && !again; ++j)
      again = state.locks[j].identity == lock.identity;
    if (again) {
      // The same directory under another name: its lock is taken once.
      state.env->Close(lock.handle);
      continue;
    }
    ++state.lock_count;
  }
  // One order for every run, whatever its directories: the lock files' place on the disk.
  int order[kLockCount] = {0, 1};
  if (state.lock_count == 2 && state.locks[1].identity < state.locks[0].identity) {
    order[0] = 1;
    order[1] = 0;
  }
  const int wait_ms = state.lock_count > 0 ? LockWaitMs() : 0;
  for (int k = 0; k < state.lock_count; ++k) {
    HeldLock& lock = state.locks[order[k]];
    int failure = Checked(state.env->Lock(lock.handle, wait_ms));
    if (failure == kAccessDenied) continue;  // no locks on this file system
    if (failure != kNoFailure) RunErrorMessage(failure, kSiteBoardLock, kOpLock);
    lock.locked = true;
  }
  // In the given order, so that a run's work is the same whatever the order of its locks.
  for (int i = 0; i < state.lock_count; ++i) {
    HeldLock& lock = state.locks[i];
    if (!lock.locked) continue;
    // The mark is looked at only now that no other run can change it. A marked directory may
    // hold what a run killed outright left there; it stays marked while this run may leave
    // files there itself, until its commit is whole.
    bool was_marked = false;
    lock.marked = Checked(state.env->MarkLock(lock.handle, true, &was_marked)) == kNoFailure;
    if (was_marked) ClearLeftovers(where[i]);
  }
}

namespace run_state {

void ReleaseLocks() {
  for (int i = 0; i < state.lock_count; ++i) state.env->Close(state.locks[i].handle);
  state.lock_count = 0;
}

void ClearLockMarks() {
  for (int i = 0; i < state.lock_count; ++i) {
    HeldLock& lock = state.locks[i];
    bool was_marked = false;
    if (lock.locked && lock.marked &&
        Checked(state.env->MarkLock(lock.handle, false, &was_marked)) == kNoFailure)
      lock.marked = false;
  }
}

}  // namespace run_state

}  // namespace karvo
