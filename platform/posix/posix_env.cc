#include "platform/posix/posix_env.h"

#include "platform/dos_path.h"
#include "platform/file_names.h"
#include "platform/posix/directory_reader.h"
#include "platform/posix/name_cache.h"
#include "platform/posix/posix_failure.h"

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

#include <cstdint>
#include <cstring>

#if defined(__linux__)
#include <linux/input.h>
#include <linux/kd.h>
#endif

namespace karvo {

namespace {

volatile sig_atomic_t break_flag = 0;
volatile sig_atomic_t stop_signal = 0;

extern "C" void OnInterrupt(int) {
  break_flag = 1;
}

// The first of SIGHUP, SIGTERM and SIGQUIT is the one the run ends by.
extern "C" void OnStop(int signal) {
  if (stop_signal == 0) stop_signal = signal;
}

constexpr int kStopSignals[] = {SIGHUP, SIGTERM, SIGQUIT};

bool Interrupted() {
  return break_flag != 0 || stop_signal != 0;
}

void Handle(int signal, void (*handler)(int)) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a signal interrupts a wait at once, and every retry looks at the flags.
  ::sigaction(signal, &action, nullptr);
}

}  // namespace

Failure FailureOf(int error, Failure fallback) {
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
Failure NameFailure(const char* path) {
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

// The status of the directory that holds `path` (the current one when it has no "/"); -1 with
// errno set when there is none.
int StatDirectoryOf(const char* path, struct stat* st) {
  char directory[PATH_MAX];
  const char* slash = std::strrchr(path, '/');
  const size_t length = slash == nullptr ? 0 : static_cast<size_t>(slash - path) + 1;
  if (length >= sizeof directory) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(directory, path, length);
  directory[length] = '\0';
  return ::stat(length == 0 ? "." : directory, st);
}

// The permission bits of a new file in the directory `st`: readable by whoever may read the
// directory, writable by whoever may write it; never executable.
unsigned DirectoryAccess(const struct stat& st) {
  return static_cast<unsigned>(st.st_mode) & 0666u;
}

// How many names of the file `st` in the directory `directory` are backups of the name `name`
// (LeftoverName, file_names.h); -1 when the directory cannot be read.
long BackupsOf(const char* directory, const char* name, const struct stat& st) {
  DirectoryReader reader;
  if (OpenDirectoryReader(directory, &reader) != 0) return -1;
  const size_t name_length = std::strlen(name);
  long backups = 0;
  const char* entry = nullptr;
  EntryKind kind = EntryKind::kUnknown;
  int next;
  while ((next = NextDirectoryName(&reader, &entry, &kind)) == 1) {
    size_t base = 0;
    Leftover leftover = Leftover::kTemporary;
    struct stat other;
    if (ParseLeftoverName(entry, &base, &leftover) && leftover == Leftover::kBackup &&
        base == name_length && std::memcmp(entry, name, base) == 0 &&
        ::fstatat(reader.fd, entry, &other, AT_SYMLINK_NOFOLLOW) == 0 &&
        other.st_ino == st.st_ino && other.st_dev == st.st_dev)
      ++backups;
  }
  CloseDirectoryReader(&reader);
  return next < 0 ? -1 : backups;
}

// Whether the file open as `fd` at `path` has a name besides `path` that is not a backup a
// commit gives it. Runs beside this one without the board lock may each be backing it up, and
// link or drop a backup while the directory is read, so the names are counted again a few times
// before the file counts as another's.
bool HasAnotherName(int fd, const char* path, const struct stat& st) {
  if (st.st_nlink <= 1) return false;
  const char* slash = std::strrchr(path, '/');
  const char* name = slash == nullptr ? path : slash + 1;
  char directory[PATH_MAX];
  const size_t length = static_cast<size_t>(name - path);
  if (length >= sizeof directory) return true;
  std::memcpy(directory, path, length);
  directory[length] = '\0';
  constexpr int kCounts = 8;
  bool another = true;
  for (int count = 0; count < kCounts && another; ++count) {
    struct stat before, after;
    if (::fstat(fd, &before) != 0) break;
    const long backups = BackupsOf(directory, name, st);
    if (backups < 0 || ::fstat(fd, &after) != 0) break;
    another = before.st_nlink == after.st_nlink && static_cast<long>(after.st_nlink) > 1 + backups;
  }
  return another;
}

// The facts of a file's status `st`: the ones every system has, and POSIX's own.
void TakeFacts(const struct stat& st, FoundFile* found) {
  FileFacts& facts = found->facts;
  facts.kind = S_ISREG(st.st_mode)   ? FileKind::kRegular
               : S_ISDIR(st.st_mode) ? FileKind::kDirectory
               : S_ISLNK(st.st_mode) ? FileKind::kSymbolicLink
                                     : FileKind::kOther;
  facts.identity.inode = static_cast<uint64_t>(st.st_ino);
  facts.identity.device = static_cast<uint64_t>(st.st_dev);
  facts.size = static_cast<int64_t>(st.st_size);
  facts.links = static_cast<uint32_t>(st.st_nlink);
  found->posix.mode = static_cast<unsigned>(st.st_mode);
  found->posix.owner = static_cast<uint32_t>(st.st_uid);
  found->posix.group = static_cast<uint32_t>(st.st_gid);
}

Failure WriteAll(int fd, const void* bytes, size_t size) {
  const char* next = static_cast<const char*>(bytes);
  while (size > 0) {
    ssize_t wrote = ::write(fd, next, size);
    if (wrote < 0) {
      if (errno != EINTR) return FailureOf(errno, kDiskWriteError);
      if (Interrupted()) return kInterrupted;
      continue;
    }
    if (wrote == 0) return kDiskWriteError;
    next += wrote;
    size -= static_cast<size_t>(wrote);
  }
  return kNoFailure;
}

}  // namespace

PosixEnv::PosixEnv(int argc, char** argv, bool owns_process) : argc_(argc), argv_(argv) {
  // The umask narrows the mode of every new file. The process's own run keeps it at 0, so
  // that each file it makes gets its mode in the one call that makes it.
  mode_t mask = ::umask(0);
  if (!owns_process) ::umask(mask);
  umask_ = owns_process ? 0u : static_cast<unsigned>(mask);
  if (owns_process) {
    Handle(SIGINT, OnInterrupt);
    for (int signal : kStopSignals) Handle(signal, OnStop);
    // A closed pipe is a failed console write, and a file over the size limit a failed write
    // (101, as a full disk), not the end of the process.
    Handle(SIGPIPE, SIG_IGN);
    Handle(SIGXFSZ, SIG_IGN);
  }
}

PosixEnv::~PosixEnv() {
  for (int i = 0; i < kDirectorySlots; ++i) CloseDirectory(i);
  for (int i = 0; i < synced_count_; ++i) ::close(synced_[i]);
  CloseNameCache(&names_);
}

int PosixEnv::ArgumentCount() {
  return argc_ > 1 ? argc_ - 1 : 0;
}

const char* PosixEnv::Argument(int index) {
  return index >= 1 && index < argc_ && argv_[index] != nullptr ? argv_[index] : "";
}

Failure PosixEnv::OpenFile(const char* path, OpenMode mode, int* handle, FoundFile* found) {
  // O_NONBLOCK: a FIFO or a device standing where a file is named must not hold the run up. For
  // the regular files that are opened it changes nothing, so it stays set.
  int flags = (mode == OpenMode::kAppend ? O_WRONLY | O_APPEND : O_RDONLY) | O_CLOEXEC | O_NOCTTY |
              O_NONBLOCK;
  // A symbolic link at the name is never followed by the open itself: a host file's link is
  // followed by OpenThroughLink, when trusted; one at KARVO.DAT is refused.
  if (mode != OpenMode::kAppend) flags |= O_NOFOLLOW;
  char actual[PATH_MAX];
  bool listed = false;
  const char* name = NameToTry(path, actual, sizeof actual, &listed);
  int fd;
  do fd = ::open(name, flags);
  while (fd < 0 && errno == EINTR && !Interrupted());
  if (fd < 0 && errno == ENOENT && NameInAnotherCase(path, listed, actual, sizeof actual)) {
    name = actual;
    do fd = ::open(name, flags);
    while (fd < 0 && errno == EINTR && !Interrupted());
  }
  if (fd < 0 && errno == ELOOP && mode == OpenMode::kRead) fd = OpenThroughLink(name, flags);
  if (fd < 0 && errno == EINTR) return kInterrupted;
  // A symbolic link refused by O_NOFOLLOW is denied, as a directory standing there would be.
  if (fd < 0 && errno == ELOOP && mode == OpenMode::kReadNoLinks) return kAccessDenied;
  if (fd < 0) return NameFailure(path);
  // Where links are refused, so is a file with another name, which a hard link may have made of
  // any file its maker could not read.
  struct stat st;
  Failure failure =
      ::fstat(fd, &st) != 0 ? FailureOf(errno, kDiskReadError)
      : S_ISREG(st.st_mode) && mode == OpenMode::kReadNoLinks && HasAnotherName(fd, name, st)
          ? kAccessDenied
          : kNoFailure;
  if (failure != kNoFailure) {
    ::close(fd);
    return failure;
  }
  RememberSize(fd, static_cast<int64_t>(st.st_size));
  *found = FoundFile();
  if (std::strlen(name) < sizeof found->path) std::strcpy(found->path, name);
  TakeFacts(st, found);
  *handle = fd;
  return kNoFailure;
}

// The rule of the kernel's fs.protected_symlinks, for every directory: a symbolic link is
// followed only when it belongs to this process's user or to the owner of the directory it
// stands in (the sysop who linked a host file). Anyone else who may write the directory could
// point it at a file only the run may read, and have its bytes shown on a bulletin; such a link
// counts as no file (ENOENT). Each link on the way is looked at so; the link's owner is taken
// from the link itself, opened without following it, and its text read through that same
// descriptor, so that a link swapped in meanwhile is never the one followed.
int PosixEnv::OpenThroughLink(const char* link_path, int flags) {
  constexpr int kMostLinks = 8;
  char path[PATH_MAX];
  char text[PATH_MAX];
  if (std::strlen(link_path) >= sizeof path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::strcpy(path, link_path);
  LearnUserAndGroup();
  for (int hop = 0; hop < kMostLinks; ++hop) {
    struct stat link, directory;
    ssize_t length = -1;
#if defined(__linux__)
    const int fd = ::open(path, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    if (::fstat(fd, &link) == 0 && S_ISLNK(link.st_mode))
      length = ::readlinkat(fd, "", text, sizeof text);
    ::close(fd);
#else
    if (::lstat(path, &link) == 0 && S_ISLNK(link.st_mode))
      length = ::readlink(path, text, sizeof text);
#endif
    if (!S_ISLNK(link.st_mode)) return ::open(path, flags);  // replaced by a file meanwhile
    if (StatDirectoryOf(path, &directory) != 0) return -1;
    if (static_cast<long>(link.st_uid) != euid_ && link.st_uid != directory.st_uid) {
      errno = ENOENT;
      return -1;
    }
    if (length < 0 || static_cast<size_t>(length) >= sizeof text) {
      errno = length < 0 ? errno : ENAMETOOLONG;
      return -1;
    }
    text[length] = '\0';
    // A relative link names its file from the link's own directory.
    const char* slash = std::strrchr(path, '/');
    const size_t keep =
        text[0] == '/' || slash == nullptr ? 0 : static_cast<size_t>(slash - path) + 1;
    if (keep + static_cast<size_t>(length) >= sizeof path) {
      errno = ENAMETOOLONG;
      return -1;
    }
    std::memcpy(path + keep, text, static_cast<size_t>(length) + 1);
    const int opened = ::open(path, flags);
    if (opened >= 0 || errno != ELOOP) return opened;
  }
  errno = ELOOP;
  return -1;
}

const char* PosixEnv::NameToTry(const char* path, char* actual, size_t capacity, bool* listed) {
  bool present = false;
  *listed = ListedName(&names_, path, actual, capacity, &present);
  return *listed && present ? actual : path;
}

bool PosixEnv::NameInAnotherCase(const char* path, bool listed, char* other, size_t capacity) {
  const int error = errno;
  const bool found = !listed && FindOtherCase(&names_, path, other, capacity);
  errno = error;
  return found;
}

void PosixEnv::LearnUserAndGroup() {
  if (euid_ >= 0) return;
  euid_ = static_cast<long>(::geteuid());
  egid_ = static_cast<long>(::getegid());
}

// Whether the file's permission bits keep this process from writing it, as the system decides
// for an open: root may write any file; the owner's bits count for the owner, the group's for a
// member of its group, the others' for everyone else.
bool PosixEnv::WriteProtected(const struct stat& st) {
  LearnUserAndGroup();
  if (euid_ == 0) return false;
  if (static_cast<long>(st.st_uid) == euid_) return (st.st_mode & S_IWUSR) == 0;
  bool member = static_cast<long>(st.st_gid) == egid_;
  if (!member) {
    constexpr int kMostGroups = 64;  // more supplementary groups than a board's users have
    gid_t groups[kMostGroups];
    int count = ::getgroups(kMostGroups, groups);
    for (int i = 0; i < count && !member; ++i) member = groups[i] == st.st_gid;
  }
  return (st.st_mode & (member ? S_IWGRP : S_IWOTH)) == 0;
}

Failure PosixEnv::FindFile(char* path, size_t capacity, FoundFile* found) {
  char other[PATH_MAX];
  bool listed = false;
  const char* name = NameToTry(path, other, sizeof other, &listed);
  if (std::strlen(name) < capacity) std::memmove(path, name, std::strlen(name) + 1);
  struct stat st;
  bool there = ::stat(path, &st) == 0;
  if (!there && errno == ENOENT && NameInAnotherCase(path, listed, other, sizeof other) &&
      std::strlen(other) < capacity && ::stat(other, &st) == 0) {
    std::strcpy(path, other);
    there = true;
  }
  if (!there) return errno == ENOENT ? kFileNotFound : NameFailure(path);
  *found = FoundFile();
  if (std::strlen(path) < sizeof found->path) std::strcpy(found->path, path);
  TakeFacts(st, found);
  return kNoFailure;
}

bool PosixEnv::MayWrite(const FoundFile& file) {
  struct stat st = {};
  st.st_mode = static_cast<mode_t>(file.posix.mode);
  st.st_uid = static_cast<uid_t>(file.posix.owner);
  st.st_gid = static_cast<gid_t>(file.posix.group);
  return !WriteProtected(st);
}

uint64_t PosixEnv::DrawBits() {
  struct timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_nsec) * 0x9E3779B97F4A7C15ull ^
         static_cast<uint64_t>(now.tv_sec) ^
         reinterpret_cast<uintptr_t>(&now) * 0xBF58476D1CE4E5B9ull;
}

Failure PosixEnv::CreateNew(const char* path, const FoundFile* like, int* handle) {
  // A replaced file keeps its own access. A new one gets its directory's, whatever the umask:
  // nodes that run as different users of the directory's group then replace each other's files.
  LearnUserAndGroup();
  PosixAccess access;
  if (like != nullptr) {
    access = like->posix;
  } else {
    struct stat directory;
    if (StatDirectoryOf(path, &directory) != 0) return NameFailure(path);
    access.mode = DirectoryAccess(directory);
    access.owner = static_cast<uint32_t>(euid_);
    access.group = static_cast<uint32_t>(directory.st_gid);
  }
  const unsigned mode = access.mode & 0777u;
  // O_EXCL never overwrites or follows anything.
  int fd;
  do
    fd =
        ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, static_cast<mode_t>(mode));
  while (fd < 0 && errno == EINTR && !Interrupted());
  if (fd < 0)
    return errno == EEXIST ? kFileExists : errno == EINTR ? kInterrupted : NameFailure(path);
  NoteAdded(&names_, path);
  // The mode asked for was narrowed by the umask; the new file must have it whole.
  if ((mode & umask_) != 0 && ::fchmod(fd, static_cast<mode_t>(mode)) != 0) {
    const Failure failure = NameFailure(path);
    ::close(fd);
    ::unlink(path);
    NoteRemoved(&names_, path);
    return failure;
  }
  // Root may give the new file the old one's owner; anyone its group, when a member of it (the
  // system refuses it otherwise, and the new file keeps the run's group).
  const bool owner = euid_ == 0 && static_cast<long>(access.owner) != euid_;
  if (owner || static_cast<long>(access.group) != egid_)
    ::fchown(fd, owner ? static_cast<uid_t>(access.owner) : static_cast<uid_t>(-1),
             static_cast<gid_t>(access.group));
  *handle = fd;
  return kNoFailure;
}

Failure PosixEnv::Read(int handle, void* buffer, size_t size, size_t* got) {
  *got = 0;
  ssize_t count;
  do count = ::read(handle, buffer, size);
  while (count < 0 && errno == EINTR && !Interrupted());
  if (count < 0) return errno == EINTR ? kInterrupted : FailureOf(errno, kDiskReadError);
  *got = static_cast<size_t>(count);
  return kNoFailure;
}

Failure PosixEnv::Write(int handle, const void* bytes, size_t size) {
  return WriteAll(handle, bytes, size);
}

void PosixEnv::RememberSize(int fd, int64_t size) {
  if (fd >= 0 && fd < kRememberedSizes) {
    sizes_[fd] = size;
    size_known_[fd] = true;
  }
}

Failure PosixEnv::Size(int handle, int64_t* size) {
  // The size the open found: the run never changes a file it reads.
  if (handle >= 0 && handle < kRememberedSizes && size_known_[handle]) {
    *size = sizes_[handle];
    return kNoFailure;
  }
  struct stat st;
  if (::fstat(handle, &st) != 0) return FailureOf(errno, kDiskReadError);
  *size = static_cast<int64_t>(st.st_size);
  return kNoFailure;
}

Failure PosixEnv::Sync(int handle) {
  int result;
  do result = ::fsync(handle);
  while (result != 0 && errno == EINTR && !Interrupted());
  if (result == 0) return kNoFailure;
  if (errno == EINTR) return kInterrupted;
  // A file that cannot be synchronised at all (a pipe, a device) has nothing to force.
  if (errno == EINVAL) return kNoFailure;
  return FailureOf(errno, kDiskWriteError);
}

Failure PosixEnv::Close(int handle) {
  if (handle >= 0 && handle < kRememberedSizes) size_known_[handle] = false;
  // On Linux the descriptor is released even when close reports EINTR; it must not be retried.
  if (::close(handle) == 0 || errno == EINTR) return kNoFailure;
  return FailureOf(errno, kDiskWriteError);
}

Failure PosixEnv::Rename(const char* from, const char* to) {
  if (::rename(from, to) != 0) {
    // An SMB share's server refuses to replace a file another process holds open: the cifs
    // client reports EACCES (or EBUSY, ETXTBSY for a sharing violation). EACCES has no other
    // meaning here: the run made its temporary file in that directory, so it may write there.
    if (errno == EACCES || errno == EBUSY || errno == ETXTBSY) return kFileHeld;
    return NameFailure(to);
  }
  NoteRemoved(&names_, from);
  NoteAdded(&names_, to);
  return kNoFailure;
}

Failure PosixEnv::Link(const char* existing, const char* link_name) {
  // EOPNOTSUPP and EPERM (no hard links on this file system) both come out as kAccessDenied.
  if (::link(existing, link_name) != 0) return NameFailure(link_name);
  NoteAdded(&names_, link_name);
  return kNoFailure;
}

Failure PosixEnv::Remove(const char* path) {
  if (::unlink(path) != 0) return NameFailure(path);
  NoteRemoved(&names_, path);
  return kNoFailure;
}

Failure PosixEnv::SyncDirectory(const char* path) {
  const char* directory = path[0] == '\0' ? "." : path;
  int fd;
  do fd = ::open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR && !Interrupted());
  if (fd < 0) return errno == EINTR ? kInterrupted : NameFailure(directory);
  Failure failure = Sync(fd);
  // Closing is left to the end of the env (the end of the process, for a real run): a synced
  // directory is the last thing a run touches.
  if (synced_count_ == kSyncedDirectories) {
    ::close(synced_[0]);
    for (int i = 1; i < kSyncedDirectories; ++i) synced_[i - 1] = synced_[i];
    --synced_count_;
  }
  synced_[synced_count_++] = fd;
  return failure;
}

