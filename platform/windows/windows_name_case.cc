// Names in any case on Windows (platform/name_case.h): the file system finds a name in any case
// itself, so a lookup only asks it for the name the disk holds. Its callers there are the drive
// mappings' directories (FullPath in windows_env.cc) and the board maker (board_files.cc).
#include <windows.h>

#include <cstring>

#include "platform/env.h"
#include "platform/name_case.h"
#include "platform/windows/windows_failure.h"
#include "platform/windows/windows_wide.h"

namespace karvo {

Failure FindNameIgnoringCase(const char* directory, const char* name, char* found,
                             size_t capacity) {
  const size_t length = std::strlen(name);
  if (length >= capacity) return kPathNotFound;
  // One name, and no pattern: FindFirstFile would take * and ? as wildcards.
  if (length == 0 || std::strpbrk(name, "/\\*?") != nullptr) return kPathNotFound;
  const size_t directory_length = std::strlen(directory);
  const bool slash = directory_length > 0 && directory[directory_length - 1] != '/' &&
                     directory[directory_length - 1] != '\\';
  char path[MAX_PATH * 2];
  if (directory_length + slash + length >= sizeof path) return kPathNotFound;
  std::memcpy(path, directory, directory_length);
  if (slash) path[directory_length] = '/';
  std::memcpy(path + directory_length + slash, name, length + 1);
  wchar_t wide[kWidePathSize];
  if (!WidePath(path, wide)) return kPathNotFound;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(wide, &data);
  if (find == INVALID_HANDLE_VALUE) return FailureOf(GetLastError(), kAccessDenied);
  FindClose(find);
  char entry[MAX_PATH * 2];
  if (!OemPath(data.cFileName, entry, sizeof entry)) return kPathNotFound;
  // The disk's own spelling, unless the name matched a short (8.3) name of another.
  const bool same = std::strlen(entry) == length && SameNameIgnoringCase(entry, name, length);
  std::memmove(found, same ? entry : name, length + 1);
  return kNoFailure;
}

}  // namespace karvo
