/*
 * Finds the name a directory really holds for a given one, trying it exactly as given and then
 * comparing it with each entry without regard to case. The result does not depend on the order in
 * which the system lists entries.
 */
#include "platform/name_case.h"

#include <errno.h>
#include <limits.h>
#include <sys/stat.h>

#include <cstring>

#include "platform/env.h"
#include "platform/posix/directory_reader.h"
#include "platform/posix/posix_failure.h"

namespace karvo {

Failure FindNameIgnoringCase(const char* directory, const char* name, char* found,
                             size_t capacity) {
  const size_t length = std::strlen(name);
  // A match has the same length as the name, so this check also covers the final copy and its
  // terminator.
  if (length >= capacity) return kPathNotFound;
  if (length == 0 || length > NAME_MAX || std::memchr(name, '/', length) != nullptr)
    return kPathNotFound;
  char path[PATH_MAX];
  const size_t directory_length = std::strlen(directory);
  const bool slash = directory_length > 0 && directory[directory_length - 1] != '/';
  if (directory_length + slash + length >= sizeof path) return kPathNotFound;
  std::memcpy(path, directory, directory_length);
  if (slash) path[directory_length] = '/';
  std::memcpy(path + directory_length + slash, name, length + 1);

  // The exact name first: it costs one lstat and needs no right to read the directory.
  struct stat st;
  if (::lstat(path, &st) == 0) {
    if (found != name) std::memmove(found, name, length + 1);
    return kNoFailure;
  }
  // Only a missing name leads to the scan.
  if (errno != ENOENT) return FailureOf(errno, kAccessDenied);

  DirectoryReader entries;
  int error = OpenDirectoryReader(directory, &entries);
  // lstat gives ENOENT for a missing directory too; here the two are told apart.
  if (error != 0) return error == ENOENT ? kPathNotFound : FailureOf(error, kAccessDenied);
  char best[NAME_MAX + 1];
  bool matched = false;
  const char* entry = nullptr;
  EntryKind kind;
  int next;
  while ((next = NextDirectoryName(&entries, &entry, &kind)) > 0) {
    // With README and Readme both present, README wins, as E sorts before e.
    if (std::strlen(entry) != length || !SameNameIgnoringCase(entry, name, length)) continue;
    // Names of equal length: memcmp gives strcmp's order.
    if (!matched || std::memcmp(entry, best, length) < 0) {
      std::memcpy(best, entry, length);
      matched = true;
    }
  }
  // Saved first, since closing may change errno.
  error = errno;
  CloseDirectoryReader(&entries);
  if (next < 0) return FailureOf(error, kAccessDenied);
  if (!matched) return kFileNotFound;
  std::memcpy(found, best, length);
  found[length] = '\0';
  return kNoFailure;
}

}  // namespace karvo
