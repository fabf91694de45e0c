// Names in any case. DOS names ignore case; a Linux directory may hold them in any case (a board
// copied from a DOS disk often has sfnode.dat for SFNODE.DAT). These find the name a directory
// actually holds. The exact name always comes first and costs one lstat, so a board whose names
// are exact never has a directory read. Letters are compared for a to z only. No heap.
#pragma once

#include <cstddef>

#include "platform/short_text.h"

namespace karvo {

// Whether the `length` bytes at `a` and at `b` are the same name but for the case of a to z.
inline bool SameNameIgnoringCase(const char* a, const char* b, size_t length) {
  for (size_t i = 0; i < length; ++i)
    if (LowerByte(static_cast<unsigned char>(a[i])) != LowerByte(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The entry of `directory` ("" for the current directory) that stands for `name` (one name, no
// '/'): `name` itself when it exists; else the entry equal to it ignoring the case of a to z, the
// first in byte order (strcmp) when several are. Stores it in `found` (room for `capacity` bytes
// with the NUL; `found` may be `name`). Gives 0; kFileNotFound when no entry matches;
// kPathNotFound when `directory` is missing or no directory, or a name does not fit; another
// failure number when the system refuses the lookup (kAccessDenied: the directory may not be
// read).
int FindNameIgnoringCase(const char* directory, const char* name, char* found, size_t capacity);

// Replaces in place, from left to right, each component of `path` after its first `fixed_length`
// bytes by the name FindNameIgnoringCase finds for it: the last component always, the
// directories before it only with `resolve_directories`. `fixed_length` ends where a component
// ends (0, or a place before a '/' or the end); those bytes are left as they are. Stops at the
// first component not found, leaving it and the rest as given: a file still to be created keeps
// the name asked for, and a missing directory still fails when the path is opened. Gives 0 when
// every component looked up was found, else that lookup's failure, with kPathNotFound for a
// missing directory (as opening the path would give); the caller may ignore it and open the path.
// A path that exists as given costs one lstat. POSIX only: the Windows file system finds names
// in any case itself.
int ResolvePathCase(char* path, size_t capacity, size_t fixed_length, bool resolve_directories);

}  // namespace karvo
