// PosixEnv: the Env of a real run, on Linux and other POSIX systems (what is Linux's own, the
// speaker and the directory reads with getdents64, has a portable form or none elsewhere).
#pragma once

#include <sys/stat.h>

#include <cstdint>

#include "platform/env.h"
#include "platform/posix/directory_reader.h"
#include "platform/posix/name_cache.h"

namespace karvo {

class PosixEnv final : public Env {
 public:
  // `argv[1..argc-1]` are the arguments. With `owns_process`, the env is the process's own run:
  // SIGINT becomes a user break (BreakRequested), SIGHUP, SIGTERM and SIGQUIT a stop
  // (StopSignal), SIGPIPE and SIGXFSZ are ignored, so a closed pipe or an over-large file is a
  // failed write, and the umask is cleared for the run, each new file getting its mode as it is
  // made. Without it (the tests' env) the process's signals and umask are left alone.
  PosixEnv(int argc, char** argv, bool owns_process = true);
  ~PosixEnv() override;
  PosixEnv(const PosixEnv&) = delete;
  PosixEnv& operator=(const PosixEnv&) = delete;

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

 private:
  enum class Speaker { kUnknown, kNone, kInputDevice, kConsole };
  static constexpr int kRememberedSizes = 64;
  static constexpr int kDirectorySlots = 2;
  static constexpr int kSyncedDirectories = 2;

  void FindSpeaker();
  void SpeakerTone(int hz);
  // Names in any case. The name to try first for `path`: the one a directory already read holds
  // for it (in `actual`), else `path` itself; `*listed` tells that its directory has been read,
  // so that a miss is final.
  const char* NameToTry(const char* path, char* actual, size_t capacity, bool* listed);
  // After `path` was missing as tried: the name that stands for it in another case, read from its
  // directory unless `listed`. Leaves errno as it was.
  bool NameInAnotherCase(const char* path, bool listed, char* other, size_t capacity);
  // Opens with `flags` the file that the symbolic link `link_path` names, following each link on
  // the way only when trusted; a descriptor, or -1 with errno set (ENOENT for a link not trusted).
  int OpenThroughLink(const char* link_path, int flags);
  // Makes the missing lock file `path`; its descriptor, or -1 with errno set.
  int CreateLockFile(const char* path);
  // The effective user and group, asked for once, when a file is first replaced.
  void LearnUserAndGroup();
  // Whether the permission bits of `st` keep this process from writing the file.
  bool WriteProtected(const struct stat& st);
  // The size of a file as its open found it, for Size.
  void RememberSize(int fd, int64_t size);

  int argc_;
  char** argv_;
  unsigned umask_;  // the process's umask
  long euid_ = -1;
  long egid_ = -1;
  Speaker speaker_ = Speaker::kUnknown;
  int speaker_fd_ = -1;
  int64_t sizes_[kRememberedSizes] = {};
  bool size_known_[kRememberedSizes] = {};
  DirectoryReader directories_[kDirectorySlots];  // the lists of OpenDirectory, fd -1 when free
  int synced_[kSyncedDirectories] = {};           // directories synced, still open
  int synced_count_ = 0;
  // The directories read for names in another case.
  NameCache names_ = {};
};

}  // namespace karvo
