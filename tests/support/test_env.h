// TestEnv: an Env for tests that runs a whole program in-process.
//
// Files are real files (tests work in a temporary directory), reached through the POSIX env, but
// every file operation is logged and any one of them can be made to fail with a chosen failure
// number. The console is recorded, the speaker is recorded, the clock is fixed and nothing waits.
// Exit unwinds to RunInProcess by throwing RunEnded, so a run's end leaves the test running.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/env.h"

namespace karvo {

// Thrown by TestEnv::Exit and ExitBySignal; caught by RunInProcess.
struct RunEnded {
  int code;
};

// The kinds of file operation TestEnv counts and can fail.
enum class FileOp {
  kOpen,
  kCreate,
  kRead,
  kWrite,
  kSize,
  kSync,
  kClose,
  kRename,
  kLink,
  kRemove,
  kSyncDirectory,
  kListDirectory,  // opening a directory's list and each entry read from it
  kOpenLock,
  kLock,
  kMarkLock,
};
inline constexpr int kFileOpKinds = 15;
const char* FileOpName(FileOp op);

struct SoundEvent {
  enum Kind { kTone, kSilence, kPause } kind;
  int value;  // Hz for a tone, ms for a pause, 0 for a silence
  bool operator==(const SoundEvent&) const = default;
};

class TestEnv : public Env {
 public:
  TestEnv();
  ~TestEnv() override;
  TestEnv(const TestEnv&) = delete;
  TestEnv& operator=(const TestEnv&) = delete;

  // --- Set-up --------------------------------------------------------------------------------
  std::vector<std::string> arguments;  // after the program name
  bool terminal = true;                // the console is a terminal, so colours are written
  DateTime now = {2026, 3, 7, 13, 7, 0};
  // The user breaks the run while the Nth Sleep (from 1) is waiting; 0 never.
  int break_during_sleep = 0;
  // When set, console writes fail with this failure number.
  int console_failure = 0;
  // The environment variables the run sees. No others: the test process's own never leak in.
  std::map<std::string, std::string> variables;
  // When not empty, the current directory the run is told; else the real one.
  std::string current_directory;
  // DOS's files: a rename onto an existing file is refused and there are no links (so a commit
  // moves every old file aside first), and a run without record locks clears old leftovers.
  bool dos_files = false;

  // The file operation with this index (from 0, counting every operation of FileOp) fails with
  // `number`; with `from_then_on`, every later one fails as well.
  void FailOperation(int index, int number, bool from_then_on = false);
  // The Nth operation (from 1) of one kind fails with `number`.
  void FailNth(FileOp op, int n, int number, bool from_then_on = false);
  // The Nth operation of one kind and the `times` - 1 after it fail with `number`; later ones
  // succeed.
  void FailNthTimes(FileOp op, int n, int times, int number);
  // The file operation with this index fails once with `number`, beside the rules above.
  void FailAlso(int index, int number);
  // The Nth operation (from 1) of one kind ends the run before it is made, as a power cut would:
  // nothing after it runs, nothing is cleaned up, only the locks go; RunInProcess gives
  // kRunKilled.
  void KillAtNth(FileOp op, int n) {
    kill_op_ = op;
    kill_nth_ = n;
  }
  static constexpr int kRunKilled = -9;
  // The user breaks the run now (as SIGINT would between two operations).
  void RequestBreak() { break_ = true; }
  // A stop signal (SIGHUP, SIGTERM, SIGQUIT) comes now.
  void RequestStop(int signal) { stop_ = signal; }

  // --- What the run did ----------------------------------------------------------------------
  std::string console;              // every byte written to the console
  std::vector<SoundEvent> sounds;   // tones, silences and pauses in order
  std::vector<FileOp> operations;   // every file operation in order, failed ones included
  std::vector<std::string> writes;  // the bytes of every file write performed, in order
  struct OpenRecord {
    std::string path;
    bool for_writing;  // an append-open or a temporary file
  };
  std::vector<OpenRecord> opens;  // every open and create, with the path asked for
  int total_sleep_ms = 0;
  int exit_signal = 0;  // the signal the run ended by, through ExitBySignal; else 0
  // Whether the run holds the break and the stop signals back now (HoldSignals), and the file
  // operations it made while it held them, in order.
  bool signals_held = false;
  std::vector<FileOp> held_operations;
  // The steady clock: it moves only when the run sleeps, by the time slept, or by this many
  // milliseconds a sleep when it is not 0.
  int64_t clock_ms = 0;
  int clock_ms_per_sleep = 0;

