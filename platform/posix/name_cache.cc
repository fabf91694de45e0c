#include "platform/posix/name_cache.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/env.h"
#include "platform/name_case.h"
#include "platform/posix/directory_reader.h"
#include "platform/posix/posix_failure.h"

namespace karvo {

namespace {

constexpr size_t kMaxName = 255;

// The directory part of `path` as a cache key: without the trailing '/', "." for none, "/" for
// the root. False when it does not fit.
bool DirectoryKey(const char* path, size_t directory_length, char* key, size_t capacity) {
  size_t length = directory_length;
  while (length > 1 && path[length - 1] == '/') --length;
  if (length == 0) {
    std::strcpy(key, ".");
    return true;
  }
  if (length >= capacity) return false;
  std::memcpy(key, path, length);
  key[length] = '\0';
  return true;
}

int IndexOf(const NameCache* cache, const char* key) {
  for (int i = 0; i < cache->directory_count; ++i)
    if (std::strcmp(cache->directories[i].path, key) == 0) return i;
  return -1;
}

bool AddName(NameCache* cache, int index, const char* name, size_t length) {
  if (length == 0 || length > kMaxName || cache->used + 3 + length > NameCache::kNameBytes)
    return false;
  unsigned char* record = cache->names + cache->used;
  record[0] = static_cast<unsigned char>(index);
  record[1] = 1;
  record[2] = static_cast<unsigned char>(length);
  std::memcpy(record + 3, name, length);
  cache->used += 3 + length;
  return true;
}

// The failure of a directory that cannot be opened or read: a missing one (or a file standing
// in its place) is "path not found", as it is for the path that goes through it.
Failure DirectoryFailure(int error) {
  return error == ENOENT || error == ENOTDIR ? kPathNotFound : FailureOf(error, kAccessDenied);
}

// Reads the directory `key` into the cache; its index, or -1 when it is not kept. Then
// `*failure` tells why: 0 when it does not fit (too many directories or names), to be looked up
// on its own; else the failure the system gave for opening or reading it.
int ReadDirectory(NameCache* cache, const char* key, Failure* failure) {
  *failure = kNoFailure;
  if (cache->directory_count == NameCache::kDirectories) return -1;
  DirectoryReader entries;
  const int error = OpenDirectoryReader(key, &entries);
  if (error != 0) {
    *failure = DirectoryFailure(error);
    return -1;
  }
  const int index = cache->directory_count;
  const size_t start = cache->used;
  bool fits = true;
  const char* name = nullptr;
  EntryKind kind;
  int next;
  while ((next = NextDirectoryName(&entries, &name, &kind)) > 0)
    fits = fits && AddName(cache, index, name, std::strlen(name));
  if (next < 0) *failure = DirectoryFailure(errno);
  if (!fits || *failure != kNoFailure) {
    // Too many names to keep, or the read failed: nothing of it stays.
    cache->used = start;
    CloseDirectoryReader(&entries);
    return -1;
  }
  std::strcpy(cache->directories[index].path, key);
  cache->directories[index].fd = CloseDirectoryReader(&entries, /*keep_open=*/true);
  ++cache->directory_count;
  return index;
}

// The name of directory `index` that stands for `name` (`length` bytes): itself when there,
// else the first in byte order that equals it ignoring case; nullptr when none does.
const char* NameIn(const NameCache* cache, int index, const char* name, size_t length) {
  const char* best = nullptr;
  for (size_t at = 0; at < cache->used; at += 3 + cache->names[at + 2]) {
    const unsigned char* record = cache->names + at;
    if (record[0] != index || record[1] == 0 || record[2] != length) continue;
    const char* entry = reinterpret_cast<const char*>(record + 3);
    if (std::memcmp(entry, name, length) == 0) return entry;
    if (SameNameIgnoringCase(entry, name, length) &&
        (best == nullptr || std::memcmp(entry, best, length) < 0))
      best = entry;
  }
  return best;
}

// The directory of `path`'s last component, read if need be; -1 when it cannot be.
int DirectoryOf(NameCache* cache, const char* path, bool read, const char** name,
                Failure* failure) {
  const char* slash = std::strrchr(path, '/');
  *name = slash == nullptr ? path : slash + 1;
  char key[sizeof NameCache::Directory::path];
  *failure = kPathNotFound;
  if (!DirectoryKey(path, static_cast<size_t>(*name - path), key, sizeof key)) return -1;
  int index = IndexOf(cache, key);
  if (index < 0 && read) index = ReadDirectory(cache, key, failure);
  return index;
}

// One component of a path: the bytes [at, stop), and whether it is the path's last.
struct Component {
  size_t at;
  size_t stop;
  bool last;
};

// The component of `path` (`length` bytes) that begins at or after `at`, past any '/'; false
// when none is left.
bool ComponentFrom(const char* path, size_t length, size_t at, Component* component) {
  while (at < length && path[at] == '/') ++at;
  if (at == length) return false;
  size_t stop = at;
  while (stop < length && path[stop] != '/') ++stop;
  size_t next = stop;
  while (next < length && path[next] == '/') ++next;
  *component = {at, stop, next == length};
  return true;
}

bool IsDotOrDots(const char* name, size_t length) {
  return (length == 1 && name[0] == '.') || (length == 2 && name[0] == '.' && name[1] == '.');
}

// What ResolveNames has learnt of a path on its way along it.
struct Progress {
  bool changed = false;      // a name was replaced: the path as given cannot exist
  bool listed = false;       // a directory on the way had been read already
  bool tried_whole = false;  // the whole path was tried as given
};

// Puts `found` (as long as the component) in the component's place.
void TakeName(char* path, const Component& component, const char* found, Progress* progress) {
  const size_t length = component.stop - component.at;
  if (std::memcmp(found, path + component.at, length) == 0) return;
  std::memcpy(path + component.at, found, length);
  progress->changed = true;
}

// The listing of the directory `key`, read when it has not been, in `*index` (-1: not kept);
// `*exists` when, before any read, the whole `path` turned out to exist as given. Gives the
// failure the system gave for a directory it would not open or read.
Failure ListingFor(NameCache* cache, const char* key, const char* path, Progress* progress,
                   int* index, bool* exists) {
  *exists = false;
  *index = IndexOf(cache, key);
  progress->listed = progress->listed || *index >= 0;
  if (*index >= 0) return kNoFailure;
  // Not read yet: a path that exists as given needs no reading at all. Once a name has changed,
  // the path as given cannot exist; once a directory on the way had to be read, its board's
  // names are not as given, and the path is not worth a try.
  if (!progress->changed && !progress->listed && !progress->tried_whole) {
    progress->tried_whole = true;
    struct stat st;
    if (::lstat(path, &st) == 0) {
      *exists = true;
      return kNoFailure;
    }
  }
  Failure failure = kNoFailure;
  *index = ReadDirectory(cache, key, &failure);
  return failure;
}

// The component looked up in the listing `index`.
Failure FindListed(const NameCache* cache, int index, char* path, const Component& component,
                   Progress* progress) {
  const char* found = NameIn(cache, index, path + component.at, component.stop - component.at);
  if (found == nullptr) return component.last ? kFileNotFound : kPathNotFound;
  TakeName(path, component, found, progress);
  return kNoFailure;
}

// The component looked up on its own in the directory `key`, which is too large, or one too
// many, to keep.
Failure FindAlone(const char* key, char* path, const Component& component, Progress* progress) {
  const size_t length = component.stop - component.at;
  if (length > kMaxName) return kPathNotFound;
  char name[kMaxName + 1];
  std::memcpy(name, path + component.at, length);
  name[length] = '\0';
  const Failure failure = FindNameIgnoringCase(key, name, name, sizeof name);
  if (failure == kFileNotFound) return component.last ? kFileNotFound : kPathNotFound;
  if (failure != kNoFailure) return failure;
  TakeName(path, component, name, progress);
  return kNoFailure;
}

}  // namespace

void CloseNameCache(NameCache* cache) {
  for (int i = 0; i < cache->directory_count; ++i)
    if (cache->directories[i].fd >= 0) ::close(cache->directories[i].fd);
  cache->directory_count = 0;
  cache->used = 0;
}

Failure ResolveNames(NameCache* cache, char* path, size_t capacity, size_t fixed_length,
                     bool resolve_directories) {
  const size_t length = strnlen(path, capacity);
  if (length == capacity) return kPathNotFound;
  if (fixed_length > length) fixed_length = length;
  Progress progress;
  Component component;
  for (size_t at = fixed_length; ComponentFrom(path, length, at, &component); at = component.stop) {
    if ((!component.last && !resolve_directories) ||
        IsDotOrDots(path + component.at, component.stop - component.at))
      continue;
    char key[sizeof NameCache::Directory::path];
    if (!DirectoryKey(path, component.at, key, sizeof key)) return kPathNotFound;
    int index = -1;
    bool exists = false;
    // A directory the system will not read would not be read on its own either.
    Failure failure = ListingFor(cache, key, path, &progress, &index, &exists);
    if (exists) return kNoFailure;
    if (failure == kNoFailure)
      failure = index >= 0 ? FindListed(cache, index, path, component, &progress)
                           : FindAlone(key, path, component, &progress);
    if (failure != kNoFailure) return failure;
  }
  return kNoFailure;
}

bool ListedName(NameCache* cache, const char* path, char* actual, size_t capacity, bool* present) {
  *present = false;
  const char* name = nullptr;
  Failure failure = kNoFailure;
  int index = DirectoryOf(cache, path, false, &name, &failure);
  if (index < 0) return false;
  const size_t length = std::strlen(name);
  const char* found = NameIn(cache, index, name, length);
  const size_t total = std::strlen(path);
  if (found == nullptr || total >= capacity) return true;
  std::memcpy(actual, path, total + 1);
  std::memcpy(actual + (name - path), found, length);
  *present = true;
  return true;
}

bool FindOtherCase(NameCache* cache, const char* path, char* other, size_t capacity) {
  const char* name = nullptr;
  Failure failure = kNoFailure;
  int index = DirectoryOf(cache, path, true, &name, &failure);
  if (index < 0 && failure == kNoFailure) {
    // Too large or too many to keep: looked up on its own.
    char directory[sizeof NameCache::Directory::path];
    const size_t directory_length = static_cast<size_t>(name - path);
    const size_t total = std::strlen(path);
    if (directory_length >= sizeof directory || total >= capacity) return false;
    std::memcpy(directory, path, directory_length);
    directory[directory_length] = '\0';
    std::memcpy(other, path, total + 1);
    return FindNameIgnoringCase(directory, name, other + directory_length,
                                capacity - directory_length) == kNoFailure &&
           std::strcmp(other + directory_length, name) != 0;
  }
  if (index < 0) return false;
  const size_t length = std::strlen(name);
  const char* found = NameIn(cache, index, name, length);
  const size_t total = std::strlen(path);
  if (found == nullptr || std::memcmp(found, name, length) == 0 || total >= capacity) return false;
  std::memcpy(other, path, total + 1);
  std::memcpy(other + (name - path), found, length);
  return true;
}

void NoteAdded(NameCache* cache, const char* path) {
  const char* name = nullptr;
  Failure failure = kNoFailure;
  int index = DirectoryOf(cache, path, false, &name, &failure);
  if (index < 0) return;
  const size_t length = std::strlen(name);
  const char* found = NameIn(cache, index, name, length);
  if (found != nullptr && std::memcmp(found, name, length) == 0) return;
  if (!AddName(cache, index, name, length)) {
    // No room to note it: the listing would lie, so the directory is read again if needed.
    for (size_t at = 0; at < cache->used; at += 3 + cache->names[at + 2])
      if (cache->names[at] == index) cache->names[at + 1] = 0;
    std::strcpy(cache->directories[index].path, "");
  }
}

void NoteRemoved(NameCache* cache, const char* path) {
  const char* name = nullptr;
  Failure failure = kNoFailure;
  int index = DirectoryOf(cache, path, false, &name, &failure);
  if (index < 0) return;
  const size_t length = std::strlen(name);
  for (size_t at = 0; at < cache->used; at += 3 + cache->names[at + 2]) {
    unsigned char* record = cache->names + at;
    if (record[0] == index && record[1] == 1 && record[2] == length &&
        std::memcmp(record + 3, name, length) == 0)
      record[1] = 0;
  }
}

}  // namespace karvo
