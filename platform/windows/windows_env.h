// WindowsEnv: the Env of a real run on Windows, for a board hosted there (DOSBox or vDos with an
// after-call batch file, the DOS subsystem of 32-bit Windows, a disk shared with a DOS machine).
// It gives the run what PosixEnv gives it on Linux, so that the files a run writes are the same
// byte for byte. Where Windows differs:
//
// - The parameters are the command line's own text after the program's name, quotes and all,
//   as a DOS program gets its command tail: one argument that StartRun cuts as ever.
// - Names are in the OEM code page, as the DOS board wrote them, turned into UTF-16 for the wide
//   calls, a long one as a "\\?\" path; a name Windows gives back is turned into the OEM code
//   page without a "best fit", a character it lacks passed over in a directory's entries and
//   kept as a mark in a drive variable and the current directory (windows_wide.h). The file
//   system finds names in any case itself.
// - Drives: DOS-form paths are translated as on Linux (platform/dos_path.h), over paths of the
//   form "/X:/DIR", which this env hands to Windows as "X:/DIR". A drive without its
//   KARVO_DRIVE_X variable is the Windows drive of the same letter ("/X:"); a variable's value is
//   made absolute in that form; the current directory is given in it too. So C:\BBS\DATA\ is
//   C:/BBS/DATA/ with no variable set, D:\BBS/SF/DATA/ with KARVO_DRIVE_C=D:\BBS, and a rooted
//   or a relative DOS path is on the drive that holds the current directory (see DriveDirectory).
// - A file that another process holds open cannot be replaced, nor one held without
//   FILE_SHARE_DELETE renamed or removed: Rename and Remove give kFileHeld for it, told apart
//   from a lasting "access denied" (HoldOf), and the shared code waits (replace.cc).
// - Break and stop: Ctrl-C and Ctrl-Break are the user's break; closing the console, logging off
//   and shutting down stop the run, which then ends with exit code 129 (close) or 143 (log-off,
//   shut-down): 128 and the number of the POSIX signal that means the same, SIGHUP and SIGTERM.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/dos_path.h"
#include "platform/env.h"

namespace karvo {

// The exit codes of a run stopped by the console's close (the caller hung up) and by a log-off or
// a shut-down: ExitBySignal exits with 128 and the signal's number.
inline constexpr int kStopByClose = 1;      // as SIGHUP
inline constexpr int kStopByShutdown = 15;  // as SIGTERM

class WindowsEnv final : public Env {
 public:
  // With `owns_process`, the env is the process's own run: it takes the command line, sets the
  // file APIs to the OEM code page, handles the console's control events, and writes to a console
  // window in code page 437 and colour, the window set so only while it writes. Without it (the
  // tests' env) the process is left as it is and the parameters are none.
  explicit WindowsEnv(bool owns_process = true);
  ~WindowsEnv() override;
  WindowsEnv(const WindowsEnv&) = delete;
  WindowsEnv& operator=(const WindowsEnv&) = delete;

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

  // The command tail of the command line `line`: what follows the program's name, which ends at
  // its closing quote when it begins with one, else at the first blank or tab. The blanks and
  // tabs after the name are left in: StartRun passes over them.
  static const char* CommandTail(const char* line);

  // The directory of a DOS drive as the run's paths give it, in `out` (room for `capacity`
  // bytes): `value` is the drive's KARVO_DRIVE_X setting, or nullptr when it is not set, which
  // makes the drive the Windows drive `letter` itself, "/X:". A setting is made absolute (a
  // rooted one on the current drive), its drive letter upper case and its directories as the
  // disk spells them, with '/' separators, and "/" put before its drive: D:\bbs is /D:/BBS. A
  // relative setting keeps its place ('\' made '/'), as on Linux, where it holds no current
  // directory. As cmd.exe's `set` gives settings: a pair of quotes around the whole value is
  // taken off, and a drive alone (E:) is its root (E:\), not its current directory. False when
  // it does not fit.
  static bool DriveDirectory(char letter, const char* value, char* out, size_t capacity);

  // What a file with `attributes` (and `reparse_tag`, when it is a reparse point) is: a symbolic
  // link or a junction is a link (kSymbolicLink) unless `links_followed` (the file was opened
  // through it); any other reparse point is an ordinary file.
  static FileKind KindOf(unsigned long attributes, unsigned long reparse_tag, bool links_followed);

  // What the console's control handler does with `event` (CTRL_C_EVENT ... CTRL_SHUTDOWN_EVENT);
  // for the tests, which call it as Windows would, on a thread of their own.
  static int HandleControl(unsigned long event);

 private:
  static constexpr int kHandleSlots = 16;
  static constexpr int kDirectorySlots = 2;
  static constexpr int kPathSize = 512;

  // Files: an Env handle is an index into `handles_`.
  Failure Adopt(void* native, int* handle);
  void* Native(int handle) const;
  void ToneFor(int ms);

  bool owns_process_;
  char* command_tail_ = nullptr;
  void* handles_[kHandleSlots] = {};
  struct Directory {
    void* find = nullptr;  // the FindFirstFile handle, or nullptr for a free slot
    bool pending = false;  // `entry` holds an entry not yet given out
    char entry[kPathSize] = {};
    unsigned long attributes = 0;
    unsigned long reparse_tag = 0;  // the entry's, when it is a reparse point
  };
  Directory directories_[kDirectorySlots];
  int tone_hz_ = 0;
  // Standard output is a console window (the process's own run only), and it reads ANSI
  // sequences: ConsoleWrite sets it up for each write.
  bool console_ = false;
  bool colour_ = false;
  // The drive directories DriveDirectory made, which DosDrive gives out.
  char drives_[26][kPathSize] = {};
  // The rename (`held_from_` to `held_to_`) or the removal (`held_from_`, `held_to_` empty) that
  // was last denied by a hold, not by a lasting refusal (HoldOf): denied again, it is the same
  // hold, and it is not looked at again (Held).
  char held_from_[kPathSize] = {};
  char held_to_[kPathSize] = {};
  // Whether `from` and `to` are the call last denied by a hold; RememberHeld makes them so, or
  // no call at all when they do not fit.
  bool Held(const char* from, const char* to) const;
  void RememberHeld(const char* from, const char* to);
};

}  // namespace karvo
