// Host directories: a directory prefix from a host file (HostDataPath, DataPath, BulletinPath)
// in the form the run uses it, made once and then joined with each file name.
//
// The board joins a prefix and a file name as they are, with no separator added: C:\BBS\ and
// SFNODE.DAT are C:\BBS\SFNODE.DAT, and C:\BBS and SFNODE.DAT are C:\BBSSFNODE.DAT, the file
// BBSSFNODE.DAT in C:\. So a prefix is cut after its last separator: before it is the directory,
// translated when in DOS form (platform/dos_path.h) and its directories found in whatever case
// they have on the disk; after it is the lead, which begins the name of every file joined to it.
//
// A name's case is looked up at three places, each for what the others do not do. On the POSIX
// env each costs nothing while the names on the disk are as given, and each later one finds in
// the listings the earlier ones read:
// - ResolveHostDir, once a run, a DOS-form prefix's directories: `directory` is used as it
//   stands where no file name is joined to it (a marked directory's leftovers are listed from
//   it; the board reader shows it).
// - RunFilePath, a file's own name in a DOS-form directory, before the file is opened or made:
//   an upper-case DOS name on a lower-case disk would otherwise be tried and found missing at
//   every open.
// - The env's Open, CreateTemp and OpenLock, any path whose name is missing as given: a
//   POSIX-form prefix's files and the door file in the current directory, on a board copied
//   from a DOS disk.
#pragma once

#include <cstddef>

#include "platform/dos_path.h"
#include "platform/env.h"
#include "platform/short_text.h"

namespace karvo {

struct HostDir {
  static constexpr size_t kCapacity = ShortText::kMaxLength + 1;
  ShortText prefix;  // as the host file holds it
  // kPathNotFound when the prefix names no directory: a NUL byte in it, a DOS drive without a
  // mapping, a rooted DOS path outside every mapping, over 255 bytes once translated.
  int failure = kNoFailure;
  bool dos_form = false;           // the prefix is in DOS form: its names have no case
  char directory[kCapacity] = {};  // "" for the current directory, else ending in '/'
  // The bytes at the start of `directory` that are a drive's own directory, as its mapping sets
  // it: never looked up in another case.
  size_t fixed_length = 0;
  size_t lead_length = 0;  // the bytes of the prefix after its last separator
  char lead[kCapacity] = {};
};

// Whether the DOS-form prefix `prefix` is read from the current directory (a relative or a
// rooted DOS path), so that ResolveHostDir needs it.
bool NeedsCurrentDirectory(const ShortText& prefix);

// Makes `dir` for `prefix`. `drives` are the drive mappings and `cwd` the absolute current
// directory ("" when unknown), both used only for a DOS-form prefix; `env` finds the directories'
// names in any case.
void ResolveHostDir(Env* env, const DriveMap& drives, const char* cwd, const ShortText& prefix,
                    HostDir* dir);

// The path of the file `name` in `dir`, in `path` (HostDir::kCapacity bytes): the directory, the
// lead and the name. Gives 0, or kPathNotFound when `dir` names no directory or the prefix and
// the name together, or the path, take more than 255 bytes.
int HostFilePath(const HostDir& dir, const char* name, char* path);

namespace run_state {

// The host directory of the prefix `prefix`, resolved the first time the run asks for it and kept
// in the run's state; the drive mappings and the current directory are read when first needed.
const HostDir& HostDirOf(const ShortText& prefix);
// The path of the file `name` in the host directory of `prefix`, in `path` (HostDir::kCapacity
// bytes). In a DOS-form directory the file's own name is then found in whatever case the disk has
// it, as its directories were (one listing of the directory, kept for the run). Gives 0, or
// kPathNotFound when the two name no file (HostFilePath).
int RunFilePath(const ShortText& prefix, const char* name, char* path);

}  // namespace run_state

}  // namespace karvo
