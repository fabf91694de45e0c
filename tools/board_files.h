// Host board files built from readable values: the door file SFDOORS.DAT, the node and system
// records of SFNODE.DAT and SFSYSTEM.DAT, and the user file SFUSERS.DAT.
//
// The encoders give the files' bytes and touch no file, so a test can change, repeat or cut them
// before writing them out; the writers put them on disk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos_path.h"

namespace karvo::board {

// --- SFDOORS.DAT -------------------------------------------------------------------------------

// The door file's values that KARVO reads, each on its own line.
struct DoorFields {
  std::string CallerName = "Joe Caller";
  std::string ConnectSpeed = "14400";
  std::string HostDataPath;  // directory prefix of SFNODE.DAT: a Linux path or DOS form
  std::string ErrorCorrection = "TRUE";
  std::string NodeText = "1";
  std::string CallerLocation = "Harbor Town, ME";
};

// Line numbers, from 1.
inline constexpr int kCallerNameLine = 2;
inline constexpr int kConnectSpeedLine = 5;
inline constexpr int kHostDataPathLine = 9;
inline constexpr int kErrorCorrectionLine = 21;
inline constexpr int kNodeTextLine = 24;
inline constexpr int kCallerLocationLine = 32;
inline constexpr int kDoorLineCount = 32;

// The 32 lines (element 0 is line 1): each value at its line, and on every other line a filler
// that names its line number, so a value read from the wrong line shows.
std::vector<std::string> DoorLines(const DoorFields& fields);
// The lines, each followed by CR LF.
std::string JoinLines(const std::vector<std::string>& lines);
std::string EncodeDoorFile(const DoorFields& fields);

// --- SFNODE.DAT and SFSYSTEM.DAT ----------------------------------------------------------------

inline constexpr int kHostRecordSize = 256;

struct NodeFields {
  uint8_t PrivateAccess = 0;
  uint8_t SysopAvailable = 1;
  std::string DataPath;      // prefix of SFSYSTEM.DAT, SFUSERS.DAT and KARVO.DAT
  std::string BulletinPath;  // prefix of ALL.BBS and ALL.CLR
};

// Offsets in a node record.
inline constexpr int kPrivateAccessAt = 5;
inline constexpr int kSysopAvailableAt = 7;
inline constexpr int kDataPathAt = 18;
inline constexpr int kBulletinPathAt = 47;

struct SystemFields {
  uint16_t CallsToday = 12;
  uint16_t MessagesToday = 3;
  uint16_t UploadsToday = 2;
  uint16_t DownloadsToday = 7;
  int16_t DoorsToday = 5;
  int32_t TotalCalls = 48213;
  std::string StartDate = "06-14-93";
  std::string SysopName = "Sam Sysop";
  uint8_t NodeCount = 1;
};

// Offsets in a system record.
inline constexpr int kCallsTodayAt = 1;
inline constexpr int kMessagesTodayAt = 3;
inline constexpr int kUploadsTodayAt = 5;
inline constexpr int kDownloadsTodayAt = 7;
inline constexpr int kDoorsTodayAt = 29;
inline constexpr int kTotalCallsAt = 31;
inline constexpr int kStartDateAt = 44;
inline constexpr int kSysopNameAt = 92;
inline constexpr int kNodeCountAt = 159;

// One 256-byte record; the bytes of no field are `fill`. Numbers are little-endian; a text is its
// length byte and its bytes, and a text that would run past the record keeps its length byte but
// loses its bytes from the record's end on.
std::string EncodeNodeRecord(const NodeFields& fields, char fill = '\0');
std::string EncodeSystemRecord(const SystemFields& fields, char fill = '\0');

// Field writers on a record of any size, for building records by hand.
void PutByte(std::string& record, int offset, uint8_t value);
void PutLittleEndian(std::string& record, int offset, uint32_t value, int width);
void PutLengthPrefixed(std::string& record, int offset, const std::string& text);

// --- SFUSERS.DAT -------------------------------------------------------------------------------

inline constexpr int kUserRecordSize = 315;

// A user file of `records` zero-filled records and `extra_bytes` more. The file is sparse, so a
// huge count costs no disk space; false when the file system refuses a file that large.
bool WriteUserFile(const std::string& path, int64_t records, int extra_bytes = 0);

// --- Whole boards ------------------------------------------------------------------------------

struct Board {
  DoorFields door;
  NodeFields node;
  SystemFields system;
  int64_t users = 0;  // SFUSERS.DAT records; negative: no user file
};

// Where the files go beyond what their prefixes say.
struct Layout {
  // The Linux directory that stands for each DOS drive (index 0 for A), as KARVO_DRIVE_X gives it
  // to KARVO; "" for none.
  std::string drives[kDriveCount];
  // New files, and new directories of DOS-form prefixes, are named in lower case, as on a board
  // copied from a DOS disk.
  bool lower_case_names = false;
};

// The four host files of `board` under `root`: SFDOORS.DAT in `root`, the others at
// their prefixes joined with the file names as KARVO joins them. A Linux prefix is taken relative
// to `root` unless it starts with "/". A DOS-form prefix (C:\SF\DATA\) is translated as KARVO
// translates it, through `layout`'s drives, with `root` as the current directory. Missing
// directories, the bulletin directory's included, are created.
//
// Each file goes where KARVO finds it, and so does each directory of a DOS-form prefix (KARVO
// looks those up ignoring case; a Linux prefix's directories are used as given): one that exists
// in another case, and not in the case asked for, is written under its own name; a new one takes
// the case asked for, or lower case with `lower_case_names`. Aborts on failure.
void WriteBoard(const std::string& root, const Board& board, const Layout& layout = {});
// The same, reporting a failure instead: the empty text on success, else what failed. A file
// whose place its prefix does not give fails before anything is written; files written before a
// later failure (a directory that cannot be made, a full disk) stay.
std::string TryWriteBoard(const std::string& root, const Board& board, const Layout& layout = {});

}  // namespace karvo::board
