// DosEnv: the Env of KARVO.EXE, a door run by a DOS board (inside DOSBox, vDos, NTVDM, dosemu2,
// or on DOS itself), over INT 21h's handle calls and the BIOS. It gives the run what PosixEnv
// gives it on Linux, so that the files a run writes are the same byte for byte. Where DOS
// differs:
//
// - The parameters are the command tail of the program segment prefix: one argument that
//   StartRun cuts as ever.
// - Paths: a DOS-form prefix names DOS's own drives ("/C:" is drive C in the run's paths, so
//   C:\SF\DATA\ stays C:\SF\DATA\); every '/' is handed to DOS as '\'. DOS finds names in any
//   case: no case is resolved. KARVO_DRIVE_X means nothing here.
// - Failures are DOS's own error numbers (dos_failure.h); a critical error (a drive not ready,
//   a write-protected disk) fails the call instead of asking "Abort, Retry, Fail?", and INT 21h
//   59h tells what it was.
// - DOS has no links and renames onto no existing file: Link fails with kAccessDenied, so that
//   the commit moves each old file aside (platform/replace.cc); files are committed with
//   INT 21h 68h.
// - The lock is INT 21h 5Ch where SHARE gives it; where DOS answers "invalid function" (DOSBox,
//   DOS without SHARE) there are no locks (kNoLocks) and the run goes on unlocked, clearing only
//   the leftovers too old to be a live run's, by their time stamps (NameFacts gives them).
// - Break: Ctrl-C and Ctrl-Break (INT 23h, INT 1Bh, and a Ctrl-C waiting in the BIOS keyboard
//   buffer) set the break. There are no stop signals.
// - The console: a redirected handle gets the bytes as they stand; the screen gets its colours
//   through the BIOS, which reads the run's colour sequences here.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/dos/dos_text.h"
#include "platform/env.h"

namespace karvo {

class DosEnv final : public Env {
 public:
  // Takes the command tail, the break and critical error vectors, and the console's state.
  DosEnv();
  DosEnv(const DosEnv&) = delete;
  DosEnv& operator=(const DosEnv&) = delete;

  int ArgumentCount() override;
  const char* Argument(int index) override;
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
  void CloseDirectory(int handle) override;
  Failure ResolveCase(char* path, size_t capacity, size_t fixed_length) override;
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
  Failure OpenFile(const char* path, OpenMode mode, int* handle, FoundFile* found) override;
  Failure FindFile(char* path, size_t capacity, FoundFile* found) override;
  bool MayWrite(const FoundFile& file) override;
  uint64_t DrawBits() override;
  Failure CreateNew(const char* path, const FoundFile* like, int* handle) override;
  Failure ReadEntry(int handle, const char** name, FileKind* kind) override;
  Failure OpenLockFile(char* path, size_t capacity, int* handle, FileFacts* facts) override;
  Failure LockFile(int handle) override;
  Failure NameFacts(const char* path, FileFacts* facts) override;
  bool RenameReplaces() override;
  bool ClearsOldLeftoversUnlocked() override;

 private:
  static constexpr int kDirectorySlots = 2;
  static constexpr int kLockedHandles = 2;
  static constexpr size_t kFindBlock = 43;  // the disk transfer area of a directory search

  void Restore();
  // The run-time's abort puts back what Restore puts back, for the one live env.
  static void RestoreAtAbort();
  static DosEnv* live_;
  // The facts of the file that the DOS path `dos_path` names, from a directory search (its
  // attributes, read-only among them, in `*attributes`).
  Failure SearchFacts(const char* dos_path, FileFacts* facts, uint16_t* attributes);
  void UseFindBlock(unsigned char* block);
  void ScreenWrite(const char* bytes, size_t size);
  void ScreenSequence(const char* parameters, size_t length);

  char tail_[dos::kTailMost + 1] = {};
  struct Directory {
    bool used = false;
    bool pending = false;  // the find block holds an entry not yet given out
    unsigned char find[kFindBlock] = {};
    char name[13] = {};  // the entry ReadEntry gave out last
  };
  Directory directories_[kDirectorySlots];
  int locked_[kLockedHandles] = {-1, -1};
  // The find block of a single search for one name (FindFile, NameFacts).
  unsigned char probe_[kFindBlock] = {};
  // The find block DOS was last given (INT 21h 1Ah); none at the start.
  unsigned char* find_block_ = nullptr;
  uint32_t draws_ = 0;
  uint32_t place_ = 2166136261u;  // the current directory's hash, from the first draw on
  bool held_ = false;
  // The BIOS's Ctrl-Break vector, put back at every way out (DOS puts back INT 23h and 24h).
  uint16_t old_break_offset_ = 0;
  uint16_t old_break_segment_ = 0;
  // The console: the screen or a redirected handle; on the screen the attribute in use, the
  // one found at the start, and a colour sequence being read.
  bool screen_ = false;
  uint8_t attribute_ = 0x07;
  uint8_t first_attribute_ = 0x07;
  char sequence_[16] = {};
  int sequence_length_ = -1;  // -1: no sequence; 0: ESC seen
  // The milliseconds: the BIOS tick count, kept past midnight.
  uint32_t last_tick_ = 0;
  uint64_t tick_base_ = 0;
  char variable_[128] = {};
  char drives_[26][4] = {};
};

}  // namespace karvo
