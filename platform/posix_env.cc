#include "platform/posix_env.h"

#include "platform/posix_failure.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

#if defined(__linux__)
#include <linux/input.h>
#include <linux/kd.h>
#endif

namespace karvo {

namespace {

volatile sig_atomic_t break_flag = 0;

extern "C" void OnInterrupt(int) {
  break_flag = 1;
}

}  // namespace

int FailureOf(int error, Failure fallback) {
  switch (error) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return kAccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDiskWriteError;
    case EBADF:
      return kFileNotOpen;
    default:
      return fallback;
  }
}

namespace {

// A name-level failure (open, create, rename, link, remove): no closer meaning is "denied". A
// missing file in a missing directory is "path not found", as DOS reports it.
int NameFailure(const char* path) {
  int error = errno;
  if (error == ENOENT) {
    const char* slash = std::strrchr(path, '/');
    if (slash != nullptr && slash != path) {
      char directory[PATH_MAX];
      size_t length = static_cast<size_t>(slash - path);
      if (length < sizeof directory) {
        std::memcpy(directory, path, length);
        directory[length] = '\0';
        struct stat st;
        if (::stat(directory, &st) != 0) return kPathNotFound;
      }
    }
  }
  return FailureOf(error, kAccessDenied);
}

int WriteAll(int fd, const void* bytes, size_t size) {
  const char* next = static_cast<const char*>(bytes);
  while (size > 0) {
    ssize_t wrote = ::write(fd, next, size);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return FailureOf(errno, kDiskWriteError);
    }
    if (wrote == 0) return kDiskWriteError;
    next += wrote;
    size -= static_cast<size_t>(wrote);
  }
  return kNoFailure;
}

}  // namespace

PosixEnv::PosixEnv(int argc, char** argv, bool handle_signals) : argc_(argc), argv_(argv) {
  mode_t mask = ::umask(0);
  ::umask(mask);
  new_file_mode_ = 0666u & ~static_cast<unsigned>(mask);
  if (handle_signals) {
    // No SA_RESTART: a break interrupts a sleep at once.
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    std::memset(&action, 0, sizeof action);
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGPIPE, &action, nullptr);
  }
}

int PosixEnv::ArgumentCount() {
  return argc_ > 1 ? argc_ - 1 : 0;
}

const char* PosixEnv::Argument(int index) {
  return index >= 1 && index < argc_ && argv_[index] != nullptr ? argv_[index] : "";
}

int PosixEnv::Open(const char* path, OpenMode mode, int* handle) {
  int flags = (mode == OpenMode::kRead ? O_RDONLY : O_WRONLY | O_APPEND) | O_CLOEXEC | O_NOCTTY;
  int fd;
  do fd = ::open(path, flags);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return NameFailure(path);
  // A directory opens read-only under POSIX; as a file it is access denied.
  struct stat st;
  int failure = ::fstat(fd, &st) != 0 ? FailureOf(errno, kDiskReadError)
                : S_ISDIR(st.st_mode) ? static_cast<int>(kAccessDenied)
                                      : static_cast<int>(kNoFailure);
  if (failure != 0) {
    ::close(fd);
    return failure;
  }
  *handle = fd;
  return kNoFailure;
}

int PosixEnv::CreateTemp(const char* target, char* temp_name, size_t capacity, int* handle) {
  static constexpr char kSuffix[] = ".XXXXXX";
  unsigned mode = new_file_mode_;
  struct stat st;
  if (::stat(target, &st) == 0) {
    if (S_ISDIR(st.st_mode)) return kAccessDenied;
    // A write-protected file is not to be replaced, although renaming over it would work.
    if (::faccessat(AT_FDCWD, target, W_OK, AT_EACCESS) != 0) return NameFailure(target);
    mode = static_cast<unsigned>(st.st_mode) & 0777u;
  } else if (errno != ENOENT) {
    return NameFailure(target);
  }
  size_t length = std::strlen(target);
  if (length + sizeof kSuffix > capacity) return kPathNotFound;
  std::memcpy(temp_name, target, length);
  std::memcpy(temp_name + length, kSuffix, sizeof kSuffix);
  // mkostemp creates the file exclusively, so no other file is ever overwritten or followed.
  int fd = ::mkostemp(temp_name, O_CLOEXEC);
  if (fd < 0) {
    temp_name[0] = '\0';
    return NameFailure(target);
  }
  if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) {
    int failure = NameFailure(target);
    ::close(fd);
    ::unlink(temp_name);
    temp_name[0] = '\0';
    return failure;
  }
  *handle = fd;
  return kNoFailure;
}

int PosixEnv::Read(int handle, void* buffer, size_t size, size_t* got) {
  *got = 0;
  ssize_t count;
  do count = ::read(handle, buffer, size);
  while (count < 0 && errno == EINTR);
  if (count < 0) return FailureOf(errno, kDiskReadError);
  *got = static_cast<size_t>(count);
  return kNoFailure;
}

int PosixEnv::Write(int handle, const void* bytes, size_t size) {
  return WriteAll(handle, bytes, size);
}

int PosixEnv::Size(int handle, int64_t* size) {
  struct stat st;
  if (::fstat(handle, &st) != 0) return FailureOf(errno, kDiskReadError);
  *size = static_cast<int64_t>(st.st_size);
  return kNoFailure;
}

