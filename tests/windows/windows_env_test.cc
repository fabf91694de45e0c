// WindowsEnv: what differs from PosixEnv, through the real Windows calls (under Wine in
// scripts/test-windows): the command tail, the drive rules of DOS paths, the failure numbers,
// replacing a file another process holds open, the lock, the control events, the tones.
#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos_path.h"
#include "platform/file_names.h"
#include "platform/host_dirs.h"
#include "platform/replace.h"
#include "platform/windows/windows_env.h"
#include "platform/windows/windows_failure.h"
#include "platform/windows/windows_wide.h"
#include "tests/support/scratch_dir.h"

namespace karvo {
namespace {

using testing::FileExists;
using testing::ListDir;
using testing::ReadFileBytes;
using testing::ScratchDir;
using testing::WriteFileBytes;

// `path` as WindowsEnv gives paths: '/' separators and "/X:" for the drive, its letter upper case.
std::string RunForm(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  if (path.size() >= 2 && path[1] == ':')
    path = "/" + std::string(1, static_cast<char>(path[0] & ~0x20)) + path.substr(1);
  return path;
}

// The absolute Windows path of `path` in UTF-16.
std::wstring FullPathW(const std::wstring& path) {
  wchar_t full[MAX_PATH * 2];
  const DWORD length = GetFullPathNameW(path.c_str(), MAX_PATH * 2, full, nullptr);
  return length > 0 && length < MAX_PATH * 2 ? std::wstring(full, length) : L"";
}

// The absolute Windows path of `path`, as GetFullPathName makes it.
std::string FullPath(const std::string& path) {
  char full[MAX_PATH * 2];
  const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  return length > 0 && length < sizeof full ? std::string(full, length) : "";
}

std::string FlipCase(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    } else if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return text;
}

TEST(CommandTailTest, WhatFollowsTheProgramsName) {
  const struct {
    const char* line;
    const char* tail;
  } cases[] = {
      {"karvo.exe /B\"Night Harbor ][\" /N\"Sam Sysop\"", "/B\"Night Harbor ][\" /N\"Sam Sysop\""},
      // The quotes of the name end it; those of the parameters are the parameters' own.
      {"\"C:\\Door Kit\\karvo.exe\" /B[Night Harbor]", "/B[Night Harbor]"},
      {"\"C:\\Door Kit\\karvo.exe\"/B\"X\"", "/B\"X\""},
      {"C:\\DOORS\\KARVO.EXE\t\t/B\"A  B\"  /N\"C\"", "/B\"A  B\"  /N\"C\""},
      {"karvo.exe", ""},
      {"karvo.exe   ", ""},
      {"\"karvo.exe /B\"X\"", "X\""},  // the name ends at its second quote, wherever that is
      {"\"never closed /B\"", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_STREQ(WindowsEnv::CommandTail(c.line), c.tail);
  }
}

TEST(FailureOfTest, WindowsErrorsGiveDosNumbers) {
  const struct {
    DWORD error;
    int number;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, 2},       {ERROR_PATH_NOT_FOUND, 3},      {ERROR_INVALID_NAME, 3},
      {ERROR_FILENAME_EXCED_RANGE, 3}, {ERROR_TOO_MANY_OPEN_FILES, 4}, {ERROR_ACCESS_DENIED, 5},
      {ERROR_SHARING_VIOLATION, 5},    {ERROR_WRITE_PROTECT, 5},       {ERROR_LOCK_VIOLATION, 33},
      {ERROR_DISK_FULL, 101},          {ERROR_HANDLE_DISK_FULL, 101},  {ERROR_INVALID_HANDLE, 103},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(FailureOf(c.error, kDiskReadError), c.number);
  }
  // An error with no closer meaning is the caller's nearest number.
  EXPECT_EQ(FailureOf(ERROR_GEN_FAILURE, kDiskReadError), kDiskReadError);
  EXPECT_EQ(FailureOf(ERROR_GEN_FAILURE, kDiskWriteError), kDiskWriteError);
}

// The drive rules: an unset drive is the Windows drive of its letter, a setting is made absolute
// in the run's form, and the current directory is in that form too.
TEST(DriveRulesTest, DriveDirectoriesAndTheCurrentDirectory) {
  ScratchDir dir;
  ASSERT_TRUE(CreateDirectoryA("Board", nullptr));
  const std::string here = FullPath(".");
  ASSERT_GE(here.size(), 3u);
  const std::string drive = std::string(1, static_cast<char>(here[0] & ~0x20));
  char out[512];
  // The current directory is on this drive, and is not its root.
  const std::string drive_alone = drive + ":";
  const std::string quoted_drive = "\"" + drive_alone + "\"";
  const struct {
    const char* letter_and_value[2];
    std::string directory;
  } cases[] = {
      {{"C", nullptr}, "/C:"},
      {{"q", nullptr}, "/Q:"},
      {{"C", ""}, ""},             // set to nothing: no directory at all
      {{"C", "bbs\\c"}, "bbs/c"},  // relative: kept, as on Linux
      // As cmd.exe's `set` keeps them: the quotes of a whole value come off, a drive alone is
      // its root, not its current directory.
      {{"C", "\"bbs\\c\""}, "bbs/c"},
      {{"C", "\"\""}, ""},
      {{"C", "\"bbs"}, "\"bbs"},  // no pair: as it stands
      {{"C", drive_alone.c_str()}, "/" + drive + ":/"},
      {{"C", quoted_drive.c_str()}, "/" + drive + ":/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.letter_and_value[1] == nullptr ? "unset" : c.letter_and_value[1]);
    ASSERT_TRUE(WindowsEnv::DriveDirectory(c.letter_and_value[0][0], c.letter_and_value[1], out,
                                           sizeof out));
    EXPECT_EQ(std::string(out), c.directory);
  }
  // An absolute setting in any case and with either separator is the disk's own spelling.
  const std::string board = here + "\\Board";
  std::string given = FlipCase(board);
  std::replace(given.begin(), given.end(), '\\', '/');
  ASSERT_TRUE(WindowsEnv::DriveDirectory('C', given.c_str(), out, sizeof out));
  EXPECT_EQ(std::string(out), RunForm(board));
  ASSERT_TRUE(CreateDirectoryA("My Boards", nullptr));
  ASSERT_TRUE(
      WindowsEnv::DriveDirectory('C', ("\"" + here + "\\my boards\"").c_str(), out, sizeof out));
  EXPECT_EQ(std::string(out), RunForm(here + "\\My Boards"));
  // A rooted one is on the current drive.
  ASSERT_TRUE(WindowsEnv::DriveDirectory('C', "\\KARVO\\BBS", out, sizeof out));
  EXPECT_EQ(std::string(out), "/" + drive + ":/KARVO/BBS");
  // What does not fit is refused.
  EXPECT_FALSE(WindowsEnv::DriveDirectory('C', nullptr, out, 3));

  WindowsEnv env(false);
  ASSERT_EQ(env.CurrentDirectory(out, sizeof out), kNoFailure);
  EXPECT_EQ(std::string(out), RunForm(here));
  EXPECT_EQ(env.CurrentDirectory(out, 4), kPathNotFound);

  ASSERT_TRUE(SetEnvironmentVariableA("KARVO_DRIVE_Q", nullptr));
  EXPECT_STREQ(env.DosDrive('Q'), "/Q:");
  ASSERT_TRUE(SetEnvironmentVariableA("KARVO_DRIVE_Q", given.c_str()));
  EXPECT_EQ(std::string(env.DosDrive('Q')), RunForm(board));
  // Set to nothing, it names no directory, as on Linux; it is not the drive of its letter.
  ASSERT_TRUE(SetEnvironmentVariableA("KARVO_DRIVE_Q", ""));
  EXPECT_STREQ(env.DosDrive('Q'), "");
  ASSERT_TRUE(SetEnvironmentVariableA("KARVO_DRIVE_Q", nullptr));
  // A variable is the C library's, a drive's too: its value as set. The drive's directory is
  // DosDrive's.
  _putenv("KARVO_LOCK_WAIT=7");
  EXPECT_STREQ(env.Variable("KARVO_LOCK_WAIT"), "7");
  _putenv(("KARVO_DRIVE_Q=" + given).c_str());
  EXPECT_STREQ(env.Variable("KARVO_DRIVE_Q"), given.c_str());
  EXPECT_EQ(std::string(env.DosDrive('Q')), RunForm(board));
  _putenv("KARVO_DRIVE_Q=");
  _putenv("KARVO_LOCK_WAIT=");
  EXPECT_EQ(env.Variable("KARVO_DRIVE_q"), nullptr);
}

// A board's DOS paths through WindowsEnv: as a DOSBox board on Windows (drive C mapped), and as a
// board on a real drive (nothing mapped). The files are then opened by the paths made.
TEST(DriveRulesTest, DosPathsOfABoardOnAMappedAndOnARealDrive) {
  ScratchDir dir;
  for (const char* sub : {"c", "c\\SF", "c\\SF\\DATA", "c\\SF\\DOOR", "c\\X"})
    ASSERT_TRUE(CreateDirectoryA(sub, nullptr)) << sub;
  WriteFileBytes("c/SF/DATA/SFSYSTEM.DAT", "system");
  WriteFileBytes("c/X/SFSYSTEM.DAT", "x");
  const std::string c = FullPath("c");
  ASSERT_EQ(_chdir("c\\SF\\DOOR"), 0);
  WindowsEnv env(false);
  char cwd[512];
  ASSERT_EQ(env.CurrentDirectory(cwd, sizeof cwd), kNoFailure);
  const std::string mapped = RunForm(c);
  // The mapping as KARVO_DRIVE_C=<c> gives it; the other drives unset.
  char drive_c[512];
  ASSERT_TRUE(WindowsEnv::DriveDirectory('C', FlipCase(c).c_str(), drive_c, sizeof drive_c));
  char unset[26][8];
  DriveMap drives = {};
  for (int i = 0; i < 26; ++i) {
    ASSERT_TRUE(WindowsEnv::DriveDirectory(static_cast<char>('A' + i), nullptr, unset[i], 8));
    drives.drive[i] = unset[i];
  }
  DriveMap mapped_c = drives;
  mapped_c.drive['C' - 'A'] = drive_c;
  const std::string real_sf = RunForm(c) + "/SF/DATA/";  // c on the real drive, by its own path
  const struct {
    const char* what;
    std::string prefix;
    const DriveMap* map;
    std::string directory;
  } cases[] = {
      {"mapped drive", "C:\\SF\\DATA\\", &mapped_c, mapped + "/SF/DATA/"},
      {"rooted, on the drive that holds the cwd", "\\SF\\DATA\\", &mapped_c, mapped + "/SF/DATA/"},
      {"relative, up from the cwd's place", "..\\DATA\\", &mapped_c, mapped + "/SF/DATA/"},
      {".. stops at the drive's root", "..\\..\\..\\..\\X\\", &mapped_c, mapped + "/X/"},
      {"a real drive: the path as it stands", c + "\\SF\\DATA\\", &drives, real_sf},
      {"relative on a real drive", "..\\DATA\\", &drives, real_sf},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    HostDir host;
    ResolveHostDir(&env, *k.map, cwd, ShortText(k.prefix), &host);
    ASSERT_EQ(host.failure, kNoFailure);
    EXPECT_EQ(std::string(host.directory), k.directory);
    char path[HostDir::kCapacity];
    ASSERT_EQ(HostFilePath(host, "SFSYSTEM.DAT", path), kNoFailure);
    int handle = -1;
    ASSERT_EQ(env.Open(path, OpenMode::kRead, &handle, nullptr), kNoFailure) << path;
    char bytes[16];
    size_t got = 0;
    EXPECT_EQ(env.Read(handle, bytes, sizeof bytes, &got), kNoFailure);
    EXPECT_EQ(std::string(bytes, got), std::string(k.directory).ends_with("/X/") ? "x" : "system");
    EXPECT_EQ(env.Close(handle), kNoFailure);
  }
  ASSERT_EQ(_chdir(dir.path().c_str()), 0);
}

TEST(WindowsFilesTest, OpenAndCreateGiveTheFailureNumber) {
  ScratchDir dir;
  ASSERT_TRUE(CreateDirectoryA("SUB", nullptr));
  WriteFileBytes("RO.DAT", "read-only");
  ASSERT_TRUE(SetFileAttributesA("RO.DAT", FILE_ATTRIBUTE_READONLY));
  WindowsEnv env(false);
  int handle = -1;
  const struct {
    const char* path;
    OpenMode mode;
    int failure;
  } opens[] = {
      {"NONE.DAT", OpenMode::kRead, kFileNotFound}, {"NONE/X.DAT", OpenMode::kRead, kPathNotFound},
      {"SUB", OpenMode::kRead, kAccessDenied},  // a directory
      {"NUL", OpenMode::kRead, kAccessDenied},  // a device
      {"RO.DAT", OpenMode::kAppend, kAccessDenied}, {"RO.DAT", OpenMode::kRead, kNoFailure},
  };
  for (const auto& c : opens) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(env.Open(c.path, c.mode, &handle, nullptr), c.failure);
    if (c.failure == kNoFailure) {
      EXPECT_EQ(env.Close(handle), kNoFailure);
    }
  }
  char target[kTargetCapacity];
  char temp[kTempCapacity];
  bool exists = true;
  for (const char* refused : {"RO.DAT", "SUB"}) {
    SCOPED_TRACE(refused);
    std::strcpy(target, refused);
    EXPECT_EQ(env.CreateTemp(target, sizeof target, nullptr, temp, sizeof temp, &handle, &exists),
              kAccessDenied);
  }
  std::strcpy(target, "NONE/ALL.BBS");
  EXPECT_EQ(env.CreateTemp(target, sizeof target, nullptr, temp, sizeof temp, &handle, &exists),
            kPathNotFound);
  EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"RO.DAT", "SUB"}));
  SetFileAttributesA("RO.DAT", FILE_ATTRIBUTE_NORMAL);
}

