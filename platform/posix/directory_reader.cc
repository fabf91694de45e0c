/*
 * Walks a directory through a reader that the caller owns: open it, take names until the result is
 * 0 or -1, then close it. On Linux, at and got mark the unread part of the block, which is
 * refilled when used up; elsewhere a DIR stream holds the position. The descriptor in fd also
 * serves to look up entries of unknown kind, so that has to come before closing.
 */
#include "platform/posix/directory_reader.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#if defined(__linux__)
#include <dirent.h>
#endif

namespace karvo {

namespace {

bool IsDots(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

}  // namespace

int OpenDirectoryReader(const char* path, DirectoryReader* reader) {
  reader->fd = ::open(path[0] == '\0' ? "." : path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (reader->fd < 0) return errno;
#if defined(__linux__)
  reader->at = 0;
  reader->got = 0;
#else
  reader->dir = ::fdopendir(reader->fd);
  if (reader->dir == nullptr) {
    // Saved first, since close may overwrite errno.
    const int error = errno;
    ::close(reader->fd);
    reader->fd = -1;
    return error;
  }
#endif
  return 0;
}

int NextDirectoryName(DirectoryReader* reader, const char** name, EntryKind* kind) {
  for (;;) {
#if defined(__linux__)
    if (reader->at >= reader->got) {
      ssize_t got;
      do got = ::getdents64(reader->fd, reader->block, sizeof reader->block);
      while (got < 0 && errno == EINTR);
      // Zero bytes mean the end of the directory, a negative count a failure.
      if (got <= 0) return got < 0 ? -1 : 0;
      reader->at = 0;
      reader->got = static_cast<size_t>(got);
    }
    const auto* entry = reinterpret_cast<const struct dirent64*>(reader->block + reader->at);
    // Records vary in length. Moving on before the dots test lets `continue` reach the next entry.
    reader->at += entry->d_reclen;
    const EntryKind entry_kind = entry->d_type == DT_REG       ? EntryKind::kRegular
                                 : entry->d_type == DT_UNKNOWN ? EntryKind::kUnknown
                                                               : EntryKind::kOther;
#else
    errno = 0;
    const struct dirent* entry = ::readdir(reader->dir);
    if (entry == nullptr) return errno == 0 ? 0 : -1;
    // Not every system's entries tell their type: the file is asked when it matters.
    const EntryKind entry_kind = EntryKind::kUnknown;
#endif
    if (IsDots(entry->d_name)) continue;
    *name = entry->d_name;
    *kind = entry_kind;
    return 1;
  }
}

bool IsRegularEntry(const DirectoryReader& reader, const char* name, EntryKind kind) {
  if (kind != EntryKind::kUnknown) return kind == EntryKind::kRegular;
  struct stat st;
  // The name is taken relative to the open directory, so no path has to be built. A failed lookup
  // counts as not regular.
  return ::fstatat(reader.fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

int CloseDirectoryReader(DirectoryReader* reader, bool keep_open) {
  int kept = -1;
#if defined(__linux__)
  if (keep_open)
    kept = reader->fd;
  else if (reader->fd >= 0)
    ::close(reader->fd);
#else
  // closedir closes the descriptor fdopendir took over.
  (void)keep_open;
  if (reader->dir != nullptr) ::closedir(reader->dir);
  reader->dir = nullptr;
#endif
  // With keep_open on Linux, the caller now owns the descriptor and must close it.
  reader->fd = -1;
  return kept;
}

}  // namespace karvo
