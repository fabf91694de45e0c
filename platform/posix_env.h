// PosixEnv: the Env of a real run, on Linux and other POSIX systems.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>

#include "platform/env.h"
#include "platform/name_cache.h"

namespace karvo {

class PosixEnv final : public Env {
 public:
  // `argv[1..argc-1]` are the arguments. With `handle_signals`, SIGINT becomes a user break
  // (BreakRequested), SIGHUP, SIGTERM and SIGQUIT a stop (StopSignal), and SIGPIPE and SIGXFSZ
  // are ignored, so a closed pipe or an over-large file is a failed write.
  PosixEnv(int argc, char** argv, bool handle_signals = true);
  ~PosixEnv() override;
  PosixEnv(const PosixEnv&) = delete;
  PosixEnv& operator=(const PosixEnv&) = delete;

  int ArgumentCount() override;
  const char* Argument(int index) override;
  int Open(const char* path, OpenMode mode, int* handle) override;
  int CreateTemp(char* target, size_t target_capacity, char* temp_name, size_t capacity,
                 int* handle, bool* target_exists) override;
  int Read(int handle, void* buffer, size_t size, size_t* got) override;
  int Write(int handle, const void* bytes, size_t size) override;
  int Size(int handle, int64_t* size) override;
  int Sync(int handle) override;
  int Close(int handle) override;
  int Rename(const char* from, const char* to) override;
  int Link(const char* existing, const char* link_name) override;
  int Remove(const char* path) override;
  int SyncDirectory(const char* path) override;
  int OpenDirectory(const char* path, int* handle) override;
  int NextEntry(int handle, char* name, size_t capacity) override;
  void CloseDirectory(int handle) override;
  int OpenLock(const char* path, int* handle, FileIdentity* identity) override;
  int ResolveCase(char* path, size_t capacity, size_t fixed_length) override;
  int Lock(int handle, int timeout_ms) override;
  int MarkLock(int handle, bool marked, bool* was_marked) override;
  bool ConsoleIsTerminal() override;
  int ConsoleWrite(const char* bytes, size_t size) override;
  void SpeakerOn(int hz) override;
  void SpeakerOff() override;
  void Sleep(int ms) override;
  DateTime Now() override;
  bool BreakRequested() override;
  int StopSignal() override;
  void HoldSignals(bool hold) override;
  [[noreturn]] void Exit(int code) override;
  [[noreturn]] void ExitBySignal(int signal) override;
  const char* Variable(const char* name) override;
  int CurrentDirectory(char* out, size_t capacity) override;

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
  const char* FirstName(const char* path, char* actual, size_t capacity, bool* listed);
  // After `path` was missing as tried: the name that stands for it in another case, read from its
  // directory unless `listed`. Leaves errno as it was.
  bool OtherName(const char* path, bool listed, char* other, size_t capacity);
  // The effective user and group, asked for once, when a file is first replaced.
  void KnowIdentity();
  // Whether the permission bits of `st` keep this process from writing the file.
  bool WriteProtected(const struct stat& st);
  // The size of a file as its open found it, for Size.
  void RememberSize(int fd, int64_t size);

  int argc_;
  char** argv_;
  unsigned umask_;          // the process's umask
  unsigned new_file_mode_;  // 0666 less the umask
  long euid_ = -1;
  long egid_ = -1;
  uint64_t temp_sequence_ = 0;
  Speaker speaker_ = Speaker::kUnknown;
  int speaker_fd_ = -1;
  int64_t sizes_[kRememberedSizes] = {};
  bool size_known_[kRememberedSizes] = {};
  DIR* directories_[kDirectorySlots] = {};
  int synced_[kSyncedDirectories] = {};  // directories synced, still open
  int synced_count_ = 0;
  // The last file opened for reading: the path asked for, the name it has on the disk, and
  // what its open found.
  char last_open_path_[256] = {};
  char last_open_name_[256] = {};
  struct stat last_open_stat_ = {};
  // The directories read for names in another case.
  NameCache names_ = {};
};

}  // namespace karvo