// Only a symbolic link and a junction are links: a deduplicated, cloud-kept or otherwise
// reparsed file is an ordinary file, opened, replaced and cleared as any other. Wine shows no
// reparse points (a Linux link is the file it names), so the rule is held to the tags here.
TEST(WindowsFilesTest, OnlySymbolicLinksAndJunctionsAreLinks) {
  constexpr DWORD kReparse = FILE_ATTRIBUTE_REPARSE_POINT;
  constexpr DWORD kDedup = 0x80000013;  // IO_REPARSE_TAG_DEDUP
  constexpr DWORD kCloud = 0x9000001A;  // IO_REPARSE_TAG_CLOUD_6, a OneDrive file
  constexpr DWORD kWof = 0x80000017;    // IO_REPARSE_TAG_WOF, a compressed system file
  const struct {
    DWORD attributes, tag;
    bool followed;
    FileKind kind;
  } cases[] = {
      {FILE_ATTRIBUTE_NORMAL, 0, false, FileKind::kRegular},
      {FILE_ATTRIBUTE_ARCHIVE | kReparse, IO_REPARSE_TAG_SYMLINK, false, FileKind::kSymbolicLink},
      {kReparse, IO_REPARSE_TAG_MOUNT_POINT, false, FileKind::kSymbolicLink},
      {kReparse, IO_REPARSE_TAG_SYMLINK, true, FileKind::kRegular},
      {kReparse, kDedup, false, FileKind::kRegular},
      {kReparse | FILE_ATTRIBUTE_OFFLINE, kCloud, false, FileKind::kRegular},
      {kReparse, kWof, false, FileKind::kRegular},
      {FILE_ATTRIBUTE_DIRECTORY | kReparse, IO_REPARSE_TAG_MOUNT_POINT, false,
       FileKind::kDirectory},
      {FILE_ATTRIBUTE_DEVICE, 0, false, FileKind::kOther},
      // The tag of a name that is no reparse point means nothing.
      {FILE_ATTRIBUTE_NORMAL, IO_REPARSE_TAG_SYMLINK, false, FileKind::kRegular},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.attributes << " " << c.tag);
    EXPECT_EQ(WindowsEnv::KindOf(c.attributes, c.tag, c.followed), c.kind);
  }
}

