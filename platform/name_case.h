// Names in any case. DOS names ignore case; a Linux directory may hold them in any case (a board
// copied from a DOS disk often has sfnode.dat for SFNODE.DAT). These find the name a directory
// actually holds. The exact name always comes first and costs one lstat, so a board whose names
// are exact never has a directory read. Letters are compared for a to z only. No heap.
#pragma once

#include <cstddef>

#include "platform/env.h"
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
Failure FindNameIgnoringCase(const char* directory, const char* name, char* found, size_t capacity);

}  // namespace karvo
