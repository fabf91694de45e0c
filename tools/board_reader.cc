#include "tools/board_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

#include "platform/env.h"
#include "platform/file_names.h"
#include "platform/host_dirs.h"
#include "tools/board_description.h"
#include "tools/board_files.h"

namespace karvo::board {

namespace {

constexpr size_t kMaxPath = 255;        // the longest path KARVO names, as the longest text
constexpr int kKeyWidth = 15;           // the longest key, so that the values line up
constexpr int kLastCallerLines = 3;     // KARVO.DAT: name, location, node
constexpr size_t kReadLimit = 1 << 20;  // the door file and KARVO.DAT are read this far at most

// A Linux path for a comment: its bytes as they are, a control byte as "\xNN".
std::string ShowPath(const std::string& path) {
  return HexEscaped(path, [](unsigned char byte) { return byte >= 0x20 && byte != 0x7F; });
}

// "C:\SF\" in quotes, for a comment, so that blanks and an empty prefix show.
std::string Quoted(const std::string& text) {
  return "\"" + ShowText(text) + "\"";
}

std::string DriveName(int index) {
  char name[kDriveVariableSize];
  DriveVariableName(index, name);
  return name;
}

const char* Mapping(const DriveMap& drives, int index) {
  const char* directory = drives.drive[index];
  return directory != nullptr && directory[0] != '\0' ? directory : nullptr;
}

bool IsLetter(char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Where KARVO looks for one file of a prefix.
struct Place {
  std::string path;         // the Linux path, with the names found on disk; empty when none
  std::string nothing;      // when there is no path: why the prefix names no directory
  int lookup = kNoFailure;  // the lookup in any case: kFileNotFound, kPathNotFound, ...
  size_t fixed = 0;         // DOS form: the bytes of `path` that are the drive's directory, exact
};

// Why the DOS-form `prefix`, joined with `name`, names no directory (TranslateDosPath failed).
std::string WhyNothing(const std::string& prefix, const std::string& joined, const DriveMap& drives,
                       const std::string& cwd) {
  if (joined.find('\0') != std::string::npos) return "it holds a NUL byte";
  if (prefix.size() >= 2 && IsLetter(prefix[0]) && prefix[1] == ':') {
    const int index = (prefix[0] & ~0x20) - 'A';
    if (Mapping(drives, index) == nullptr)
      return std::string("drive ") + static_cast<char>('A' + index) + " has no mapping (" +
             DriveName(index) + " is not set)";
  } else if (!prefix.empty() && (prefix[0] == '\\' || prefix[0] == '/')) {
    char path[kMaxPath + 1];
    size_t fixed = 0;
    if (TranslateDosPath("\\", drives, cwd, path, sizeof path, &fixed) != kNoFailure)
      return "it has a root but no drive, and the current directory " + ShowPath(cwd) +
             " lies under no drive mapping";
  }
  return "joined with the file name it is longer than 255 bytes (" + ShowText(joined) + ")";
}

// Where the run looks: the prefix resolved as a run resolves it (platform/host_dirs.h), and the
// file's name then looked up in any case by the env, as the run's open does.
Place Locate(Env* env, const std::string& prefix, const char* name, const DriveMap& drives,
             const std::string& cwd) {
  Place place;
  const std::string joined = prefix + name;
  if (joined.find('\0') != std::string::npos) {
    place.nothing = "it holds a NUL byte";
    return place;
  }
  HostDir dir;
  ResolveHostDir(env, drives, cwd.c_str(), ShortText(prefix), &dir);
  char path[HostDir::kCapacity];
  if (dir.failure != kNoFailure || HostFilePath(dir, name, path) != kNoFailure) {
    place.nothing = IsDosForm(prefix) ? WhyNothing(prefix, joined, drives, cwd)
                                      : "joined with the file name it is longer than 255 bytes";
    return place;
  }
  place.fixed = dir.fixed_length;
  place.lookup = env->ResolveCase(path, sizeof path, std::strlen(dir.directory));
  place.path = path;
  return place;
}

// `path` made absolute for showing, from the current directory `cwd`.
std::string Absolute(const std::string& path, const std::string& cwd) {
  if (path.starts_with('/')) return path;
  return cwd.ends_with('/') ? cwd + path : cwd + "/" + path;
}

// The directory part of `path`, ending in "/": everything up to its last '/', else the current
// directory.
std::string DirectoryOf(const std::string& path, const std::string& cwd) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return Absolute("", cwd);
  return Absolute(path.substr(0, slash + 1), cwd);
}

// Up to `limit` bytes of the file at `path`; false when it cannot be opened or read.
bool ReadBytes(const std::string& path, size_t limit, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(limit, '\0');
  in.read(bytes->data(), static_cast<std::streamsize>(limit));
  bytes->resize(static_cast<size_t>(in.gcount()));
  return !in.bad();
}

// The first `count` lines of a text file as KARVO reads them: a line ends at CR, and an LF right
// after the CR is passed over (a lone LF is part of the line); 0x1A ends the file; a line keeps
// its first 255 bytes. Lines past the end are empty.
std::vector<std::string> TextLines(const std::string& bytes, int count) {
  std::vector<std::string> lines;
  size_t at = 0;
  const size_t end = std::min(bytes.find('\x1A'), bytes.size());
  while (static_cast<int>(lines.size()) < count) {
    if (at >= end) {
      lines.emplace_back();
      continue;
    }
    const size_t cr = std::min(bytes.find('\r', at), end);
    lines.push_back(bytes.substr(at, std::min(cr - at, kMaxPath)));
    at = cr + 1;
    if (at < end && bytes[at] == '\n') ++at;
  }
  return lines;
}

std::string TrimBlanks(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

uint32_t LittleEndian(const std::string& record, int offset, int width) {
  uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i)
    value = value << 8 | static_cast<unsigned char>(record[static_cast<size_t>(offset + i)]);
  return value;
}

// A length byte and that many bytes of text, cut at the end of the record, as KARVO reads it.
std::string LengthPrefixed(const std::string& record, int offset) {
  const size_t length = static_cast<unsigned char>(record[static_cast<size_t>(offset)]);
  const size_t room = kHostRecordSize - static_cast<size_t>(offset) - 1;
  return record.substr(static_cast<size_t>(offset) + 1, std::min(length, room));
}

class Reader {
 public:
  Reader(Env* env, const std::string& cwd, const DriveMap& drives)
      : env_(env), cwd_(cwd), drives_(drives) {}