// The names `env` lists in `directory` (regular files only), or none when it cannot be listed.
std::vector<std::string> Entries(WindowsEnv& env, const std::string& directory) {
  std::vector<std::string> names;
  int list = -1;
  if (env.OpenDirectory(directory.c_str(), &list) != kNoFailure) return names;
  char name[kTempCapacity];
  while (env.NextEntry(list, name, sizeof name) == kNoFailure && name[0] != '\0')
    names.push_back(name);
  env.CloseDirectory(list);
  return names;
}

// The whole replacement on a drive path in the run's form: a temporary file beside the target,
// named as LeftoverName makes it, renamed over the old file; the directory listing gives regular
// files only.
TEST(WindowsFilesTest, ReplacementThroughTheRunsPaths) {
  ScratchDir dir;
  WriteFileBytes("ALL.BBS", "old");
  ASSERT_TRUE(CreateDirectoryA("ALL.CLR.karvo-new-dirdir", nullptr));
  WindowsEnv env(false);
  const std::string target_path = RunForm(FullPath("ALL.BBS"));
  char target[kTargetCapacity];
  std::strcpy(target, target_path.c_str());
  char temp[kTempCapacity];
  int handle = -1;
  bool exists = false;
  ASSERT_EQ(env.CreateTemp(target, sizeof target, nullptr, temp, sizeof temp, &handle, &exists),
            kNoFailure);
  EXPECT_TRUE(exists);
  size_t base = 0;
  Leftover kind = Leftover::kBackup;
  ASSERT_TRUE(ParseLeftoverName(temp, &base, &kind));
  EXPECT_EQ(std::string(temp, base), target_path);
  EXPECT_EQ(kind, Leftover::kTemporary);
  ASSERT_EQ(env.Write(handle, "new", 3), kNoFailure);
  ASSERT_EQ(env.Sync(handle), kNoFailure);
  ASSERT_EQ(env.Close(handle), kNoFailure);
  EXPECT_EQ(ReadFileBytes("ALL.BBS"), "old");
  ASSERT_EQ(env.Rename(temp, target), kNoFailure);
  EXPECT_EQ(ReadFileBytes("ALL.BBS"), "new");
  EXPECT_EQ(env.SyncDirectory(RunForm(FullPath(".") + "\\").c_str()), kNoFailure);

  EXPECT_EQ(Entries(env, RunForm(FullPath(".") + "\\")), std::vector<std::string>{"ALL.BBS"});
  int list = -1;
  EXPECT_EQ(env.OpenDirectory("NONE/", &list), kPathNotFound);
}

