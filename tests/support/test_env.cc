/*
 * Stands in for the operating system during a test run: file calls go on to a real environment,
 * while console, speaker, clock, arguments and variables are plain fields that a test sets or
 * reads. Most file calls first pass through Injected, which logs and counts them and may return a
 * planned failure or end the run as if killed. Failure plans and fields are therefore set before
 * the run starts. RunInProcess hands the environment to the runtime and runs the program; the
 * exits throw RunEnded, which it turns back into an exit code.
 */
#include "tests/support/test_env.h"

#include "platform/dos_path.h"
#include "platform/runtime.h"
#ifdef _WIN32
#include "platform/windows/windows_env.h"
#else
#include "platform/posix/posix_env.h"
#endif

#include <sys/stat.h>

#include <cstring>
#include <ctime>

namespace karvo {

// The switch has no default, so compilers that check enum switches can warn when a new FileOp
// lacks a name here. "?" is left for values outside the enum.
const char* FileOpName(FileOp op) {
  switch (op) {
    case FileOp::kOpen:
      return "open";
    case FileOp::kCreate:
      return "create";
    case FileOp::kRead:
      return "read";
    case FileOp::kWrite:
      return "write";
    case FileOp::kSize:
      return "size";
    case FileOp::kSync:
      return "sync";
    case FileOp::kClose:
      return "close";
    case FileOp::kRename:
      return "rename";
    case FileOp::kLink:
      return "link";
    case FileOp::kRemove:
      return "remove";
    case FileOp::kSyncDirectory:
      return "sync directory";
    case FileOp::kListDirectory:
      return "list directory";
    case FileOp::kOpenLock:
      return "open lock";
    case FileOp::kLock:
      return "lock";
    case FileOp::kMarkLock:
      return "mark lock";
  }
  return "?";
}

// The real files without the real process: no signal handlers of a run in the test binary.
#ifdef _WIN32
TestEnv::TestEnv() : real_(new WindowsEnv(false)) {}
#else
TestEnv::TestEnv() : real_(new PosixEnv(0, nullptr, false)) {}
#endif

TestEnv::~TestEnv() {
  delete real_;
}

// The index counts operations of every kind from 0, in the order Injected logs them. A second call
// replaces the first rule.
void TestEnv::FailOperation(int index, int number, bool from_then_on) {
  fail_index_ = FailRule{index, number, from_then_on};
}

// Here n counts operations of this kind alone, from 1. FailNthTimes uses the same two fields, so
// whichever is called last holds.
void TestEnv::FailNth(FileOp op, int n, int number, bool from_then_on) {
  fail_op_ = op;
  fail_nth_ = FailRule{n, number, from_then_on};
}

void TestEnv::FailNthTimes(FileOp op, int n, int times, int number) {
  fail_op_ = op;
  // The last field is the final count that fails: n = 2 and times = 3 give 4, so the 2nd, 3rd and
  // 4th fail.
  fail_nth_ = FailRule{n, number, false, n + times - 1};
}

void TestEnv::FailAlso(int index, int number) {
  // These rules add up instead of replacing each other, which lets a test fail several separate
  // operations in one run.
  fail_also_.push_back(FailRule{index, number, false});
}

// Logs the operation before deciding its fate, so failed ones are counted as well and later
// indexes do not shift. The caller must skip the real call when this returns a failure, except
// where it has to release something.
Failure TestEnv::Injected(FileOp op) {
  int index = static_cast<int>(operations.size());
  operations.push_back(op);
  if (signals_held) held_operations.push_back(op);
  int count = ++op_counts_[static_cast<int>(op)];
  if (op == kill_op_ && count == kill_nth_) {
    // A killed process loses its locks with its descriptors. The test binary lives on, so they are
    // closed by hand before the throw.
    ReleaseLocks();
    throw RunEnded{kRunKilled};
  }
  // The first matching rule decides: the index rule, then the rule for this kind, then the added
  // ones.
  if (fail_index_.Hits(index)) return static_cast<Failure>(fail_index_.number);
  if (op == fail_op_ && fail_nth_.Hits(count)) return static_cast<Failure>(fail_nth_.number);
  for (const FailRule& rule : fail_also_)
    if (rule.Hits(index)) return static_cast<Failure>(rule.number);
  return kNoFailure;
}

int TestEnv::ArgumentCount() {
  return static_cast<int>(arguments.size());
}

const char* TestEnv::Argument(int index) {
  // Arguments are numbered from 1, so 0 is out of range too and gives "" rather than a null
  // pointer.
  if (index < 1 || index > ArgumentCount()) return "";
  return arguments[static_cast<size_t>(index - 1)].c_str();
}

Failure TestEnv::Open(const char* path, OpenMode mode, int* handle, FoundFile* found) {
  Failure failure = Injected(FileOp::kOpen);
  opens.push_back({path, mode == OpenMode::kAppend});
  return failure != 0 ? failure : real_->Open(path, mode, handle, found);
}

Failure TestEnv::CreateTemp(char* target, size_t target_capacity, const FoundFile* known,
                            char* temp_name, size_t capacity, int* handle, bool* target_exists) {
  Failure failure = Injected(FileOp::kCreate);
  // Creating counts as opening for writing, hence true, where Open passes whether the mode is
  // kAppend.
  opens.push_back({target, true});
  *target_exists = false;
  return failure != 0 ? failure
                      : real_->CreateTemp(target, target_capacity, known, temp_name, capacity,
                                          handle, target_exists);
}

Failure TestEnv::ResolveCase(char* path, size_t capacity, size_t fixed_length) {
  return real_->ResolveCase(path, capacity, fixed_length);
}

Failure TestEnv::Read(int handle, void* buffer, size_t size, size_t* got) {
  // When a failure is injected, the count is set to 0 so that the caller finds no stale value in
  // it.
  Failure failure = Injected(FileOp::kRead);
  if (failure != 0) {
    *got = 0;
    return failure;
  }
  return real_->Read(handle, buffer, size, got);
}

Failure TestEnv::Write(int handle, const void* bytes, size_t size) {
  Failure failure = Injected(FileOp::kWrite);
  // Holds the bytes of each write that the plan lets through, noted before the real write is
  // tried.
  if (failure == 0) writes.emplace_back(static_cast<const char*>(bytes), size);
  return failure != 0 ? failure : real_->Write(handle, bytes, size);
}

Failure TestEnv::Size(int handle, int64_t* size) {
  Failure failure = Injected(FileOp::kSize);
  return failure != 0 ? failure : real_->Size(handle, size);
}

Failure TestEnv::Sync(int handle) {
  Failure failure = Injected(FileOp::kSync);
  return failure != 0 ? failure : real_->Sync(handle);
}

Failure TestEnv::Close(int handle) {
  // Comes first, because the descriptor is closed below in any case and its number may be reused;
  // ReleaseLocks would otherwise close a stranger's file.
  std::erase(lock_handles_, handle);
  Failure failure = Injected(FileOp::kClose);
  // A failed close still releases the descriptor, as on Linux; the test process keeps no leak.
  Failure real = real_->Close(handle);
  return failure != 0 ? failure : real;
}

Failure TestEnv::Rename(const char* from, const char* to) {
  Failure failure = Injected(FileOp::kRename);
  if (failure != 0) return failure;
  // DOS renames onto no existing file.
  struct stat there;
  if (dos_files && stat(to, &there) == 0) return kAccessDenied;
  return real_->Rename(from, to);
}

Failure TestEnv::Link(const char* existing, const char* link_name) {
  Failure failure = Injected(FileOp::kLink);
  if (failure != 0) return failure;
  // The refusal comes after the counting, so an index means the same operation with or without
  // dos_files up to this point.
  return dos_files ? kAccessDenied : real_->Link(existing, link_name);
}

Failure TestEnv::Remove(const char* path) {
  Failure failure = Injected(FileOp::kRemove);
  return failure != 0 ? failure : real_->Remove(path);
}

Failure TestEnv::SyncDirectory(const char* path) {
  Failure failure = Injected(FileOp::kSyncDirectory);
  return failure != 0 ? failure : real_->SyncDirectory(path);
}

Failure TestEnv::OpenDirectory(const char* path, int* handle) {
  // Opening a directory and reading its entries share one kind: in the first listing of a run,
  // count 1 is this call and count 2 the first NextEntry.
  Failure failure = Injected(FileOp::kListDirectory);
  return failure != 0 ? failure : real_->OpenDirectory(path, handle);
}

Failure TestEnv::NextEntry(int handle, char* name, size_t capacity) {
  name[0] = '\0';
  Failure failure = Injected(FileOp::kListDirectory);
  return failure != 0 ? failure : real_->NextEntry(handle, name, capacity);
}

void TestEnv::CloseDirectory(int handle) {
  real_->CloseDirectory(handle);
}

Failure TestEnv::OpenLock(char* path, size_t capacity, int* handle, FileIdentity* identity) {
  Failure failure = Injected(FileOp::kOpenLock);
  if (failure != 0) return failure;
  failure = real_->OpenLock(path, capacity, handle, identity);
  // Only locks really opened are kept, for ReleaseLocks to close when the run ends.
  if (failure == 0) lock_handles_.push_back(*handle);
  return failure;
}

Failure TestEnv::MarkLock(int handle, bool marked) {
  Failure failure = Injected(FileOp::kMarkLock);
  return failure != 0 ? failure : real_->MarkLock(handle, marked);
}

void TestEnv::ReleaseLocks() {
  // Goes to real_ directly: this class's own Close would count an operation, might inject a
  // failure and would erase from the list being walked.
  for (int handle : lock_handles_) real_->Close(handle);
  lock_handles_.clear();
}

Failure TestEnv::TryLock(int handle, const char* path, const FileIdentity& identity, bool* marked) {
  *marked = false;
  Failure failure = Injected(FileOp::kLock);
  return failure != 0 ? failure : real_->TryLock(handle, path, identity, marked);
}

bool TestEnv::ConsoleIsTerminal() {
  return terminal;
}

Failure TestEnv::ConsoleWrite(const char* bytes, size_t size) {
  if (console_failure != 0) return static_cast<Failure>(console_failure);
  console.append(bytes, size);
  return kNoFailure;
}

void TestEnv::SpeakerOn(int hz) {
  sounds.push_back({SoundEvent::kTone, hz});
}

void TestEnv::SpeakerOff() {
  sounds.push_back({SoundEvent::kSilence, 0});
}

// Returns at once and only moves the clock. With clock_ms_per_sleep at 1000, Sleep(50) adds 50 to
// total_sleep_ms but 1000 to clock_ms, so a test can reach a time limit in few sleeps.
void TestEnv::Sleep(int ms) {
  sounds.push_back({SoundEvent::kPause, ms});
  total_sleep_ms += ms;
  clock_ms += clock_ms_per_sleep != 0 ? clock_ms_per_sleep : ms;
  if (++sleeps_ == break_during_sleep) break_ = true;
}

int64_t TestEnv::Milliseconds() {
  return clock_ms;
}

DateTime TestEnv::Now() {
  return now;
}

bool TestEnv::BreakRequested() {
  return break_;
}

int TestEnv::StopSignal() {
  return stop_;
}

void TestEnv::HoldSignals(bool hold) {
  signals_held = hold;
}

void TestEnv::ExitBySignal(int signal) {
  ReleaseLocks();
  exit_signal = signal;
  // 128 plus the signal number is the shell's code for such a death, 143 for SIGTERM (15).
  throw RunEnded{128 + signal};
}

// Throws instead of ending the process, so it does not return to its caller, but destructors on
// the program's stack do run, unlike in a real exit.
void TestEnv::Exit(int code) {
  ReleaseLocks();
  throw RunEnded{code};
}

const char* TestEnv::Variable(const char* name) {
  auto variable = variables.find(name);
  // An unset variable gives null, one set to nothing gives "". The pointer is into the map, so it
  // holds only while that entry is unchanged.
  return variable == variables.end() ? nullptr : variable->second.c_str();
}

// The drives from the variables the test sets, as on a POSIX system.
const char* TestEnv::DosDrive(char letter) {
  char name[kDriveVariableSize];
  // The letter must be upper case: 'C' gives drive number 2.
  DriveVariableName(letter - 'A', name);
  return Variable(name);
}

Failure TestEnv::CurrentDirectory(char* out, size_t capacity) {
  if (current_directory.empty()) return real_->CurrentDirectory(out, capacity);
  // An equal size is refused too, since the terminating zero needs a byte: a capacity of 4 takes
  // three characters.
  if (current_directory.size() >= capacity) return kPathNotFound;
  std::memcpy(out, current_directory.c_str(), current_directory.size() + 1);
  return kNoFailure;
}

// Passed on without Injected, so calls of this kind do not move the indexes and counts that
// failure plans rely on.
Failure TestEnv::OpenFile(const char* path, OpenMode mode, int* handle, FoundFile* found) {
  return real_->OpenFile(path, mode, handle, found);
}

Failure TestEnv::FindFile(char* path, size_t capacity, FoundFile* found) {
  return real_->FindFile(path, capacity, found);
}

bool TestEnv::MayWrite(const FoundFile& file) {
  return real_->MayWrite(file);
}

uint64_t TestEnv::DrawBits() {
  return real_->DrawBits();
}

Failure TestEnv::CreateNew(const char* path, const FoundFile* like, int* handle) {
  return real_->CreateNew(path, like, handle);
}

Failure TestEnv::ReadEntry(int handle, const char** name, FileKind* kind) {
  return real_->ReadEntry(handle, name, kind);
}

Failure TestEnv::OpenLockFile(char* path, size_t capacity, int* handle, FileFacts* facts) {
  return real_->OpenLockFile(path, capacity, handle, facts);
}

Failure TestEnv::LockFile(int handle) {
  return real_->LockFile(handle);
}

Failure TestEnv::NameFacts(const char* path, FileFacts* facts) {
  const Failure failure = real_->NameFacts(path, facts);
  // The last write in local time, as DOS gives it.
  struct stat status;
  if (failure == kNoFailure && stat(path, &status) == 0) {
    const time_t written = status.st_mtime;
    // localtime hands out a shared buffer, so its fields are copied at once. Years count from 1900
    // and months from 0: 99 and 11 become 1999 and 12.
    const std::tm* local = std::localtime(&written);
    if (local != nullptr)
      facts->written = {local->tm_year + 1900, local->tm_mon + 1, local->tm_mday,
                        local->tm_hour,        local->tm_min,     local->tm_sec};
  }
  return failure;
}

bool TestEnv::RenameReplaces() {
  // Must agree with Rename, which refuses an existing target under the same flag.
  return !dos_files;
}

bool TestEnv::ClearsOldLeftoversUnlocked() {
  return dos_files;
}

// Returns the exit code, or -1 when the program returns without ending the run. Only RunEnded is
// caught; other exceptions go on to the test. The env must outlive the run, as the runtime is
// given its address.
int RunInProcess(TestEnv& env, const std::function<void()>& program) {
  StartRun(&env);
  try {
    program();
  } catch (const RunEnded& ended) {
    return ended.code;
  }
  return -1;
}

}  // namespace karvo