  BoardReading Read() {
    Comment("karvo-board --read " + ShowPath(cwd_) + ": the board as KARVO finds it run there");
    bool mapped = false;
    for (int i = 0; i < kDriveCount; ++i) {
      if (Mapping(drives_, i) == nullptr) continue;
      Comment("drive " + std::string(1, static_cast<char>('A' + i)) + ": " + DriveName(i) + "=" +
              ShowPath(Mapping(drives_, i)) +
              (IsDirectory(Mapping(drives_, i)) ? "" : " (no such directory)"));
      mapped = true;
    }
    if (!mapped) Comment("no drive mappings (KARVO_DRIVE_A to KARVO_DRIVE_Z are not set)");

    BoardReading reading;
    std::string host_data_path, data_path, bulletin_path;
    const bool door = ReadDoorFile(&host_data_path);
    const bool node = door && ReadNodeFile(host_data_path, &data_path, &bulletin_path);
    const bool system = node && ReadSystemFiles(data_path);
    if (node) ReadBulletins(bulletin_path);
    if (door && !node)
      Comment("the rest of the board is reached through " + std::string(kNodeFileName) +
              ", so it is left out");
    reading.complete = door && node && system;
    reading.description = text_;
    return reading;
  }

 private:
  void Line(const std::string& line) { text_ += line + "\n"; }
  void Comment(const std::string& comment) { Line("# " + comment); }
  void Key(const char* key, const std::string& value) {
    std::string line = key;
    line.resize(kKeyWidth, ' ');
    Line(line + (value.empty() ? " =" : " = " + value));
  }
  void Number(const char* key, int64_t value) { Key(key, std::to_string(value)); }
  void Text(const char* key, const std::string& bytes) { Key(key, EncodeText(bytes)); }

  // Says which Linux directory `prefix` (the value of `key`) names, from where KARVO looks for
  // the file `name` in it, and gives that place.
  Place Directory(const char* key, const std::string& prefix, const char* name) {
    Line("");
    Place place = Locate(env_, prefix, name, drives_, cwd_);
    const std::string shown = std::string(key) + " " + Quoted(prefix);
    if (place.path.empty()) {
      Comment(shown + " names no directory: " + place.nothing);
      return place;
    }
    const bool dos = IsDosForm(prefix);
    const std::string directory = DirectoryOf(place.path, cwd_);
    struct stat st;
    if (IsDirectory(directory)) {
      Comment(shown + " is the directory " + ShowPath(directory));
    } else if (::stat(directory.c_str(), &st) == 0) {
      Comment(shown + " names " + ShowPath(directory) + ", which is no directory");
    } else {
      // The first component that is missing, below the last directory that exists.
      std::string exists = directory;
      do {
        exists.pop_back();
        exists.erase(exists.rfind('/') + 1);
      } while (exists.size() > 1 && !IsDirectory(exists));
      const std::string missing =
          directory.substr(exists.size(), directory.find('/', exists.size()) - exists.size());
      // Below the drive's directory, names were looked up ignoring case.
      const bool any_case =
          dos && exists.size() >= Absolute(place.path.substr(0, place.fixed), cwd_).size();
      Comment(shown + " names " + ShowPath(directory) +
              ", which does not exist: " + ShowPath(exists) + " holds no " + ShowPath(missing) +
              (any_case ? " in any case" : ""));
    }
    const char separator = prefix.empty() ? '/' : prefix.back();
    if (!prefix.empty() && separator != '/' && !(dos && separator == '\\'))
      Comment("it does not end in " + std::string(dos ? "\\" : "/") +
              ", so the file names are joined to its last part: " + ShowText(prefix + name));
    return place;
  }