// A file's DACL, owner and group in SDDL, or "" when they cannot be read.
std::string SecurityText(const char* path) {
  const SECURITY_INFORMATION kept =
      DACL_SECURITY_INFORMATION | OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION;
  std::vector<unsigned char> descriptor(65536);
  DWORD needed = 0;
  if (!GetFileSecurityA(path, kept, descriptor.data(), static_cast<DWORD>(descriptor.size()),
                        &needed))
    return "";
  char* text = nullptr;
  if (!ConvertSecurityDescriptorToStringSecurityDescriptorA(descriptor.data(), SDDL_REVISION_1,
                                                            kept, &text, nullptr))
    return "";
  std::string result = text;
  LocalFree(text);
  return result;
}

// Replaces `name` in the current directory with "new" through `env`, as a commit does.
void Replace(WindowsEnv& env, const char* name) {
  char target[kTargetCapacity];
  std::strcpy(target, RunForm(FullPath(name)).c_str());
  char temp[kTempCapacity];
  int handle = -1;
  bool exists = false;
  ASSERT_EQ(env.CreateTemp(target, sizeof target, nullptr, temp, sizeof temp, &handle, &exists),
            kNoFailure);
  ASSERT_EQ(env.Write(handle, "new", 3), kNoFailure);
  ASSERT_EQ(env.Close(handle), kNoFailure);
  ASSERT_EQ(env.Rename(temp, target), kNoFailure);
}

// A replaced file keeps who may read and write it (its DACL, and its owner and group) and
// whether it is hidden or a system file; its archive attribute is set, since its content is new.
// A new file gets its directory's. The DACLs are one that only its owner may touch and one that
// the web server's account (here Everyone) may read as well. Wine keeps no descriptor of its
// own on a Linux file: it gives the one the file's mode means, and makes the mode of a new file
// from the descriptor given, under the umask; so a 0600 file stays 0600 here, where it would be
// 0644 as the directory gives it.
TEST(WindowsFilesTest, AReplacedFileKeepsItsAccessAndAttributes) {
  ScratchDir dir;
  WindowsEnv env(false);
  WriteFileBytes("PLAIN.BBS", "old");
  Replace(env, "PLAIN.BBS");
  Replace(env, "NEW.BBS");
  const std::string folders = SecurityText("NEW.BBS");
  ASSERT_NE(folders, "");
  EXPECT_EQ(SecurityText("PLAIN.BBS"), folders);
  const struct {
    const char* dacl;
    DWORD attributes;
  } cases[] = {
      {"D:P(A;;FA;;;OW)", FILE_ATTRIBUTE_HIDDEN},
      {"D:P(A;;FA;;;OW)(A;;FR;;;WD)", FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN},
      {"D:P(A;;FA;;;OW)", FILE_ATTRIBUTE_NORMAL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dacl);
    DeleteFileA("ALL.BBS");
    WriteFileBytes("ALL.BBS", "old");
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(c.dacl, SDDL_REVISION_1,
                                                                     &descriptor, nullptr));
    ASSERT_TRUE(SetFileSecurityA("ALL.BBS", DACL_SECURITY_INFORMATION, descriptor));
    LocalFree(descriptor);
    // Wine gives the owner's rights (OW) no Linux mode bits: run by a user who is not root, the
    // file is then closed even to its owner, which root is not kept out by.
    HANDLE probe = CreateFileA("ALL.BBS", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE)
      GTEST_SKIP() << "Wine closes a file with this DACL to a user who is not root";
    CloseHandle(probe);
    ASSERT_TRUE(SetFileAttributesA("ALL.BBS", c.attributes));
    const std::string old = SecurityText("ALL.BBS");
    Replace(env, "ALL.BBS");
    EXPECT_EQ(ReadFileBytes("ALL.BBS"), "new");
    EXPECT_EQ(SecurityText("ALL.BBS"), old);
    EXPECT_EQ(
        GetFileAttributesA("ALL.BBS") & ~FILE_ATTRIBUTE_NORMAL,
        (c.attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) | FILE_ATTRIBUTE_ARCHIVE);
  }
  for (const char* made : {"NEW.BBS", "PLAIN.BBS"})
    EXPECT_EQ(GetFileAttributesA(made) & ~FILE_ATTRIBUTE_NORMAL, FILE_ATTRIBUTE_ARCHIVE) << made;
  SetFileAttributesA("ALL.BBS", FILE_ATTRIBUTE_NORMAL);
}

