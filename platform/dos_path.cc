#include "platform/dos_path.h"

#include <cstring>

#include "platform/env.h"

namespace karvo {

namespace {

constexpr size_t kMaxPath = 255;

bool IsLetter(char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
}

bool IsSeparator(char byte) {
  return byte == '\\' || byte == '/';
}

// A directory without its trailing '/' ("/" stays "/"); empty for none.
std::string_view Directory(std::string_view directory) {
  while (directory.size() > 1 && directory.back() == '/') directory.remove_suffix(1);
  return directory;
}

std::string_view Mapping(const DriveMap& drives, int index) {
  const char* directory = drives.drive[index];
  return directory == nullptr ? std::string_view() : Directory(directory);
}

// True when the directory `cwd` is `directory` or lies below it; both without a trailing '/'.
bool Holds(std::string_view directory, std::string_view cwd) {
  if (directory.empty() || !cwd.starts_with(directory)) return false;
  return cwd.size() == directory.size() || directory == "/" || cwd[directory.size()] == '/';
}

// The mapping of the drive that holds the absolute directory `cwd`, the longest of several; empty
// when none does.
std::string_view DriveHolding(const DriveMap& drives, std::string_view cwd) {
  cwd = Directory(cwd);
  std::string_view best;
  if (cwd.empty() || cwd[0] != '/') return best;
  for (int i = 0; i < kDriveCount; ++i) {
    std::string_view mapping = Mapping(drives, i);
    if (mapping.size() > best.size() && Holds(mapping, cwd)) best = mapping;
  }
  return best;
}

// The result, built in the caller's buffer, at most `limit` bytes.
struct Output {
  char* bytes;
  size_t limit;
  size_t length = 0;

  bool Put(std::string_view more) {
    if (more.size() > limit - length) return false;
    if (more.empty()) return true;  // an empty view may have no bytes at all to copy from
    std::memcpy(bytes + length, more.data(), more.size());
    length += more.size();
    return true;
  }
  bool EndsInSlash() const { return length > 0 && bytes[length - 1] == '/'; }
};

}  // namespace

bool HasDrive(std::string_view path) {
  return path.size() >= 2 && IsLetter(path[0]) && path[1] == ':';
}

void DriveVariableName(int index, char (&name)[kDriveVariableSize]) {
  std::memcpy(name, "KARVO_DRIVE_X", kDriveVariableSize);
  name[kDriveVariableSize - 2] = static_cast<char>('A' + index);
}

bool IsDosForm(std::string_view prefix) {
  if (HasDrive(prefix)) return true;
  return prefix.find('\\') != std::string_view::npos && prefix.find('/') == std::string_view::npos;
}

namespace {

// At most 255 bytes hold at most 128 components, each of a byte and a separator.
constexpr size_t kMaxParts = (kMaxPath + 1) / 2;

// The components of `rest` left once "." and ".." are resolved, in `parts`, and in `*up` the
// number of ".." left over once they are all gone, which take components off the end of the
// current directory's.
size_t ResolveDots(std::string_view rest, std::string_view (&parts)[kMaxParts], size_t* up) {
  size_t count = 0;
  *up = 0;
  for (size_t i = 0; i < rest.size();) {
    if (IsSeparator(rest[i])) {
      ++i;
      continue;
    }
    const size_t start = i;
    while (i < rest.size() && !IsSeparator(rest[i])) ++i;
    const std::string_view part = rest.substr(start, i - start);
    if (part == ".") continue;
    if (part == "..") {
      if (count > 0) {
        --count;
      } else {
        ++*up;
      }
      continue;
    }
    parts[count++] = part;
  }
  return count;
}

// The components of `own` (the current directory below its drive's mapping) that are kept, last
// first, in `kept`. Taken from the end, a name goes when a ".." after it is still unmatched
// (`up` of them come from the path), so those above the drive's root fall away. `own` is not
// bounded, but a result of more than 128 components would be longer than 255 bytes: false then.
bool KeepOwn(std::string_view own, size_t up, std::string_view (&kept)[kMaxParts],
             size_t* kept_count) {
  *kept_count = 0;
  for (size_t end = own.size(); end > 0;) {
    const size_t slash = own.rfind('/', end - 1);
    const size_t start = slash == std::string_view::npos ? 0 : slash + 1;
    const std::string_view part = own.substr(start, end - start);
    end = start == 0 ? 0 : start - 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      ++up;
    } else if (up > 0) {
      --up;
    } else if (*kept_count == kMaxParts) {
      return false;
    } else {
      kept[(*kept_count)++] = part;
    }
  }
  return true;
}

}  // namespace

int TranslateDosPath(std::string_view dos_path, const DriveMap& drives, std::string_view cwd,
                     char* out, size_t capacity, size_t* fixed_length) {
  *fixed_length = 0;
  if (capacity == 0) return kPathNotFound;
  out[0] = '\0';
  if (dos_path.size() > kMaxPath || dos_path.find('\0') != std::string_view::npos)
    return kPathNotFound;

  // The directory the path starts from: a drive's mapping, or none for a relative path outside
  // every mapping. A relative path on a drive begins with the current directory's components
  // below the mapping, `own`.
  std::string_view root;
  std::string_view own;
  std::string_view rest = dos_path;
  if (HasDrive(rest)) {
    root = Mapping(drives, (rest[0] & ~0x20) - 'A');
    rest.remove_prefix(2);
    if (root.empty()) return kPathNotFound;
  } else {
    root = DriveHolding(drives, cwd);
    const bool rooted = !rest.empty() && IsSeparator(rest[0]);
    if (rooted && root.empty()) return kPathNotFound;
    if (!rooted && !root.empty()) own = Directory(cwd).substr(root.size());
  }

  std::string_view parts[kMaxParts];
  size_t up = 0;
  const size_t count = ResolveDots(rest, parts, &up);
  std::string_view kept[kMaxParts];
  size_t kept_count = 0;
  if (!KeepOwn(own, up, kept, &kept_count)) return kPathNotFound;

  Output result{out, capacity - 1 < kMaxPath ? capacity - 1 : kMaxPath};
  bool fits = result.Put(root);
  const auto append = [&](std::string_view part) {
    if (result.length > 0 && !result.EndsInSlash()) fits = result.Put("/");
    if (fits) fits = result.Put(part);
  };
  for (size_t i = kept_count; i > 0 && fits; --i) append(kept[i - 1]);
  for (size_t i = 0; i < count && fits; ++i) append(parts[i]);
  if (fits && root.empty() && result.length == 0) {
    fits = result.Put(".");
  } else if (fits && !rest.empty() && IsSeparator(rest.back()) && !result.EndsInSlash()) {
    fits = result.Put("/");
  }
  if (!fits) {
    out[0] = '\0';
    return kPathNotFound;
  }
  out[result.length] = '\0';
  *fixed_length = root.size();
  return kNoFailure;
}

}  // namespace karvo
