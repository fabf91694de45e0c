// SFNODE.DAT, SFSYSTEM.DAT and SFUSERS.DAT: the host board's record files, only ever read.
#include <cstdint>
#include <string_view>

#include "intake/host_data.h"
#include "intake/intake.h"
#include "platform/file_names.h"
#include "platform/runtime.h"

namespace karvo {

namespace {

constexpr int kHostRecordSize = 256;
constexpr int kUserRecordSize = 315;

// Field offsets in the first record of SFNODE.DAT.
constexpr int kPrivateAccessAt = 5;
constexpr int kSysopAvailableAt = 7;
constexpr int kDataPathAt = 18;
constexpr int kBulletinPathAt = 47;

// Field offsets in the first record of SFSYSTEM.DAT.
constexpr int kCallsTodayAt = 1;
constexpr int kMessagesTodayAt = 3;
constexpr int kUploadsTodayAt = 5;
constexpr int kDownloadsTodayAt = 7;
constexpr int kDoorsTodayAt = 29;
constexpr int kTotalCallsAt = 31;
constexpr int kStartDateAt = 44;
constexpr int kSysopNameAt = 92;
constexpr int kNodeCountAt = 159;

using Record = unsigned char[kHostRecordSize];

uint16_t Unsigned16(const Record& record, int offset) {
  return static_cast<uint16_t>(record[offset] | record[offset + 1] << 8);
}

int16_t Signed16(const Record& record, int offset) {
  return static_cast<int16_t>(Unsigned16(record, offset));
}

int32_t Signed32(const Record& record, int offset) {
  uint32_t bits = static_cast<uint32_t>(record[offset]) |
                  static_cast<uint32_t>(record[offset + 1]) << 8 |
                  static_cast<uint32_t>(record[offset + 2]) << 16 |
                  static_cast<uint32_t>(record[offset + 3]) << 24;
  return static_cast<int32_t>(bits);
}

// A length byte and that many bytes of text, cut at the end of the record.
ShortText LengthPrefixed(const Record& record, int offset) {
  int length = record[offset];
  int room = kHostRecordSize - offset - 1;
  if (length > room) length = room;
  return ShortText(std::string_view(reinterpret_cast<const char*>(record + offset + 1),
                                    static_cast<size_t>(length)));
}

// The first record of `directory` + `name`; false when the file cannot be opened.
bool ReadFirstRecord(const ShortText& directory, const char* name, FileSite site, Record& record) {
  File file;
  if (OpenRecordFile(directory, name, kHostRecordSize, site, &file) != kNoFailure) return false;
  ReadRecord(file, record);
  CloseFile(file);
  return true;
}

}  // namespace

MissingHostFile ReadHostRecords(HostData* host) {
  Record record;

  if (!ReadFirstRecord(host->Door.HostDataPath, kNodeFileName, kSiteNodeFile, record))
    return MissingHostFile::kNodeFile;
  NodeRecord& node = host->Node;
  node.PrivateAccess = record[kPrivateAccessAt];
  node.SysopAvailable = record[kSysopAvailableAt];
  node.DataPath = LengthPrefixed(record, kDataPathAt);
  node.BulletinPath = LengthPrefixed(record, kBulletinPathAt);

  if (!ReadFirstRecord(node.DataPath, kSystemFileName, kSiteSystemFile, record))
    return MissingHostFile::kSystemFile;
  SystemRecord& system = host->System;
  system.CallsToday = Unsigned16(record, kCallsTodayAt);
  system.MessagesToday = Unsigned16(record, kMessagesTodayAt);
  system.UploadsToday = Unsigned16(record, kUploadsTodayAt);
  system.DownloadsToday = Unsigned16(record, kDownloadsTodayAt);
  system.DoorsToday = Signed16(record, kDoorsTodayAt);
  system.TotalCalls = Signed32(record, kTotalCallsAt);
  system.StartDate = LengthPrefixed(record, kStartDateAt);
  system.SysopName = LengthPrefixed(record, kSysopNameAt);
  system.NodeCount = record[kNodeCountAt];

  // The user file only counts: its whole records, from its size. Without it there are none.
  File users;
  host->TotalCallers = 0;
  if (OpenRecordFile(node.DataPath, kUserFileName, kUserRecordSize, kSiteUserFile, &users) ==
      kNoFailure) {
    host->TotalCallers = RecordCount(users);
    CloseFile(users);
  }
  return MissingHostFile::kNone;
}

}  // namespace karvo