// Names go to Windows through the OEM code page (437 here), whatever the process's ANSI code
// page (1252 here): the board's byte 0x82 is é on the disk, and é comes back as 0x82. A name
// on the disk with a character code page 437 lacks (Ł, ź) is no name of the board's: a listing
// passes over it, never giving a similar name (L for Ł). A drive setting or the current
// directory holding one is found: the character stands as its mark and unit in the run's path.
TEST(WindowsNamesTest, NamesAreTheOemCodePagesBothWays) {
  ScratchDir dir;
  WindowsEnv env(false);
  ASSERT_EQ(GetOEMCP(), 437u);
  Replace(env, "CAF\x82.BBS");
  EXPECT_NE(GetFileAttributesW(L"CAF\u00e9.BBS"), INVALID_FILE_ATTRIBUTES);
  HANDLE other = CreateFileW(L"\u0141\u00f3d\u017a.BBS", GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  CloseHandle(other);
  EXPECT_EQ(Entries(env, RunForm(FullPath("."))), std::vector<std::string>{"CAF\x82.BBS"});

  const std::wstring board = L"Board\u0141\u00f3d\u017a";
  const std::string board_bytes =
      "Board\x01"
      "0141\xa2"
      "d\x01"
      "017A";
  ASSERT_TRUE(CreateDirectoryW(board.c_str(), nullptr));
  HANDLE data = CreateFileW((board + L"\\KARVO.DAT").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(data, INVALID_HANDLE_VALUE);
  CloseHandle(data);
  const std::string absolute = RunForm(FullPath(".")) + "/" + board_bytes;
  for (const std::wstring& value : {board, L"\"" + board + L"\"", FullPathW(board)}) {
    ASSERT_TRUE(SetEnvironmentVariableW(L"KARVO_DRIVE_Q", value.c_str()));
    ASSERT_NE(env.DosDrive('Q'), nullptr);
    const std::string drive = env.DosDrive('Q');
    EXPECT_TRUE(drive == board_bytes || drive == absolute) << drive;
    int handle = -1;
    ASSERT_EQ(env.Open((drive + "/KARVO.DAT").c_str(), OpenMode::kRead, &handle, nullptr),
              kNoFailure);
    EXPECT_EQ(env.Close(handle), kNoFailure);
  }
  ASSERT_TRUE(SetEnvironmentVariableW(L"KARVO_DRIVE_Q", L"Board\u00e9"));
  ASSERT_NE(env.DosDrive('Q'), nullptr);
  EXPECT_EQ(std::string(env.DosDrive('Q')), "Board\x82");
  ASSERT_TRUE(SetEnvironmentVariableW(L"KARVO_DRIVE_Q", nullptr));
  char here[512];
  ASSERT_TRUE(SetCurrentDirectoryW(board.c_str()));
  EXPECT_EQ(env.CurrentDirectory(here, sizeof here), kNoFailure);
  ASSERT_TRUE(SetCurrentDirectoryW(L".."));
  EXPECT_EQ(std::string(here), absolute);
}

// What the wide calls are given: a short path as it stands (but for the "/" before its drive), a
// long one absolute as a "\\?\" path, with what Windows does for other paths done first, since
// "\\?\" turns it off: '/' made '\', "." and ".." followed; a share's as "\\?\UNC\".
TEST(WindowsNamesTest, LongPathsAreGivenWhole) {
  const std::string part = "/" + std::string(50, 'p');
  const std::string long_tail = part + part + part + part + part;  // 255 bytes
  const std::wstring wide_part = L"\\" + std::wstring(50, L'p');
  const std::wstring wide_tail = wide_part + wide_part + wide_part + wide_part + wide_part;
  const struct {
    std::string path;
    std::wstring wide;
  } cases[] = {
      {"/C:/BBS/ALL.BBS", L"C:/BBS/ALL.BBS"},
      {"ALL.BBS", L"ALL.BBS"},
      {"/C:/B\x01"
       "0141\x82/\x01"
       "017a\x01"
       "01",
       L"C:/B\u0141\u00e9/\u017a\x01"
       L"01"},
      {"/C:" + long_tail.substr(0, kLongPathFrom - 3),
       L"C:" + std::wstring(long_tail.begin(), long_tail.begin() + kLongPathFrom - 3)},
      {"/C:" + long_tail.substr(0, kLongPathFrom - 2),
       L"\\\\?\\C:" + wide_tail.substr(0, kLongPathFrom - 2)},
      {"/C:/x/./y/.." + long_tail, L"\\\\?\\C:\\x" + wide_tail},
      {"//server/share" + long_tail, L"\\\\?\\UNC\\server\\share" + wide_tail},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    wchar_t wide[kWidePathSize];
    ASSERT_TRUE(WidePath(c.path.c_str(), wide));
    const std::wstring given = wide;
    EXPECT_TRUE(given == c.wide) << std::string(given.begin(), given.end());
  }
  wchar_t wide[kWidePathSize];
  EXPECT_FALSE(WidePath(("/C:" + std::string(kWidePathSize, 'x')).c_str(), wide));
}

// A path as long as a target may be (255 bytes) works throughout, where its temporary and
// backup names pass MAX_PATH: they go to Windows as "\\?\" paths.
TEST(WindowsNamesTest, PathsLongerThanMaxPath) {
  ScratchDir dir;
  WindowsEnv env(false);
  std::string windows_directory = FullPath(".");
  while (windows_directory.size() < kTargetCapacity - 1 - 40) {
    windows_directory += "\\" + std::string(30, 'd');
    const std::wstring wide(windows_directory.begin(), windows_directory.end());
    ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + wide).c_str(), nullptr)) << windows_directory;
  }
  const std::string directory = RunForm(windows_directory);
  const std::string target_path =
      directory + "/" + std::string(kTargetCapacity - 1 - directory.size() - 1 - 4, 'k') + ".DAT";
  ASSERT_EQ(target_path.size(), kTargetCapacity - 1u);
  char target[kTargetCapacity];
  char temp[kTempCapacity];
  int handle = -1;
  bool exists = true;
  for (const char* content : {"first", "second"}) {
    SCOPED_TRACE(content);
    std::strcpy(target, target_path.c_str());
    ASSERT_EQ(env.CreateTemp(target, sizeof target, nullptr, temp, sizeof temp, &handle, &exists),
              kNoFailure);
    EXPECT_GT(std::strlen(temp), static_cast<size_t>(MAX_PATH));
    ASSERT_EQ(env.Write(handle, content, std::strlen(content)), kNoFailure);
    ASSERT_EQ(env.Close(handle), kNoFailure);
    ASSERT_EQ(env.Rename(temp, target), kNoFailure);
  }
  EXPECT_TRUE(exists);
  EXPECT_EQ(Entries(env, directory),
            std::vector<std::string>{target_path.substr(directory.size() + 1)});
  FoundFile found;
  ASSERT_EQ(env.Open(target, OpenMode::kRead, &handle, &found), kNoFailure);
  char bytes[16] = {};
  size_t got = 0;
  ASSERT_EQ(env.Read(handle, bytes, sizeof bytes, &got), kNoFailure);
  EXPECT_EQ(std::string(bytes, got), "second");
  ASSERT_EQ(env.Close(handle), kNoFailure);
  // The backup of a commit, beside it, and its removal.
  std::strcpy(temp, (target_path + ".karvo-old-k3Xz9Q").c_str());
  ASSERT_EQ(env.Link(target, temp), kNoFailure);
  FileFacts facts;
  ASSERT_EQ(env.NameFacts(temp, &facts), kNoFailure);
  EXPECT_EQ(facts.links, 2u);
  ASSERT_EQ(env.Remove(temp), kNoFailure);
  EXPECT_EQ(env.NameFacts(temp, &facts), kFileNotFound);
  EXPECT_EQ(env.SyncDirectory((directory + "/").c_str()), kNoFailure);
}