Failure PosixEnv::OpenDirectory(const char* path, int* handle) {
  for (int i = 0; i < kDirectorySlots; ++i) {
    if (directories_[i].fd >= 0) continue;
    const int error = OpenDirectoryReader(path, &directories_[i]);
    if (error != 0) {
      errno = error;
      return NameFailure(path);
    }
    *handle = i;
    return kNoFailure;
  }
  return kTooManyOpenFiles;
}

Failure PosixEnv::ReadEntry(int handle, const char** name, FileKind* kind) {
  *name = "";
  if (handle < 0 || handle >= kDirectorySlots || directories_[handle].fd < 0) return kFileNotOpen;
  DirectoryReader& directory = directories_[handle];
  const char* entry = nullptr;
  EntryKind type;
  const int next = NextDirectoryName(&directory, &entry, &type);
  if (next <= 0) return next == 0 ? kNoFailure : FailureOf(errno, kDiskReadError);
  *name = entry;
  *kind = IsRegularEntry(directory, entry, type) ? FileKind::kRegular : FileKind::kOther;
  return kNoFailure;
}

void PosixEnv::CloseDirectory(int handle) {
  if (handle < 0 || handle >= kDirectorySlots || directories_[handle].fd < 0) return;
  CloseDirectoryReader(&directories_[handle]);
}

