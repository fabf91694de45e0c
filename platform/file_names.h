// Every file name the program uses, as the host board and KARVO spell them, and the names of the
// temporary files and backups it makes beside the files it replaces. A name is joined to a
// directory prefix from a host file; SFDOORS.DAT is in the current directory.
#pragma once

#include <cstddef>

namespace karvo {

inline constexpr char kDoorFileName[] = "SFDOORS.DAT";      // the door information file
inline constexpr char kNodeFileName[] = "SFNODE.DAT";       // in HostDataPath
inline constexpr char kSystemFileName[] = "SFSYSTEM.DAT";   // in DataPath
inline constexpr char kUserFileName[] = "SFUSERS.DAT";      // in DataPath
inline constexpr char kLastCallerFileName[] = "KARVO.DAT";  // in DataPath
inline constexpr char kPlainBulletinName[] = "ALL.BBS";     // in BulletinPath
inline constexpr char kColourBulletinName[] = "ALL.CLR";    // in BulletinPath
// The board lock, in DataPath and in BulletinPath: runs that share a directory take turns.
inline constexpr char kBoardLockName[] = "KARVO.LCK";
// The most files a run replaces in one directory: KARVO.DAT and both bulletins.
inline constexpr int kMostWrittenFiles = 3;

// A file being replaced gets its new content under a temporary name beside it, and keeps its old
// content under a backup name while a commit puts a set of files in place:
//
//   ALL.BBS.karvo-new-k3Xz9Q   the temporary file of ALL.BBS
//   ALL.BBS.karvo-old-k3Xz9Q   the old ALL.BBS during the commit, the same six as its temporary
//
// The tag is KARVO's own, so that no file a sysop names is ever taken for one (ALL.BBS.backup,
// KARVO.DAT.241225); the six are letters and digits. Both stay valid names on VFAT and SMB.
enum class Leftover { kTemporary, kBackup };
inline constexpr char kTemporaryTag[] = ".karvo-new-";
inline constexpr char kBackupTag[] = ".karvo-old-";
inline constexpr size_t kLeftoverTagLength = sizeof kTemporaryTag - 1;
inline constexpr size_t kLeftoverRandomLength = 6;
// What a temporary or backup name adds to the name of its file.
inline constexpr size_t kLeftoverSuffixLength = kLeftoverTagLength + kLeftoverRandomLength;

// Writes `base` (a path or a name), the tag of `kind` and the six bytes at `random` to `out`
// (room for `capacity` bytes with the NUL); false when it does not fit or `random` holds a byte
// that is no letter or digit.
bool LeftoverName(const char* base, Leftover kind, const char* random, char* out, size_t capacity);

// Whether the file name `name` is a temporary or backup name made by LeftoverName; if so, the
// length of its base (the name of the file it belongs to) and its kind.
bool ParseLeftoverName(const char* name, size_t* base_length, Leftover* kind);

// Six letters and digits from the bits of `bits`, for LeftoverName.
void LeftoverRandom(unsigned long long bits, char (&random)[kLeftoverRandomLength]);

}  // namespace karvo