// A directory's sync opens the directory itself, in each form a commit gives it (a target's
// directory with its '/' at the end, the current one as ""), and fails as the open does for a
// directory that is not there; the directory's entries are left as they were.
TEST(WindowsFilesTest, DirectorySyncOpensTheDirectoryItself) {
  ScratchDir dir;
  WriteFileBytes("ALL.BBS", "bulletin");
  WindowsEnv env(false);
  const std::string here = RunForm(FullPath("."));
  const struct {
    std::string path;
    int failure;
  } syncs[] = {
      {here + "/", kNoFailure},
      {here, kNoFailure},
      {"", kNoFailure},
      {here.substr(0, 4), kNoFailure},  // the drive's root, "/X:/"
      {here + "/NONE/", kFileNotFound},
      {here + "/NONE/DEEPER/", kPathNotFound},
  };
  for (const auto& c : syncs) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(env.SyncDirectory(c.path.c_str()), c.failure);
  }
  EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"ALL.BBS"});
}

// What a killed run left: its temporary files go, an old file moved aside comes back, and a
// directory of such a name stays.
TEST(WindowsFilesTest, LeftoversAreClearedThroughTheEnv) {
  ScratchDir dir;
  WriteFileBytes("ALL.BBS", "the old bulletin");
  WriteFileBytes("ALL.BBS.karvo-new-abcdef", "half a bulletin");
  WriteFileBytes("KARVO.DAT.karvo-old-Zz0099", "the store");
  WriteFileBytes("ALL.BBS.backup", "the sysop's own");
  ASSERT_TRUE(CreateDirectoryA("ALL.CLR.karvo-new-dirdir", nullptr));
  WindowsEnv env(false);
  const char* names[] = {"KARVO.DAT", "ALL.BBS", "ALL.CLR"};
  RemoveLeftovers(&env, (RunForm(FullPath(".")) + "/").c_str(), names, 3);
  EXPECT_EQ(ListDir(dir.path()),
            (std::vector<std::string>{"ALL.BBS", "ALL.BBS.backup", "ALL.CLR.karvo-new-dirdir",
                                      "KARVO.DAT"}));
  EXPECT_EQ(ReadFileBytes("KARVO.DAT"), "the store");
}

// Starts tests/windows/hold_file.cc, holding `path` (`how`: open or lock) for `ms`; returns once
// it holds it.
class Holder {
 public:
  Holder(const char* how, const std::string& path, int ms) {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    std::string program = self;
    program = program.substr(0, program.find_last_of("\\/") + 1) + "karvo_hold_file.exe";
    const std::string ready = path + ".ready";
    DeleteFileA(ready.c_str());
    std::string line = "\"" + program + "\" " + how + " \"" + path + "\" " + std::to_string(ms) +
                       " \"" + ready + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    started_ = CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                              nullptr, &startup, &process_) != 0;
    for (int i = 0; started_ && i < 500 && !FileExists(ready); ++i) Sleep(10);
    held_ = FileExists(ready);
    DeleteFileA(ready.c_str());
  }
  ~Holder() {
    if (!started_) return;
    WaitForSingleObject(process_.hProcess, INFINITE);
    CloseHandle(process_.hProcess);
    CloseHandle(process_.hThread);
  }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;
  bool held() const { return held_; }

 private:
  PROCESS_INFORMATION process_ = {};
  bool started_ = false;
  bool held_ = false;
};

// A rename or a removal that meets a file another process holds open says so (kFileHeld), for
// the shared code to wait; one refused for good (a directory in the way, a file missing) says so
// at once. Under Wine a rename over a held file is "access denied", as a lasting refusal is.
TEST(WindowsFilesTest, AHeldFileIsToldFromALastingRefusal) {
  ScratchDir dir;
  WindowsEnv env(false);
  WriteFileBytes("ALL.BBS", "old");
  WriteFileBytes("NEW.BBS", "new");
  ASSERT_TRUE(CreateDirectoryA("SUB", nullptr));
  {
    Holder holder("open", "ALL.BBS", 1500);
    ASSERT_TRUE(holder.held());
    EXPECT_EQ(env.Rename("NEW.BBS", "ALL.BBS"), kFileHeld);    // the target held
    EXPECT_EQ(env.Rename("ALL.BBS", "OTHER.BBS"), kFileHeld);  // the file renamed held
    EXPECT_EQ(env.Remove("ALL.BBS"), kFileHeld);
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(env.Rename("NEW.BBS", "SUB"), kAccessDenied);
    EXPECT_EQ(env.Rename("NONE.BBS", "ALL.BBS"), kFileNotFound);
    EXPECT_EQ(env.Remove("SUB"), kAccessDenied);
    EXPECT_LT(GetTickCount64() - start, 1000u);
  }
  EXPECT_EQ(ReadFileBytes("ALL.BBS"), "old");
  EXPECT_EQ(env.Rename("NEW.BBS", "ALL.BBS"), kNoFailure);
  EXPECT_EQ(ReadFileBytes("ALL.BBS"), "new");
}

