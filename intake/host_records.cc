// SFNODE.DAT, SFSYSTEM.DAT and SFUSERS.DAT: the host board's record files, only ever read.
#include <cstdint>
#include <string_view>

#include "intake/host_data.h"
#include "intake/intake.h"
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

// The first record of `directory` + `name`; when the file cannot be opened, the not-found line
// naming the directory prefix and exit code 1.
void ReadFirstRecord(const ShortText& directory, const char* name, FileSite site, Record& record) {
  File file;
  if (OpenRecordFile(directory, name, kHostRecordSize, site, &file) != kNoFailure) {
    WriteConsoleLine(ShortText(" ") + name + " not found in " + directory + "!!  Halting...");
    EndRun(kExitCannotOpen);
  }
  ReadRecord(file, record);
  CloseFile(file);
}

}  // namespace

void ReadHostRecords() {
  Record record;

  ReadFirstRecord(Door.HostDataPath, "SFNODE.DAT", kSiteNodeFile, record);
  Node.PrivateAccess = record[kPrivateAccessAt];
  Node.SysopAvailable = record[kSysopAvailableAt];
  Node.DataPath = LengthPrefixed(record, kDataPathAt);
  Node.BulletinPath = LengthPrefixed(record, kBulletinPathAt);

  ReadFirstRecord(Node.DataPath, "SFSYSTEM.DAT", kSiteSystemFile, record);
  System.CallsToday = Unsigned16(record, kCallsTodayAt);
  System.MessagesToday = Unsigned16(record, kMessagesTodayAt);
  System.UploadsToday = Unsigned16(record, kUploadsTodayAt);
  System.DownloadsToday = Unsigned16(record, kDownloadsTodayAt);
  System.DoorsToday = Signed16(record, kDoorsTodayAt);
  System.TotalCalls = Signed32(record, kTotalCallsAt);
  System.StartDate = LengthPrefixed(record, kStartDateAt);
  System.SysopName = LengthPrefixed(record, kSysopNameAt);
  System.NodeCount = record[kNodeCountAt];

  // The user file only counts: its whole records, from its size. Without it there are none.
  File users;
  TotalCallers = 0;
  if (OpenRecordFile(Node.DataPath, "SFUSERS.DAT", kUserRecordSize, kSiteUserFile, &users) ==
      kNoFailure) {
    TotalCallers = RecordCount(users);
    CloseFile(users);
  }
}

}  // namespace karvo
