// PosixEnv: the Env of a real run, on Linux and other POSIX systems.
#pragma once

#include "platform/env.h"

namespace karvo {

class PosixEnv final : public Env {
 public:
  // `argv[1..argc-1]` are the arguments. With `handle_signals`, SIGINT becomes a user break
  // (BreakRequested) and SIGPIPE is ignored, so a closed pipe is a failed console write.
  PosixEnv(int argc, char** argv, bool handle_signals = true);

  int ArgumentCount() override;
  const char* Argument(int index) override;
  int Open(const char* path, OpenMode mode, int* handle) override;
  int CreateTemp(const char* target, char* temp_name, size_t capacity, int* handle) override;
  int Read(int handle, void* buffer, size_t size, size_t* got) override;
  int Write(int handle, const void* bytes, size_t size) override;
  int Size(int handle, int64_t* size) override;
  int Sync(int handle) override;
  int Close(int handle) override;
  int Rename(const char* from, const char* to) override;
  int Link(const char* existing, const char* link_name) override;
  int Remove(const char* path) override;
  bool Exists(const char* path) override;
  bool ConsoleIsTerminal() override;
  int ConsoleWrite(const char* bytes, size_t size) override;
  void SpeakerOn(int hz) override;
  void SpeakerOff() override;
  void Sleep(int ms) override;
  DateTime Now() override;
  bool BreakRequested() override;
  [[noreturn]] void Exit(int code) override;
  const char* Variable(const char* name) override;
  int CurrentDirectory(char* out, size_t capacity) override;

 private:
  enum class Speaker { kUnknown, kNone, kInputDevice, kConsole };
  void FindSpeaker();
  void SpeakerTone(int hz);

  int argc_;
  char** argv_;
  unsigned new_file_mode_;  // 0666 less the umask
  Speaker speaker_ = Speaker::kUnknown;
  int speaker_fd_ = -1;
};

}  // namespace karvo