// Runs without a usable lock replace KARVO.DAT while others read it: a rename that meets a
// reader's open looks at the file's holds, and that look keeps no reader out. Readers open and
// close the file again and again, each now and then a moment later than the others, while a
// commit renames new files over it: every open succeeds, and every rename puts its file in place
// or waits for a reader, never refused for good.
TEST(WindowsFilesTest, LookingAtAHoldKeepsNoReaderOut) {
  ScratchDir dir;
  WriteFileBytes("KARVO.DAT", "old");
  constexpr int kReaders = 3;
  constexpr int kReads = 1500;
  std::string refused_reads[kReaders];
  std::atomic<int> reading{kReaders};
  std::vector<std::thread> readers;
  for (int r = 0; r < kReaders; ++r) {
    readers.emplace_back([&, r] {
      WindowsEnv env(false);
      for (int i = 0; i < kReads; ++i) {
        int handle = -1;
        const Failure failure = env.Open("KARVO.DAT", OpenMode::kReadNoLinks, &handle, nullptr);
        if (failure == kNoFailure) {
          env.Close(handle);
        } else if (refused_reads[r].size() < 200) {
          refused_reads[r] += "read " + std::to_string(i) + ": " + std::to_string(failure) + "\n";
        }
        if (i % (r + 1) == 0) Sleep(0);
      }
      --reading;
    });
  }
  int held = 0;
  std::string refused_renames;
  while (reading > 0) {
    // Each rename is another run's commit, with an env of its own.
    WindowsEnv env(false);
    WriteFileBytes("KARVO.DAT.karvo-new-abcdef", "new");
    const Failure failure = env.Rename("KARVO.DAT.karvo-new-abcdef", "KARVO.DAT");
    if (failure == kFileHeld) {
      ++held;
    } else if (failure != kNoFailure && refused_renames.size() < 200) {
      refused_renames += std::to_string(failure) + "\n";
    }
  }
  for (std::thread& reader : readers) reader.join();
  for (const std::string& refused : refused_reads)
    EXPECT_EQ(refused, "") << held << " renames met a reader";
  EXPECT_EQ(refused_renames, "");
}

// The commit of one file whose temporary file is ALL.BBS.karvo-new-abcdef.
int CommitOne(Env* env) {
  Replacement file;
  std::strcpy(file.target, "ALL.BBS");
  std::strcpy(file.temp, "ALL.BBS.karvo-new-abcdef");
  file.temp_live = true;
  file.existed = true;
  Replacement* files[] = {&file};
  int failed_at = 0;
  CommitStep step = CommitStep::kPutInPlace;
  bool left_behind = false;
  return CommitReplacements(env, files, 1, &failed_at, &step, &left_behind);
}

// A node showing ALL.BBS holds it open: the commit waits for it to let go, for ten seconds, and
// then gives up with "access denied", both files as they were.
TEST(WindowsFilesTest, ReplacingAFileAnotherProcessHoldsOpen) {
  ScratchDir dir;
  WindowsEnv env(false);
  const struct {
    int hold_ms;
    int failure;
    double least_s, most_s;
  } cases[] = {
      {700, kNoFailure, 0.5, 2.5},
      {13000, kAccessDenied, 9.5, 12.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hold_ms);
    WriteFileBytes("ALL.BBS", "old");
    WriteFileBytes("ALL.BBS.karvo-new-abcdef", "new");
    Holder holder("open", "ALL.BBS", c.hold_ms);
    ASSERT_TRUE(holder.held());
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(CommitOne(&env), c.failure);
    const double seconds = static_cast<double>(GetTickCount64() - start) / 1000;
    EXPECT_GE(seconds, c.least_s);
    EXPECT_LT(seconds, c.most_s);
    EXPECT_EQ(ReadFileBytes("ALL.BBS"), c.failure == kNoFailure ? "new" : "old");
    EXPECT_EQ(FileExists("ALL.BBS.karvo-new-abcdef"), c.failure != kNoFailure);
  }
}