  // Says whether the file `name` is at `place`: true when it is a regular file there, whose path
  // is then `*path`. A missing file's comment ends in `if_missing`.
  bool Find(const char* name, const Place& place, std::string* path,
            const std::string& if_missing = "") {
    if (place.path.empty()) {
      Comment(std::string(name) + ": not looked for, since its prefix names no directory" +
              if_missing);
      return false;
    }
    const std::string shown = ShowPath(Absolute(place.path, cwd_));
    if (place.lookup == kFileNotFound || place.lookup == kPathNotFound) {
      Comment(std::string(name) + ": missing (looked for as " + shown + ")" + if_missing);
      return false;
    }
    if (place.lookup != kNoFailure) {
      Comment(std::string(name) + ": cannot be looked up (failure " + std::to_string(place.lookup) +
              ") at " + shown);
      return false;
    }
    struct stat st;
    if (::stat(place.path.c_str(), &st) != 0) {
      Comment(std::string(name) + ": " + shown + " cannot be looked up: " + std::strerror(errno));
      return false;
    }
    if (!S_ISREG(st.st_mode)) {
      Comment(std::string(name) + ": " + shown + " is " +
              (S_ISDIR(st.st_mode) ? "a directory" : "no regular file"));
      return false;
    }
    *path = place.path;
    return true;
  }

  // Reads the first record of the host file `name`, whose prefix is `prefix`, at `place`; false,
  // with a comment, when there is none.
  bool Record(const char* name, const std::string& prefix, const Place& place,
              std::string* record) {
    std::string path;
    const std::string stop = "; KARVO stops with \" " + std::string(name) + " not found in " +
                             ShowText(prefix) + "!!  Halting...\"";
    if (!Find(name, place, &path, stop)) return false;
    const std::string shown = ShowPath(Absolute(path, cwd_));
    if (!ReadBytes(path, kHostRecordSize, record)) {
      Comment(std::string(name) + ": " + shown + " cannot be read");
      return false;
    }
    if (record->size() < static_cast<size_t>(kHostRecordSize)) {
      Comment(std::string(name) + ": " + shown + " is shorter than one record (" +
              std::to_string(record->size()) + " of 256 bytes)");
      return false;
    }
    Comment(std::string(name) + ": found as " + shown);
    return true;
  }

  bool ReadDoorFile(std::string* host_data_path) {
    Line("");
    Place place = Locate(env_, "", kDoorFileName, drives_, cwd_);
    if (place.lookup != kNoFailure) {
      Comment(std::string(kDoorFileName) + ": missing in " + ShowPath(cwd_) +
              " (KARVO must be run in the directory that holds it)");
      return false;
    }
    std::string path, bytes;
    if (!Find(kDoorFileName, place, &path)) return false;
    if (!ReadBytes(path, kReadLimit, &bytes)) {
      Comment(std::string(kDoorFileName) + ": " + ShowPath(Absolute(path, cwd_)) +
              " cannot be read");
      return false;
    }
    Comment(std::string(kDoorFileName) + ": found as " + ShowPath(Absolute(path, cwd_)));
    const std::vector<std::string> lines = TextLines(bytes, kDoorLineCount);
    auto line = [&](int number) { return lines[static_cast<size_t>(number - 1)]; };
    Text("CallerName", line(kCallerNameLine));
    Text("ConnectSpeed", line(kConnectSpeedLine));
    Text("HostDataPath", line(kHostDataPathLine));
    Text("ErrorCorrection", line(kErrorCorrectionLine));
    Text("NodeText", line(kNodeTextLine));
    Text("CallerLocation", line(kCallerLocationLine));
    *host_data_path = TrimBlanks(line(kHostDataPathLine));
    return true;
  }

