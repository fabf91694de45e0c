#include "platform/name_case.h"

#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <sys/stat.h>

#include <cstring>

#include "platform/env.h"
#include "platform/posix_failure.h"

namespace karvo {

namespace {

// Looks up the `length` bytes at `name` in the directory that is the first `directory_length`
// bytes at `directory` (none: the current directory), and writes the name found over `found`:
// `length` bytes, no NUL, so that it can replace a component inside a longer path. `*changed`
// tells whether it differs from `name`. Without `try_exact` the caller already knows that the
// exact name is missing.
int Find(const char* directory, size_t directory_length, const char* name, size_t length,
         bool try_exact, char* found, bool* changed) {
  *changed = false;
  if (length == 0 || length > NAME_MAX || std::memchr(name, '/', length) != nullptr)
    return kPathNotFound;
  char path[PATH_MAX];
  const bool slash = directory_length > 0 && directory[directory_length - 1] != '/';
  if (directory_length + slash + length >= sizeof path) return kPathNotFound;
  std::memcpy(path, directory, directory_length);
  if (slash) path[directory_length] = '/';
  std::memcpy(path + directory_length + slash, name, length);
  path[directory_length + slash + length] = '\0';

  if (try_exact) {
    struct stat st;
    if (::lstat(path, &st) == 0) {
      if (found != name) std::memmove(found, name, length);
      return kNoFailure;
    }
    if (errno != ENOENT) return FailureOf(errno, kAccessDenied);
  }

  // The directory alone: the path cut before the name.
  if (directory_length == 0) {
    path[0] = '.';
    path[1] = '\0';
  } else {
    path[directory_length] = '\0';
  }
  DIR* entries = ::opendir(path);
  if (entries == nullptr) return errno == ENOENT ? kPathNotFound : FailureOf(errno, kAccessDenied);
  char best[NAME_MAX + 1];
  bool matched = false;
  int failure = kNoFailure;
  for (;;) {
    errno = 0;
    const struct dirent* entry = ::readdir(entries);
    if (entry == nullptr) {
      if (errno != 0) failure = FailureOf(errno, kAccessDenied);
      break;
    }
    if (std::strlen(entry->d_name) != length || !SameNameIgnoringCase(entry->d_name, name, length))
      continue;
    // Names of equal length: memcmp gives strcmp's order.
    if (!matched || std::memcmp(entry->d_name, best, length) < 0) {
      std::memcpy(best, entry->d_name, length);
      matched = true;
    }
  }
  ::closedir(entries);
  if (failure != kNoFailure) return failure;
  if (!matched) return kFileNotFound;
  *changed = std::memcmp(best, name, length) != 0;
  std::memmove(found, best, length);
  return kNoFailure;
}

}  // namespace

int FindNameIgnoringCase(const char* directory, const char* name, char* found, size_t capacity) {
  const size_t length = std::strlen(name);
  if (length >= capacity) return kPathNotFound;
  bool changed = false;
  int failure = Find(directory, std::strlen(directory), name, length, true, found, &changed);
  if (failure != kNoFailure) return failure;
  found[length] = '\0';
  return kNoFailure;
}

int ResolvePathCase(char* path, size_t capacity, size_t fixed_length, bool resolve_directories) {
  const size_t length = strnlen(path, capacity);
  if (length == capacity) return kPathNotFound;
  if (fixed_length > length) fixed_length = length;
  struct stat st;
  if (::lstat(path, &st) == 0) return kNoFailure;

  // The last component: [last, end), before any trailing '/'.
  size_t end = length;
  while (end > fixed_length && path[end - 1] == '/') --end;
  if (end == fixed_length) return kPathNotFound;  // only the fixed directory, and it is missing
  size_t last = end;
  while (last > fixed_length && path[last - 1] != '/') --last;

  // The directories, unless they exist as given (one lstat tells) or are not to be looked up.
  bool changed = false;
  size_t directories_end = last;
  while (directories_end > fixed_length && path[directories_end - 1] == '/') --directories_end;
  if (resolve_directories && directories_end > fixed_length) {
    const char cut = path[directories_end];
    path[directories_end] = '\0';
    const bool exact = ::lstat(path, &st) == 0;
    path[directories_end] = cut;
    for (size_t at = fixed_length; !exact && at < directories_end;) {
      if (path[at] == '/') {
        ++at;
        continue;
      }
      size_t stop = at;
      while (stop < directories_end && path[stop] != '/') ++stop;
      bool this_changed = false;
      int failure = Find(path, at, path + at, stop - at, true, path + at, &this_changed);
      if (failure != kNoFailure) return failure == kFileNotFound ? kPathNotFound : failure;
      changed = changed || this_changed;
      at = stop;
    }
  }

  // The exact path was tried first; it is worth another lstat only when a directory changed.
  bool last_changed = false;
  return Find(path, last, path + last, end - last, changed, path + last, &last_changed);
}

}  // namespace karvo