// Once a stop has come (the console closed), Windows ends the process within seconds: the wait
// gives up at once, and the run's end has that time to undo the commit.
TEST(WindowsFilesTest, AStopEndsTheWaitForAHeldFile) {
  // The child of a death test runs this body afresh and ends by std::exit: its directory and its
  // holder live in a block of their own, so that both are gone before it exits.
  EXPECT_EXIT(
      {
        bool ended = false;
        {
          ScratchDir dir;
          WindowsEnv stopped(false);
          WriteFileBytes("ALL.BBS", "old");
          WriteFileBytes("ALL.BBS.karvo-new-abcdef", "new");
          Holder holder("open", "ALL.BBS", 3000);
          std::thread handler([] { WindowsEnv::HandleControl(CTRL_CLOSE_EVENT); });
          handler.join();
          const ULONGLONG start = GetTickCount64();
          const int failure = CommitOne(&stopped);
          const bool quick = GetTickCount64() - start < 500;
          ended = holder.held() && failure == kAccessDenied && quick &&
                  ReadFileBytes("ALL.BBS") == "old";
        }
        std::exit(ended ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(WindowsLockTest, LockFileIsOneFileLockedByOneHandle) {
  ScratchDir dir;
  WindowsEnv env(false);
  char path[512] = "KARVO.LCK";
  int first = -1, second = -1;
  FileIdentity one, two;
  ASSERT_EQ(env.OpenLock(path, sizeof path, &first, &one), kNoFailure);
  EXPECT_TRUE(FileExists("KARVO.LCK"));
  ASSERT_EQ(env.OpenLock(path, sizeof path, &second, &two), kNoFailure);
  EXPECT_EQ(one, two);
  bool marked = true;
  EXPECT_EQ(env.TryLock(first, path, one, &marked), kNoFailure);
  EXPECT_FALSE(marked);
  EXPECT_EQ(env.TryLock(second, path, two, &marked), kLockViolation);
  EXPECT_EQ(env.MarkLock(first, true), kNoFailure);
  EXPECT_EQ(env.Close(first), kNoFailure);
  EXPECT_EQ(ReadFileBytes("KARVO.LCK"), "1");
  EXPECT_EQ(env.TryLock(second, path, two, &marked), kNoFailure);
  EXPECT_TRUE(marked) << "the mark the first left";
  EXPECT_EQ(env.MarkLock(second, false), kNoFailure);
  EXPECT_EQ(env.Close(second), kNoFailure);
  EXPECT_EQ(ReadFileBytes("KARVO.LCK"), "");

  // A lock file with a second name is no lock file.
  ASSERT_TRUE(CreateHardLinkA("OTHER.DAT", "KARVO.LCK", nullptr));
  EXPECT_EQ(env.OpenLock(path, sizeof path, &first, &one), kAccessDenied);
  ASSERT_TRUE(DeleteFileA("OTHER.DAT"));
  // A lock file whose name another process took away, or gave to a new file.
  for (bool new_file : {false, true}) {
    SCOPED_TRACE(new_file);
    ASSERT_EQ(env.OpenLock(path, sizeof path, &first, &one), kNoFailure);
    ASSERT_TRUE(MoveFileA("KARVO.LCK", "OLD.LCK"));
    if (new_file) WriteFileBytes("KARVO.LCK", "");
    bool marked = false;
    EXPECT_EQ(env.TryLock(first, path, one, &marked), kLockFileReplaced);
    EXPECT_EQ(env.Close(first), kNoFailure);
    ASSERT_TRUE(DeleteFileA("OLD.LCK"));
  }
}

TEST(WindowsLockTest, ALockHeldByAnotherProcessIsAViolationUntilLetGo) {
  ScratchDir dir;
  WindowsEnv env(false);
  Holder holder("lock", "KARVO.LCK", 700);
  ASSERT_TRUE(holder.held());
  char path[512] = "KARVO.LCK";
  int handle = -1;
  FileIdentity identity;
  ASSERT_EQ(env.OpenLock(path, sizeof path, &handle, &identity), kNoFailure);
  bool marked = false;
  EXPECT_EQ(env.TryLock(handle, path, identity, &marked), kLockViolation);
  const int64_t start = env.Milliseconds();
  int failure = kLockViolation;
  while (failure == kLockViolation && env.Milliseconds() - start < 5000) {
    env.Sleep(2);
    failure = env.TryLock(handle, path, identity, &marked);
  }
  EXPECT_EQ(failure, kNoFailure);
  EXPECT_LT(env.Milliseconds() - start, 3000);
  EXPECT_EQ(env.Close(handle), kNoFailure);
}

// A tone lasts as long as the pause that holds it, whether Beep waits (a sound device) or not
// (Wine, a machine without one); the speaker's on and off are not waits at all.
TEST(WindowsSpeakerTest, ATonesPauseTakesItsTime) {
  WindowsEnv env(false);
  for (int hz : {0, 440, 20, 40000}) {
    SCOPED_TRACE(hz);
    if (hz > 0) env.SpeakerOn(hz);
    const int64_t start = env.Milliseconds();
    env.Sleep(300);
    const int64_t spent = env.Milliseconds() - start;
    env.SpeakerOff();
    EXPECT_GE(spent, 290);
    EXPECT_LT(spent, 1000);
  }
}

// The control events, in a child process each (the flags are the process's): Ctrl-C and
// Ctrl-Break are the break, a close is the stop that ends the run with 129, a log-off and a
// shut-down with 143; the first stop is the one that counts; a wait ends at once.
TEST(WindowsControlTest, EventsAreTheBreakAndTheStops) {
  const struct {
    DWORD events[2];
    bool break_requested;
    int stop;
  } cases[] = {
      {{CTRL_C_EVENT, CTRL_C_EVENT}, true, 0},
      {{CTRL_BREAK_EVENT, CTRL_BREAK_EVENT}, true, 0},
      {{CTRL_CLOSE_EVENT, CTRL_SHUTDOWN_EVENT}, false, kStopByClose},
      {{CTRL_LOGOFF_EVENT, CTRL_CLOSE_EVENT}, false, kStopByShutdown},
      {{CTRL_SHUTDOWN_EVENT, CTRL_SHUTDOWN_EVENT}, false, kStopByShutdown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.events[0]);
    EXPECT_EXIT(
        {
          WindowsEnv env(false);
          for (DWORD event : c.events) {
            std::thread handler([event] { WindowsEnv::HandleControl(event); });
            handler.join();
          }
          const int64_t start = env.Milliseconds();
          env.Sleep(5000);
          const bool quick = env.Milliseconds() - start < 1000;
          std::exit(quick && env.BreakRequested() == c.break_requested && env.StopSignal() == c.stop
                        ? 0
                        : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
  EXPECT_EXIT({ WindowsEnv::HandleControl(CTRL_C_EVENT + 100) == 0 ? std::exit(0) : std::exit(1); },
              ::testing::ExitedWithCode(0), "");
  // The end by a stop: 128 and the signal's number, as a POSIX shell shows it.
  for (int stop : {kStopByClose, kStopByShutdown}) {
    SCOPED_TRACE(stop);
    EXPECT_EXIT(WindowsEnv(false).ExitBySignal(stop), ::testing::ExitedWithCode(128 + stop), "");
  }
}

// The process's own env, with standard output no console (a pipe or a file, as here): no colour,
// and bytes as they stand.
TEST(WindowsConsoleTest, NoConsoleNoColour) {
  EXPECT_EXIT(
      {
        WindowsEnv env;
        const bool plain = !env.ConsoleIsTerminal();
        std::exit(plain && env.ConsoleWrite("", 0) == kNoFailure ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// The process's own env writing to a console window: the window is in code page 437 only while
// a write goes on (0x9B is a cent sign there, a single closing angle quote in code page 1252),
// and is back in its own code page as soon as the write is done, and before the first, so that a
// run ended from outside never leaves the board's console changed. Wine gives a console to a
// program started from a terminal only: the test windows.console runs this one under `script`.
TEST(WindowsConsoleTest, CodePage437OnlyWhileWriting) {
  if (GetConsoleOutputCP() == 0) GTEST_SKIP() << "no console (the test windows.console has one)";
  EXPECT_EXIT(
      {
        HANDLE out =
            CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, 0, nullptr);
        if (out == INVALID_HANDLE_VALUE || !SetStdHandle(STD_OUTPUT_HANDLE, out)) std::exit(11);
        if (!SetConsoleOutputCP(1252)) std::exit(12);
        WindowsEnv env;
        if (GetConsoleOutputCP() != 1252) std::exit(13);
        CONSOLE_SCREEN_BUFFER_INFO before;
        if (!GetConsoleScreenBufferInfo(out, &before)) std::exit(14);
        if (env.ConsoleWrite("\x9B", 1) != kNoFailure) std::exit(15);
        if (GetConsoleOutputCP() != 1252) std::exit(16);
        wchar_t shown = 0;
        DWORD read = 0;
        if (!ReadConsoleOutputCharacterW(out, &shown, 1, before.dwCursorPosition, &read) ||
            read != 1)
          std::exit(17);
        std::exit(shown == L'\u00A2' ? 0 : 18);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace karvo