int PosixEnv::Sync(int handle) {
  int result;
  do result = ::fsync(handle);
  while (result != 0 && errno == EINTR);
  if (result == 0) return kNoFailure;
  // A file that cannot be synchronised at all (a pipe, a special file) has nothing to force.
  if (errno == EINVAL) return kNoFailure;
  return FailureOf(errno, kDiskWriteError);
}

int PosixEnv::Close(int handle) {
  // On Linux the descriptor is released even when close reports EINTR; it must not be retried.
  if (::close(handle) == 0 || errno == EINTR) return kNoFailure;
  return FailureOf(errno, kDiskWriteError);
}

int PosixEnv::Rename(const char* from, const char* to) {
  return ::rename(from, to) == 0 ? kNoFailure : NameFailure(to);
}

int PosixEnv::Link(const char* existing, const char* link_name) {
  // EOPNOTSUPP and EPERM (no hard links on this file system) both come out as kAccessDenied.
  return ::link(existing, link_name) == 0 ? kNoFailure : NameFailure(link_name);
}

int PosixEnv::Remove(const char* path) {
  return ::unlink(path) == 0 ? kNoFailure : NameFailure(path);
}

bool PosixEnv::Exists(const char* path) {
  struct stat st;
  return ::lstat(path, &st) == 0;
}

bool PosixEnv::ConsoleIsTerminal() {
  return ::isatty(STDOUT_FILENO) == 1;
}

int PosixEnv::ConsoleWrite(const char* bytes, size_t size) {
  return WriteAll(STDOUT_FILENO, bytes, size);
}

// The PC speaker: the input device of the pcspkr driver, else the console's tone ioctl when
// standard output is a Linux console, else none. Found once, at the first tone.
void PosixEnv::FindSpeaker() {
  speaker_ = Speaker::kNone;
#if defined(__linux__)
  int fd = ::open("/dev/input/by-path/platform-pcspkr-event-spkr", O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd >= 0) {
    speaker_fd_ = fd;
    speaker_ = Speaker::kInputDevice;
    return;
  }
  if (::ioctl(STDOUT_FILENO, KIOCSOUND, 0) == 0) {
    speaker_fd_ = STDOUT_FILENO;
    speaker_ = Speaker::kConsole;
  }
#endif
}

void PosixEnv::SpeakerTone(int hz) {
#if defined(__linux__)
  if (speaker_ == Speaker::kInputDevice) {
    struct input_event event;
    std::memset(&event, 0, sizeof event);
    event.type = EV_SND;
    event.code = SND_TONE;
    event.value = hz;
    WriteAll(speaker_fd_, &event, sizeof event);
  } else if (speaker_ == Speaker::kConsole) {
    // The console takes the timer's divisor, as the PC's speaker port does.
    ::ioctl(speaker_fd_, KIOCSOUND, hz > 0 ? 1193181 / hz : 0);
  }
#else
  (void)hz;
#endif
}

void PosixEnv::SpeakerOn(int hz) {
  if (speaker_ == Speaker::kUnknown) FindSpeaker();
  SpeakerTone(hz);
}

void PosixEnv::SpeakerOff() {
  if (speaker_ == Speaker::kUnknown) return;
  SpeakerTone(0);
}

void PosixEnv::Sleep(int ms) {
  if (ms <= 0) return;
  // SIGINT is held back while the flag is tested and let in only inside pselect, so a break that
  // comes just before the wait still ends it at once. Other signals resume the wait.
  sigset_t interrupt, previous;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  sigprocmask(SIG_BLOCK, &interrupt, &previous);
  struct timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += ms / 1000;
  deadline.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  while (!break_flag) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    struct timespec left = {deadline.tv_sec - now.tv_sec, deadline.tv_nsec - now.tv_nsec};
    if (left.tv_nsec < 0) {
      left.tv_sec -= 1;
      left.tv_nsec += 1000000000L;
    }
    if (left.tv_sec < 0) break;
    if (::pselect(0, nullptr, nullptr, nullptr, &left, &previous) == 0) break;
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

DateTime PosixEnv::Now() {
  // The C library reads the zone TZ names (or /etc/localtime) and falls back to UTC when it
  // cannot use it. Its zone loading allocates; the run's own code does not.
  ::tzset();
  const time_t now = ::time(nullptr);
  struct tm local = {};
  if (::localtime_r(&now, &local) == nullptr) ::gmtime_r(&now, &local);
  return DateTime{.year = local.tm_year + 1900,
                  .month = local.tm_mon + 1,
                  .day = local.tm_mday,
                  .hour = local.tm_hour,
                  .minute = local.tm_min,
                  .second = local.tm_sec};
}

bool PosixEnv::BreakRequested() {
  return break_flag != 0;
}

void PosixEnv::Exit(int code) {
  ::_exit(code);
}

const char* PosixEnv::Variable(const char* name) {
  return ::getenv(name);
}

int PosixEnv::CurrentDirectory(char* out, size_t capacity) {
  if (capacity == 0) return kPathNotFound;
  if (::getcwd(out, capacity) != nullptr) return kNoFailure;
  out[0] = '\0';
  // ERANGE: too long for `out`; ENOENT: the directory was removed.
  return errno == ERANGE || errno == ENOENT ? static_cast<int>(kPathNotFound)
                                            : FailureOf(errno, kAccessDenied);
}

}  // namespace karvo
