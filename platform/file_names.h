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

//
// DOS names are 8.3, so there a leftover keeps only its file's extension, and its name is a
// form no sysop uses: "~K", N (new) or O (old), five of the six, then the file's extension:
//
//   C:\SF\ALL.BBS             its temporary file C:\SF\~KNk3Xz9.BBS, its backup C:\SF\~KOk3Xz9.BBS
//
// The files a run replaces in one directory have extensions of their own (BBS, CLR, DAT). The
// build picks the form (KARVO_DOS); both are made and read by the same functions.
enum class LeftoverForm { kLong, kDos };
#ifdef KARVO_DOS
inline constexpr LeftoverForm kLeftoverForm = LeftoverForm::kDos;
#else
inline constexpr LeftoverForm kLeftoverForm = LeftoverForm::kLong;
#endif
inline constexpr char kDosLeftoverLead[] = "~K";
inline constexpr size_t kDosLeftoverRandomLength = 5;

// Writes the temporary or backup name of `base` (a path or a name) of kind `kind`, with the
// bytes at `random` (six; the DOS form takes five), to `out` (room for `capacity` bytes with the
// NUL); false when it does not fit, `random` holds a byte that is no letter or digit, or (in the
// DOS form) the base has no name or an extension over three bytes.
bool LeftoverName(const char* base, Leftover kind, const char* random, char* out, size_t capacity,
                  LeftoverForm form = kLeftoverForm);

// Whether the file name `name` is a temporary or backup name made by LeftoverName in the long
// form; if so, the length of its base (the name of the file it belongs to) and its kind.
bool ParseLeftoverName(const char* name, size_t* base_length, Leftover* kind);

// Whether the file name `entry` is a temporary or backup name that LeftoverName makes of the file
// name `file_name` (either in any case of a to z); if so its kind, and the bytes at the start of
// `entry` that spell the file's name (the long form) or 0 (the DOS form: the file is `file_name`).
bool IsLeftoverOf(const char* entry, const char* file_name, Leftover* kind, size_t* base_length,
                  LeftoverForm form = kLeftoverForm);

// The random bytes of the temporary or backup name (or path) `leftover`, as LeftoverName takes
// them; nullptr when it is no such name.
const char* LeftoverRandomOf(const char* leftover, LeftoverForm form = kLeftoverForm);

// Six letters and digits from the bits of `bits`, for LeftoverName.
void LeftoverRandom(unsigned long long bits, char (&random)[kLeftoverRandomLength]);

}  // namespace karvo
