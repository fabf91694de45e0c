#include "platform/dos_path.h"

#include <cstdint>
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

bool HasDrive(std::string_view path) {
  return path.size() >= 2 && IsLetter(path[0]) && path[1] == ':';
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
  for (int i = 0; i < 26; ++i) {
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

void DriveVariableName(int index, char (&name)[kDriveVariableSize]) {
  std::memcpy(name, "KARVO_DRIVE_X", kDriveVariableSize);
  name[kDriveVariableSize - 2] = static_cast<char>('A' + index);
}

bool IsDosForm(std::string_view prefix) {
  if (HasDrive(prefix)) return true;
  return prefix.find('\\') != std::string_view::npos && prefix.find('/') == std::string_view::npos;
}

int TranslateDosPath(std::string_view dos_path, const DriveMap& drives, std::string_view cwd,
                     char* out, size_t capacity, size_t* fixed_length) {
  *fixed_length = 0;
  if (capacity == 0) return kPathNotFound;
  out[0] = '\0';
  if (dos_path.size() > kMaxPath || dos_path.find('\0') != std::string_view::npos)
    return kPathNotFound;

  // The directory the path starts from: a drive's mapping, or none for the relative form.
  std::string_view root;
  std::string_view rest = dos_path;
  const bool relative = !HasDrive(rest) && (rest.empty() || !IsSeparator(rest[0]));
  if (HasDrive(rest)) {
    root = Mapping(drives, (rest[0] & ~0x20) - 'A');
    rest.remove_prefix(2);
  } else if (!relative) {
    root = DriveHolding(drives, cwd);
  }
  if (!relative && root.empty()) return kPathNotFound;

  // The components left once "." and ".." are resolved, as places in `rest`. At most 255 bytes
  // hold at most 128 components, each of a byte and a separator.
  struct Part {
    uint16_t at;
    uint16_t length;
  };
  Part parts[(kMaxPath + 1) / 2];
  size_t count = 0;
  for (size_t i = 0; i < rest.size();) {
    if (IsSeparator(rest[i])) {
      ++i;
      continue;
    }
    const size_t start = i;
    while (i < rest.size() && !IsSeparator(rest[i])) ++i;
    const std::string_view part(rest.data() + start, i - start);
    if (part == ".") continue;
    if (part == "..") {
      if (count > 0) --count;
      continue;
    }
    parts[count++] = Part{static_cast<uint16_t>(start), static_cast<uint16_t>(i - start)};
  }

  Output result{out, capacity - 1 < kMaxPath ? capacity - 1 : kMaxPath};
  bool fits = result.Put(root);
  for (size_t i = 0; i < count && fits; ++i) {
    if (result.length > 0 && !result.EndsInSlash()) fits = result.Put("/");
    if (fits) fits = result.Put(std::string_view(rest.data() + parts[i].at, parts[i].length));
  }
  if (fits && relative && result.length == 0) {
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