  // --- Env -----------------------------------------------------------------------------------
  int ArgumentCount() override;
  const char* Argument(int index) override;
  Failure Open(const char* path, OpenMode mode, int* handle, FoundFile* found) override;
  Failure CreateTemp(char* target, size_t target_capacity, const FoundFile* known, char* temp_name,
                     size_t capacity, int* handle, bool* target_exists) override;
  Failure Read(int handle, void* buffer, size_t size, size_t* got) override;
  Failure Write(int handle, const void* bytes, size_t size) override;
  Failure Size(int handle, int64_t* size) override;
  Failure Sync(int handle) override;
  Failure Close(int handle) override;
  Failure Rename(const char* from, const char* to) override;
  Failure Link(const char* existing, const char* link_name) override;
  Failure Remove(const char* path) override;
  Failure SyncDirectory(const char* path) override;
  Failure OpenDirectory(const char* path, int* handle) override;
  Failure NextEntry(int handle, char* name, size_t capacity) override;
  void CloseDirectory(int handle) override;
  Failure OpenLock(char* path, size_t capacity, int* handle, FileIdentity* identity) override;
  Failure ResolveCase(char* path, size_t capacity, size_t fixed_length) override;
  Failure TryLock(int handle, const char* path, const FileIdentity& identity,
                  bool* marked) override;
  Failure MarkLock(int handle, bool marked) override;
  bool ConsoleIsTerminal() override;
  Failure ConsoleWrite(const char* bytes, size_t size) override;
  void SpeakerOn(int hz) override;
  void SpeakerOff() override;
  void Sleep(int ms) override;
  int64_t Milliseconds() override;
  DateTime Now() override;
  bool BreakRequested() override;
  int StopSignal() override;
  void HoldSignals(bool hold) override;
  [[noreturn]] void Exit(int code) override;
  [[noreturn]] void ExitBySignal(int signal) override;
  const char* Variable(const char* name) override;
  const char* DosDrive(char letter) override;
  Failure CurrentDirectory(char* out, size_t capacity) override;
  // The primitives, straight to the real env: the calls above them are recorded and failed.
  Failure OpenFile(const char* path, OpenMode mode, int* handle, FoundFile* found) override;
  Failure FindFile(char* path, size_t capacity, FoundFile* found) override;
  bool MayWrite(const FoundFile& file) override;
  uint64_t DrawBits() override;
  Failure CreateNew(const char* path, const FoundFile* like, int* handle) override;
  Failure ReadEntry(int handle, const char** name, FileKind* kind) override;
  Failure OpenLockFile(char* path, size_t capacity, int* handle, FileFacts* facts) override;
  Failure LockFile(int handle) override;
  // With its time stamp: the real file's last write, in local time.
  Failure NameFacts(const char* path, FileFacts* facts) override;
  bool RenameReplaces() override;
  bool ClearsOldLeftoversUnlocked() override;

 private:
  // Logs the operation and gives the failure number injected for it, or 0.
  Failure Injected(FileOp op);

  // One injected failure: at the operation `at` (an index, or the Nth of a kind), with
  // `number`; none while `number` is 0.
  struct FailRule {
    int at = 0;
    int number = 0;
    bool from_then_on = false;
    int last = 0;  // the last operation that fails, when more than `at` do
    bool Hits(int count) const {
      return number != 0 &&
             (count == at || (from_then_on && count > at) || (count > at && count <= last));
    }
  };

  Env* real_;
  FailRule fail_index_;
  FailRule fail_nth_;
  std::vector<FailRule> fail_also_;
  FileOp fail_op_ = FileOp::kOpen;
  FileOp kill_op_ = FileOp::kOpen;
  int kill_nth_ = 0;
  int op_counts_[kFileOpKinds] = {};
  int sleeps_ = 0;
  bool break_ = false;
  int stop_ = 0;
  // The lock files the run holds, let go at its end as at a process's end.
  std::vector<int> lock_handles_;
  void ReleaseLocks();
};

// Starts the run-time services on `env` and runs `program` (normally the driver's RunProgram)
// until it ends; gives the exit code, or 128 + the signal for a run ended by a signal.
int RunInProcess(TestEnv& env, const std::function<void()>& program);

}  // namespace karvo
