#include "tools/board_files.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>

#include "platform/dos_path.h"
#include "platform/env.h"
#include "platform/file_names.h"
#include "platform/name_case.h"

namespace karvo::board {

namespace {

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "board_files: %s\n", what.c_str());
  std::abort();
}

// Writes `bytes` as the whole file at `path`: the empty text, or what failed.
std::string TryWriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) return "cannot write " + path;
  return "";
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::string error = TryWriteFileBytes(path, bytes);
  if (!error.empty()) Die(error);
}

void PutLine(std::vector<std::string>& lines, int line, const std::string& value) {
  lines[static_cast<size_t>(line - 1)] = value;
}

// Replaces each component of `*path` that begins at `from` or later by the entry KARVO would find
// for it (FindNameIgnoringCase), as long as those exist; the first one that does not, and every
// one after it, is new: kept as given, or put in lower case with `lower_case`.
void MatchCase(std::string* path, size_t from, bool lower_case) {
  bool exists = true;
  for (size_t at = from; at < path->size();) {
    if ((*path)[at] == '/') {
      ++at;
      continue;
    }
    const size_t stop = std::min(path->find('/', at), path->size());
    std::string name = path->substr(at, stop - at);
    char found[256];
    if (exists && FindNameIgnoringCase(path->substr(0, at).c_str(), name.c_str(), found,
                                       sizeof found) == kNoFailure) {
      name = found;
    } else {
      exists = false;
      if (lower_case)
        for (char& c : name) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    path->replace(at, stop - at, name);
    at += name.size();
  }
}

// Sets `path` to where the file `name` of `prefix` goes (see TryWriteBoard), `*looked_up_from`
// to where its components that are matched against what exists begin: the empty text, or why
// it goes nowhere. Touches nothing.
std::string Locate(const std::string& root, const Layout& layout, const std::string& prefix,
                   const std::string& name, std::string* path, size_t* looked_up_from) {
  if (IsDosForm(prefix)) {
    DriveMap drives;
    for (int i = 0; i < kDriveCount; ++i) drives.drive[i] = layout.drives[i].c_str();
    char translated[256];
    if (TranslateDosPath(prefix + name, drives, root, translated, sizeof translated,
                         looked_up_from) != kNoFailure)
      return prefix + name + " names no file: its drive has no directory, or it is too long";
    *path = translated;
    // The relative form is under the current directory, `root`; a drive's directory on Windows
    // (D:/BBS) is absolute as a '/' is.
    if (!path->starts_with('/') && !std::filesystem::path(*path).is_absolute()) {
      *path = root + "/" + *path;
      *looked_up_from = root.size() + 1;
    }
  } else {
    *path = prefix.starts_with("/") ? prefix + name : root + "/" + prefix + name;
    *looked_up_from = path->rfind('/') + 1;  // the name only: KARVO takes the directory as given
  }
  return "";
}

// Sets `path` to where the file `name` of `prefix` goes and creates its directory: the empty
// text, or what failed. An empty `name` places the prefix's directory.
std::string TryPlaceFile(const std::string& root, const Layout& layout, const std::string& prefix,
                         const std::string& name, std::string* path) {
  size_t looked_up_from = 0;
  std::string unplaced = Locate(root, layout, prefix, name, path, &looked_up_from);
  if (!unplaced.empty()) return unplaced;
  MatchCase(path, looked_up_from, layout.lower_case_names);
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(*path).parent_path(), error);
  if (error) return "cannot create the directory of " + *path + ": " + error.message();
  return "";
}

// Sets the size of the user file at `path` to `records` records and `extra_bytes` more.
bool SizeUserFile(const std::string& path, int64_t records, int extra_bytes) {
  std::error_code error;
  std::filesystem::resize_file(
      path, static_cast<uintmax_t>(records * kUserRecordSize + extra_bytes), error);
  return !error;
}

}  // namespace

