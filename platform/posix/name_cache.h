// Names in any case, for a whole run: each directory whose names a run has to look up in another
// case is read once, and what the run itself then adds, renames or removes there is noted, so
// that the listing stays true for the rest of the run (the run holds the board lock of the
// directories it changes). Only a name that is missing as given is ever looked up, so a board
// whose names are exact never has a directory read. Letters compare for a to z only; among
// several names that differ only in case, the first in byte order wins. No heap.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/env.h"

namespace karvo {

struct NameCache {
  // A directory that does not fit is looked up without being kept, each time.
  static constexpr int kDirectories = 16;
  static constexpr size_t kNameBytes = 64 * 1024;
  struct Directory {
    char path[256];  // without a trailing '/'; "." for the current directory
    // Kept open until the cache is closed, which a process's end does anyway; -1 where the
    // system's directory reader does not hand its descriptor over.
    int fd;
  };
  Directory directories[kDirectories];
  int directory_count;
  // The names, one after another: the directory's index, 1 while the name is there (0 once
  // removed), the name's length, and its bytes.
  unsigned char names[kNameBytes];
  size_t used;
};

// Closes the directories a cache holds open, and empties it.
void CloseNameCache(NameCache* cache);

// Replaces in place, from left to right, each component of `path` (room for `capacity` bytes)
// after its first `fixed_length` bytes by the name it has on the disk: the last component
// always, the directories before it only with `resolve_directories`. Stops at the first
// component not found, leaving it and the rest as given, so that a file still to be made keeps
// the name asked for. Gives 0 when every component was found, kPathNotFound for a missing
// directory, kFileNotFound for a missing last component, and the failure the system gave for a
// directory it would not open or read (kTooManyOpenFiles with no descriptor left, say). A path
// none of whose directories has been read costs one lstat when it exists as given; once one has
// been read (the board's names are not all as given), the next unread one is read at once.
Failure ResolveNames(NameCache* cache, char* path, size_t capacity, size_t fixed_length,
                     bool resolve_directories);

// When the directory of `path` has been read: true, with `*present` telling whether a name there
// stands for the last component, and `actual` (room for `capacity` bytes) the path with that
// name. False when the directory has not been read, and nothing is known.
bool ListedName(NameCache* cache, const char* path, char* actual, size_t capacity, bool* present);

// For a file missing as given: true when its directory holds a name that stands for it in
// another case, with the path of that name in `other`. Reads the directory when it has not
// been read.
bool FindOtherCase(NameCache* cache, const char* path, char* other, size_t capacity);

// What the run did to a name in a directory that may have been read.
void NoteAdded(NameCache* cache, const char* path);
void NoteRemoved(NameCache* cache, const char* path);

}  // namespace karvo