// O_NOFOLLOW, and in OpenLock a single link: the run writes its mark into the lock file, so a
// symbolic or a hard link standing there, which could be any file, is no lock file (the run goes
// on without it).
constexpr int kLockFileFlags = O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;

// Makes the missing lock file `path`. A new lock file may be taken by whoever may write its
// directory: it gets the directory's access, as every new file of the run does. One that another
// run makes between the open and the create is opened as it stands.
int PosixEnv::CreateLockFile(const char* path) {
  struct stat st;
  if (StatDirectoryOf(path, &st) != 0) return -1;
  const mode_t mode = static_cast<mode_t>(DirectoryAccess(st));
  int fd = ::open(path, kLockFileFlags | O_CREAT | O_EXCL, mode);
  if (fd < 0) return errno == EEXIST ? ::open(path, kLockFileFlags) : -1;
  NoteAdded(&names_, path);
  if ((mode & umask_) != 0) ::fchmod(fd, mode);
  LearnUserAndGroup();
  if (static_cast<long>(st.st_gid) != egid_) ::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
  return fd;
}

Failure PosixEnv::OpenLockFile(char* path, size_t capacity, int* handle, FileFacts* facts) {
  char other[PATH_MAX];
  bool listed = false;
  const char* name = NameToTry(path, other, sizeof other, &listed);
  int fd = ::open(name, kLockFileFlags);
  if (fd < 0 && errno == ENOENT && NameInAnotherCase(path, listed, other, sizeof other)) {
    name = other;
    fd = ::open(name, kLockFileFlags);
  }
  if (fd >= 0 && name != path) {
    // The lock is checked later under the name it has on the disk.
    if (std::strlen(name) >= capacity) {
      ::close(fd);
      return kPathNotFound;
    }
    std::strcpy(path, name);
  }
  if (fd < 0 && errno == ENOENT) fd = CreateLockFile(path);
  // A symbolic link, refused by O_NOFOLLOW, is no lock file.
  if (fd < 0) return errno == ELOOP ? kAccessDenied : NameFailure(path);
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const Failure failure = FailureOf(errno, kDiskReadError);
    ::close(fd);
    return failure;
  }
  FoundFile found;
  TakeFacts(st, &found);
  *facts = found.facts;
  *handle = fd;
  return kNoFailure;
}