std::vector<std::string> DoorLines(const DoorFields& fields) {
  std::vector<std::string> lines;
  for (int line = 1; line <= kDoorLineCount; ++line)
    lines.push_back("FILLER " + std::to_string(line));
  PutLine(lines, kCallerNameLine, fields.CallerName);
  PutLine(lines, kConnectSpeedLine, fields.ConnectSpeed);
  PutLine(lines, kHostDataPathLine, fields.HostDataPath);
  PutLine(lines, kErrorCorrectionLine, fields.ErrorCorrection);
  PutLine(lines, kNodeTextLine, fields.NodeText);
  PutLine(lines, kCallerLocationLine, fields.CallerLocation);
  return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

std::string EncodeDoorFile(const DoorFields& fields) {
  return JoinLines(DoorLines(fields));
}

void PutByte(std::string& record, int offset, uint8_t value) {
  PutLittleEndian(record, offset, value, 1);
}

void PutLittleEndian(std::string& record, int offset, uint32_t value, int width) {
  for (int i = 0; i < width; ++i) {
    size_t at = static_cast<size_t>(offset + i);
    if (at >= record.size()) Die("a number past the end of the record");
    record[at] = static_cast<char>(value >> (8 * i) & 0xFF);
  }
}

void PutLengthPrefixed(std::string& record, int offset, const std::string& text) {
  if (text.size() > 255) Die("a length-prefixed text of more than 255 bytes");
  PutByte(record, offset, static_cast<uint8_t>(text.size()));
  size_t start = static_cast<size_t>(offset) + 1;
  size_t room = record.size() > start ? record.size() - start : 0;
  record.replace(start, std::min(room, text.size()), text, 0, std::min(room, text.size()));
}

std::string EncodeNodeRecord(const NodeFields& fields, char fill) {
  std::string record(kHostRecordSize, fill);
  PutByte(record, kPrivateAccessAt, fields.PrivateAccess);
  PutByte(record, kSysopAvailableAt, fields.SysopAvailable);
  PutLengthPrefixed(record, kDataPathAt, fields.DataPath);
  PutLengthPrefixed(record, kBulletinPathAt, fields.BulletinPath);
  return record;
}

std::string EncodeSystemRecord(const SystemFields& fields, char fill) {
  std::string record(kHostRecordSize, fill);
  PutLittleEndian(record, kCallsTodayAt, fields.CallsToday, 2);
  PutLittleEndian(record, kMessagesTodayAt, fields.MessagesToday, 2);
  PutLittleEndian(record, kUploadsTodayAt, fields.UploadsToday, 2);
  PutLittleEndian(record, kDownloadsTodayAt, fields.DownloadsToday, 2);
  PutLittleEndian(record, kDoorsTodayAt, static_cast<uint16_t>(fields.DoorsToday), 2);
  PutLittleEndian(record, kTotalCallsAt, static_cast<uint32_t>(fields.TotalCalls), 4);
  PutLengthPrefixed(record, kStartDateAt, fields.StartDate);
  PutLengthPrefixed(record, kSysopNameAt, fields.SysopName);
  PutByte(record, kNodeCountAt, fields.NodeCount);
  return record;
}

bool WriteUserFile(const std::string& path, int64_t records, int extra_bytes) {
  WriteFileBytes(path, "");
  return SizeUserFile(path, records, extra_bytes);
}

std::string TryWriteBoard(const std::string& root, const Board& board, const Layout& layout) {
  std::string path;
  auto place = [&](const std::string& prefix, const char* name) {
    return TryPlaceFile(root, layout, prefix, name, &path);
  };
  // Every file's place is known before the first is written: a board that cannot be laid out
  // is not begun.
  const std::pair<const std::string*, const char*> files[] = {
      {&board.door.HostDataPath, kNodeFileName},
      {&board.node.DataPath, kSystemFileName},
      {&board.node.DataPath, kUserFileName},
      {&board.node.BulletinPath, ""},
  };
  for (const auto& [prefix, name] : files) {
    size_t looked_up_from = 0;
    std::string error = Locate(root, layout, *prefix, name, &path, &looked_up_from);
    if (!error.empty()) return error;
  }
  std::string error = place("", kDoorFileName);
  if (error.empty()) error = TryWriteFileBytes(path, EncodeDoorFile(board.door));
  if (error.empty()) error = place(board.door.HostDataPath, kNodeFileName);
  if (error.empty()) error = TryWriteFileBytes(path, EncodeNodeRecord(board.node));
  if (error.empty()) error = place(board.node.DataPath, kSystemFileName);
  if (error.empty()) error = TryWriteFileBytes(path, EncodeSystemRecord(board.system));
  if (error.empty() && board.users >= 0) {
    error = place(board.node.DataPath, kUserFileName);
    if (error.empty()) error = TryWriteFileBytes(path, "");
    if (error.empty() && !SizeUserFile(path, board.users, 0)) error = "cannot size " + path;
  }
  if (error.empty()) error = place(board.node.BulletinPath, "");
  return error;
}

void WriteBoard(const std::string& root, const Board& board, const Layout& layout) {
  std::string error = TryWriteBoard(root, board, layout);
  if (!error.empty()) Die(error);
}

}  // namespace karvo::board
