// DOS paths on Linux: a path as a DOS board holds it (C:\SF\DATA\SFSYSTEM.DAT) translated into
// the Linux path of the same file, through drive mappings (drive C is the directory /srv/bbs/c, as
// a DOS emulator or a mounted DOS disk has it). Text work only: no system calls, no heap.
//
// How a DOS path is read where DOS and Linux differ:
// - The drive letter, in either case, selects its mapping; a drive with no mapping names nothing.
// - '\' and '/' both separate components, as DOS itself accepts both. Empty components are passed
//   over: C:\SF\\X is C:\SF\X (so a leading \\ is no network name either).
// - "." is passed over; ".." goes up one component but never above the drive's root: C:\..\..\X
//   is C:\X. So a DOS path on a drive never names a file outside the drive's mapped directory.
// - C:SF\X (a drive without a root) is taken from the drive's root, since there is no per-drive
//   current directory.
// - \SF\X (a root without a drive) is on the drive whose mapped directory holds the current
//   directory; of several, the longest mapping. "Holds" compares text: the current directory
//   equals the mapping or continues it with '/'. The current directory is absolute, so a relative
//   mapping never holds it. Outside every mapping, the path names nothing.
// - SF\X (neither) is relative to the current directory. When a mapping holds the current
//   directory (the longest, as for \SF\X), the path is on that drive, from the current
//   directory's place on it: with C at /srv/bbs/c and the current directory /srv/bbs/c/SF/DOOR,
//   which is C:\SF\DOOR, ..\DATA\X is C:\SF\DATA\X, /srv/bbs/c/SF/DATA/X. The current
//   directory's components below the mapping come first, "." and ".." are resolved over the
//   whole, and ".." stops at the drive's root as above. Outside every mapping the result is
//   relative as well (SF/X), and ".." never goes above the current directory: ..\X is X; what
//   is left of nothing is "." itself.
// - Every other byte is an ordinary byte of a name, kept as it is: case, trailing dots and blanks
//   ("SF." and "SF " are not "SF"), "..." (a name, not two levels up), ':' after the start, bytes
//   0x80 to 0xFF. A NUL byte names nothing.
// - The path as given (the prefix joined with the name) and the result (with the current
//   directory's components, for a relative path on a drive) are each at most 255 bytes, as every
//   file name of the run is; a longer one names nothing.
// - A separator at the end is kept as one '/' ("C:\SF\" is "/srv/bbs/c/SF/"): the path names a
//   directory.
#pragma once

#include <cstddef>
#include <string_view>

namespace karvo {

// The Linux directory of each DOS drive, index 0 for A; nullptr or "" when the drive has no
// mapping. A trailing '/' is ignored ("/srv/bbs/c/" is "/srv/bbs/c"; "/" stays "/").
inline constexpr int kDriveCount = 26;  // A to Z
struct DriveMap {
  const char* drive[kDriveCount];
};

// The name of the environment variable that maps drive `index` (0 for A): KARVO_DRIVE_A to
// KARVO_DRIVE_Z, with its NUL.
constexpr size_t kDriveVariableSize = sizeof "KARVO_DRIVE_X";
void DriveVariableName(int index, char (&name)[kDriveVariableSize]);

// Fills `map` from `lookup`, called as lookup(char letter) for each drive, 'A' to 'Z', and giving
// its directory or nullptr (Env::DosDrive). The directories must outlive the map.
template <class Lookup>
void ReadDriveMap(Lookup&& lookup, DriveMap* map) {
  for (int i = 0; i < kDriveCount; ++i) map->drive[i] = lookup(static_cast<char>('A' + i));
}

// True when a directory prefix from a host file is in DOS form: it begins with a letter (either
// case) and ':', or it holds a '\' and no '/'. Any other prefix is a Linux path, used as it is.
bool IsDosForm(std::string_view prefix);
// True when `path` begins with a drive: a letter (either case) and ':'.
bool HasDrive(std::string_view path);

// Translates `dos_path` (a DOS-form prefix already joined with the file name, by the DOS rule:
// C:\SF\DATA + SFSYSTEM.DAT is C:\SF\DATASFSYSTEM.DAT) into the Linux path `out` (room for
// `capacity` bytes with the NUL), as read above; `cwd` is the absolute current directory, used
// only by the forms without a drive. `*fixed_length` is the number of leading bytes of `out`
// that are the drive's mapped directory (0 for a relative path outside every mapping): their case
// is the mapping's and must not be changed, every component after them may be looked up ignoring
// case (ResolveNames, platform/name_cache.h); those taken from `cwd` already have the disk's case.
// Gives 0, or kPathNotFound (3) when the path names no directory: an unmapped drive, a rooted path
// outside every mapping, a NUL byte, or a path or result longer than 255 bytes or than `capacity`
// allows. On a failure `out` is "" and `*fixed_length` 0.
int TranslateDosPath(std::string_view dos_path, const DriveMap& drives, std::string_view cwd,
                     char* out, size_t capacity, size_t* fixed_length);

}  // namespace karvo
