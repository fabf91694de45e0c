// Env: everything the run needs of the operating system, behind one narrow interface.
//
// PosixEnv (posix_env.h) is the real implementation; TestEnv (test_env.h) records the console and
// the speaker, fixes the clock, never waits, and fails chosen file operations. Nothing outside
// platform/ talks to the operating system; the run-time services (runtime.h) are built on this.
//
// Every file call returns a failure number in the DOS style (Failure below): 0 on success. A
// POSIX error is translated into one of them in exactly one place, PosixEnv.
#pragma once

#include <cstddef>
#include <cstdint>

namespace karvo {

// Failure numbers, also the exit codes of failed file operations.
enum Failure : int {
  kNoFailure = 0,
  kFileNotFound = 2,
  kPathNotFound = 3,  // also a name too long
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,      // also read-only media, and a directory where a file is named
  kDiskReadError = 100,   // also a short record
  kDiskWriteError = 101,  // also disk full
  kFileNotOpen = 103,
};

struct DateTime {
  int year = 0;
  int month = 0;  // 1-12
  int day = 0;    // 1-31
  int hour = 0;   // 0-23
  int minute = 0;
  int second = 0;
};

enum class OpenMode {
  kRead,    // an existing file, read-only
  kAppend,  // an existing file, write-only, at its end
};

class Env {
 public:
  virtual ~Env() = default;

  // The arguments after the program name, from 1.
  virtual int ArgumentCount() = 0;
  virtual const char* Argument(int index) = 0;

  // Files. A handle is a small number chosen by the env. A directory is never opened as a file:
  // that open fails with kAccessDenied.
  virtual int Open(const char* path, OpenMode mode, int* handle) = 0;
  // Creates a new, empty file with a unique name in the directory of `target`, opened for
  // writing, and stores its name in `temp_name` (room for `capacity` bytes with the NUL). The
  // file gets the permission bits of `target` when that exists, else those of a new file. Fails
  // with kAccessDenied when `target` is a directory, since it could never be replaced then.
  virtual int CreateTemp(const char* target, char* temp_name, size_t capacity, int* handle) = 0;
  // Reads up to `size` bytes; `*got` is 0 at the end of the file.
  virtual int Read(int handle, void* buffer, size_t size, size_t* got) = 0;
  // Writes all `size` bytes or fails.
  virtual int Write(int handle, const void* bytes, size_t size) = 0;
  virtual int Size(int handle, int64_t* size) = 0;
  // Forces written bytes to the disk.
  virtual int Sync(int handle) = 0;
  virtual int Close(int handle) = 0;
  // Replaces `to` by `from` in one step.
  virtual int Rename(const char* from, const char* to) = 0;
  // Gives the file `existing` the further name `link_name`.
  virtual int Link(const char* existing, const char* link_name) = 0;
  // Removes the name; kFileNotFound when there is none.
  virtual int Remove(const char* path) = 0;
  virtual bool Exists(const char* path) = 0;

  // The console: standard output, byte for byte.
  virtual bool ConsoleIsTerminal() = 0;
  virtual int ConsoleWrite(const char* bytes, size_t size) = 0;

  // The speaker: a tone sounds from SpeakerOn until SpeakerOff.
  virtual void SpeakerOn(int hz) = 0;
  virtual void SpeakerOff() = 0;
  // Waits `ms` milliseconds; returns early once a user break has been requested.
  virtual void Sleep(int ms) = 0;
  // Local time.
  virtual DateTime Now() = 0;
  // True once the user has asked to break the run (SIGINT).
  virtual bool BreakRequested() = 0;

  // Ends the process with `code`. TestEnv instead unwinds to the test that started the run.
  [[noreturn]] virtual void Exit(int code) = 0;

  // The process's surroundings, for boards whose paths are DOS paths (platform/dos_path.h).
  // The value of the environment variable `name`, or nullptr when it is not set.
  virtual const char* Variable(const char* name) = 0;
  // The absolute path of the current directory, in `out` (room for `capacity` bytes with the
  // NUL); kPathNotFound when it does not fit or is gone.
  virtual int CurrentDirectory(char* out, size_t capacity) = 0;
};

}  // namespace karvo