Failure PosixEnv::ResolveCase(char* path, size_t capacity, size_t fixed_length) {
  return ResolveNames(&names_, path, capacity, fixed_length, /*resolve_directories=*/true);
}

Failure PosixEnv::MarkLock(int handle, bool marked) {
  if (!marked) return ::ftruncate(handle, 0) == 0 ? kNoFailure : FailureOf(errno, kDiskWriteError);
  ssize_t wrote;
  do wrote = ::pwrite(handle, "1", 1, 0);
  while (wrote < 0 && errno == EINTR && !Interrupted());
  if (wrote == 1) return kNoFailure;
  return wrote < 0 && errno == EINTR ? kInterrupted : FailureOf(errno, kDiskWriteError);
}

Failure PosixEnv::LockFile(int handle) {
  // A classic record lock, not an open-file-description one: those are the locks that NFS and
  // SMB clients forward to the server. Such a lock belongs to the process and the file, so
  // closing any descriptor of the lock file would drop it; the run opens a lock file only
  // through OpenLock, and one with a single name (no hard link can reach it under another).
  struct flock whole;
  std::memset(&whole, 0, sizeof whole);
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  if (::fcntl(handle, F_SETLK, &whole) == 0) return kNoFailure;
  // Held elsewhere: EAGAIN on Linux's own file systems, EACCES from others and from SMB shares.
  if (errno == EACCES || errno == EAGAIN) return kLockViolation;
  // An SMB1 client that has refused a lock a few times answers EBADF from then on: the
  // descriptor is spoiled, though the run never closed it, and a new one takes the lock.
  if (errno == EBADF) return kLockHandleSpoiled;
  if (errno == EINTR) return kInterrupted;
  // No lock manager on a network share, or a file system without record locks.
  if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL) return kNoLocks;
  return FailureOf(errno, kAccessDenied);
}

