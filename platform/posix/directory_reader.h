// The one reader of a directory's names for the POSIX code of platform/ (PosixEnv's directory
// lists, the name lookups of name_case.cc and name_cache.cc). On Linux it reads with getdents64
// into a block of its own, so that a directory costs one open and as few reads as its entries
// fill, and nothing is allocated; on other POSIX systems it is the C library's readdir.
#pragma once

#include <cstddef>

#if !defined(__linux__)
#include <dirent.h>
#endif

namespace karvo {

struct DirectoryReader {
  int fd = -1;
#if defined(__linux__)
  // A getdents64 block, as large as the C library's own; left uninitialized until read into.
  static constexpr size_t kBlock = 32 * 1024;
  size_t at = 0;
  size_t got = 0;
  alignas(8) char block[kBlock];
#else
  DIR* dir = nullptr;
#endif
};

// What an entry is, as far as the directory itself tells.
enum class EntryKind { kRegular, kOther, kUnknown };

// Opens the directory `path` ("" or "." for the current one). Gives 0, or the errno of the
// failed open (ENOTDIR for a file standing there).
int OpenDirectoryReader(const char* path, DirectoryReader* reader);

// The next entry other than "." and "..": 1 with its name in `*name` (valid until the next call)
// and its kind in `*kind`; 0 at the end; -1 with errno set when the read fails.
int NextDirectoryName(DirectoryReader* reader, const char** name, EntryKind* kind);

// Whether the entry `name` of kind `kind` is a regular file; for an unknown kind the file's
// own status is asked for (a symbolic link is no regular file).
bool IsRegularEntry(const DirectoryReader& reader, const char* name, EntryKind kind);

// Closes the reader. With `keep_open`, the directory's descriptor stays open and is given back
// (-1 when the system's reader cannot hand it over); else -1.
int CloseDirectoryReader(DirectoryReader* reader, bool keep_open = false);

}  // namespace karvo