  bool ReadNodeFile(const std::string& host_data_path, std::string* data_path,
                    std::string* bulletin_path) {
    std::string record;
    if (!Record(kNodeFileName, host_data_path,
                Directory("HostDataPath", host_data_path, kNodeFileName), &record))
      return false;
    Number("PrivateAccess", static_cast<unsigned char>(record[kPrivateAccessAt]));
    Number("SysopAvailable", static_cast<unsigned char>(record[kSysopAvailableAt]));
    *data_path = LengthPrefixed(record, kDataPathAt);
    *bulletin_path = LengthPrefixed(record, kBulletinPathAt);
    Text("DataPath", *data_path);
    Text("BulletinPath", *bulletin_path);
    return true;
  }

  bool ReadSystemFiles(const std::string& data_path) {
    std::string record;
    const Place system = Directory("DataPath", data_path, kSystemFileName);
    const bool read = Record(kSystemFileName, data_path, system, &record);
    if (read) {
      Number("CallsToday", LittleEndian(record, kCallsTodayAt, 2));
      Number("MessagesToday", LittleEndian(record, kMessagesTodayAt, 2));
      Number("UploadsToday", LittleEndian(record, kUploadsTodayAt, 2));
      Number("DownloadsToday", LittleEndian(record, kDownloadsTodayAt, 2));
      Number("DoorsToday", static_cast<int16_t>(LittleEndian(record, kDoorsTodayAt, 2)));
      Number("TotalCalls", static_cast<int32_t>(LittleEndian(record, kTotalCallsAt, 4)));
      Text("StartDate", LengthPrefixed(record, kStartDateAt));
      Text("SysopName", LengthPrefixed(record, kSysopNameAt));
      Number("NodeCount", static_cast<unsigned char>(record[kNodeCountAt]));
    }
    ReadUserFile(Locate(env_, data_path, kUserFileName, drives_, cwd_));
    ReadLastCaller(Locate(env_, data_path, kLastCallerFileName, drives_, cwd_));
    return read;
  }

  void ReadUserFile(const Place& place) {
    std::string path;
    if (!Find(kUserFileName, place, &path, "; KARVO counts no callers then")) {
      Key("Users", "none");
      return;
    }
    struct stat st;
    const int64_t size = ::stat(path.c_str(), &st) == 0 ? st.st_size : 0;
    const int64_t records = size / kUserRecordSize;
    std::string found = std::string(kUserFileName) + ": found as " +
                        ShowPath(Absolute(path, cwd_)) + ", " + std::to_string(size) +
                        " bytes: " + std::to_string(records) + " records";
    if (size % kUserRecordSize != 0)
      found += " and " + std::to_string(size % kUserRecordSize) + " bytes more, not counted";
    Comment(found);
    Number("Users", records);
  }

  void ReadLastCaller(const Place& place) {
    std::string path, bytes;
    const bool creatable = place.lookup == kFileNotFound;  // its directory is there
    if (!Find(kLastCallerFileName, place, &path,
              creatable ? "; KARVO creates it on its next run" : ""))
      return;
    const std::string shown = ShowPath(Absolute(path, cwd_));
    if (!ReadBytes(path, kReadLimit, &bytes)) {
      Comment(std::string(kLastCallerFileName) + ": " + shown + " cannot be read");
      return;
    }
    Comment(std::string(kLastCallerFileName) + ": found as " + shown);
    const char* const kWhat[kLastCallerLines] = {"the last caller", "called from", "on node"};
    const std::vector<std::string> lines = TextLines(bytes, kLastCallerLines);
    for (int i = 0; i < kLastCallerLines; ++i)
      Comment("  line " + std::to_string(i + 1) + ", " + kWhat[i] + ": " +
              Quoted(lines[static_cast<size_t>(i)]));
  }

  void ReadBulletins(const std::string& bulletin_path) {
    const char* const kNames[] = {kPlainBulletinName, kColourBulletinName};
    Place first = Directory("BulletinPath", bulletin_path, kNames[0]);
    for (const char* name : kNames) {
      const Place place =
          name == kNames[0] ? first : Locate(env_, bulletin_path, name, drives_, cwd_);
      std::string path;
      if (place.lookup == kFileNotFound) {
        Comment(std::string(name) + ": not there yet; KARVO creates " +
                ShowPath(Absolute(place.path, cwd_)));
      } else if (Find(name, place, &path)) {
        Comment(std::string(name) + ": found as " + ShowPath(Absolute(path, cwd_)));
      }
    }
  }

  Env* const env_;
  const std::string cwd_;
  const DriveMap& drives_;
  std::string text_;
};

}  // namespace

BoardReading ReadBoard(Env* env, const std::string& cwd, const DriveMap& drives) {
  return Reader(env, cwd, drives).Read();
}

}  // namespace karvo::board