Failure PosixEnv::NameFacts(const char* path, FileFacts* facts) {
  struct stat st;
  if (::lstat(path, &st) != 0) return errno == ENOENT ? kFileNotFound : NameFailure(path);
  FoundFile found;
  TakeFacts(st, &found);
  *facts = found.facts;
  return kNoFailure;
}

bool PosixEnv::ConsoleIsTerminal() {
  return ::isatty(STDOUT_FILENO) == 1;
}

Failure PosixEnv::ConsoleWrite(const char* bytes, size_t size) {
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
    constexpr int kTimerHz = 1193181;  // the PC's programmable interval timer
    ::ioctl(speaker_fd_, KIOCSOUND, hz > 0 ? kTimerHz / hz : 0);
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
  // The break and the stop signals are held back while the flags are tested and let in only
  // inside pselect, so one that comes just before the wait still ends it at once. Other
  // signals resume the wait.
  sigset_t interrupt, previous;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  for (int signal : kStopSignals) sigaddset(&interrupt, signal);
  sigprocmask(SIG_BLOCK, &interrupt, &previous);
  struct timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += ms / 1000;
  deadline.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  while (!Interrupted()) {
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

int64_t PosixEnv::Milliseconds() {
  struct timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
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

int PosixEnv::StopSignal() {
  return stop_signal;
}

void PosixEnv::HoldSignals(bool hold) {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  for (int signal : kStopSignals) sigaddset(&signals, signal);
  ::sigprocmask(hold ? SIG_BLOCK : SIG_UNBLOCK, &signals, nullptr);
}

void PosixEnv::Exit(int code) {
  ::_exit(code);
}

void PosixEnv::ExitBySignal(int signal) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);  // a signal whose default action does not end the process
}

const char* PosixEnv::Variable(const char* name) {
  return ::getenv(name);
}

const char* PosixEnv::DosDrive(char letter) {
  char name[kDriveVariableSize];
  DriveVariableName(letter - 'A', name);
  return ::getenv(name);
}

Failure PosixEnv::CurrentDirectory(char* out, size_t capacity) {
  if (capacity == 0) return kPathNotFound;
  if (::getcwd(out, capacity) != nullptr) return kNoFailure;
  out[0] = '\0';
  // ERANGE: too long for `out`; ENOENT: the directory was removed.
  return errno == ERANGE || errno == ENOENT ? kPathNotFound : FailureOf(errno, kAccessDenied);
}

}  // namespace karvo
