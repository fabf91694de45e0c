#include "platform/windows/windows_env.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/file_names.h"
#include "platform/name_case.h"
#include "platform/windows/windows_failure.h"
#include "platform/windows/windows_wide.h"

namespace karvo {

namespace {

// A held tone is sounded in pieces of this length, so that a break ends it soon: Beep itself
// cannot be cut short.
constexpr int kToneChunkMs = 100;
// ERROR_DISK_QUOTA_EXCEEDED, which the MinGW headers lack.
constexpr DWORD kDiskQuotaExceeded = 1295;
// Beep's range of frequencies.
constexpr int kLowestBeepHz = 37;
constexpr int kHighestBeepHz = 32767;
// How long the handler of a close, log-off or shut-down holds the process while the run ends
// itself; Windows ends it after about five seconds in any case.
constexpr DWORD kStopWaitMs = 10000;
// The console's code page while the run writes to it: the bulletins' own.
constexpr UINT kConsoleCodePage = 437;
// What the run's writes add to the console's mode: the colours' ANSI sequences.
constexpr DWORD kConsoleModeAdded = ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING;

// The break and the stop, set by the console's control handler on a thread of its own.
std::atomic<int> break_flag{0};
std::atomic<int> stop_signal{0};
// Set with either, so that a wait ends at once.
HANDLE interrupt_event = nullptr;
// Whether the handler holds the process for the run to end it (the process's own run only).
std::atomic<bool> owned{false};

bool Interrupted() {
  return break_flag.load() != 0 || stop_signal.load() != 0;
}

// Waits `ms` milliseconds, or less once a break or a stop has come.
void Wait(DWORD ms) {
  if (ms == 0 || Interrupted()) return;
  if (interrupt_event != nullptr) {
    WaitForSingleObject(interrupt_event, ms);
  } else {
    ::Sleep(ms);
  }
}

BOOL WINAPI OnControl(DWORD event) {
  return WindowsEnv::HandleControl(event) != 0 ? TRUE : FALSE;
}

// The run's paths name drive X as "/X:" (windows_env.h); Windows itself takes "X:".
const char* Native(const char* path) {
  const bool drive = path[0] == '/' && ((path[1] | 0x20) >= 'a' && (path[1] | 0x20) <= 'z') &&
                     path[2] == ':' && (path[3] == '/' || path[3] == '\0');
  return drive ? path + 1 : path;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The file calls, on the run's paths, through the wide functions (windows_wide.h). A path that
// cannot be given to them (too long, or bytes the OEM code page lacks) fails as too long a name.
bool Wide(const char* path, wchar_t* wide) {
  if (WidePath(path, wide)) return true;
  SetLastError(ERROR_FILENAME_EXCED_RANGE);
  return false;
}

HANDLE OpenPath(const char* path, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security,
                DWORD disposition, DWORD flags) {
  wchar_t wide[kWidePathSize];
  if (!Wide(path, wide)) return INVALID_HANDLE_VALUE;
  return CreateFileW(wide, access, share, security, disposition, flags, nullptr);
}

DWORD AttributesOf(const char* path) {
  wchar_t wide[kWidePathSize];
  if (!Wide(path, wide)) return INVALID_FILE_ATTRIBUTES;
  return GetFileAttributesW(wide);
}

BOOL DeletePath(const char* path) {
  wchar_t wide[kWidePathSize];
  return Wide(path, wide) && DeleteFileW(wide);
}

// A name-level failure: no closer meaning is "denied".
Failure NameFailure() {
  return FailureOf(GetLastError(), kAccessDenied);
}

// The facts of `info`, with `reparse_tag` and `links_followed` as KindOf takes them.
void TakeFacts(const BY_HANDLE_FILE_INFORMATION& info, DWORD reparse_tag, bool links_followed,
               FoundFile* found) {
  FileFacts& facts = found->facts;
  facts.kind = WindowsEnv::KindOf(info.dwFileAttributes, reparse_tag, links_followed);
  // The file index is the volume's own number of the file, as an inode is.
  facts.identity.inode = static_cast<uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
  facts.identity.device = info.dwVolumeSerialNumber;
  facts.size =
      static_cast<int64_t>(static_cast<uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow);
  facts.links = info.nNumberOfLinks;
  found->windows.attributes = info.dwFileAttributes;
}

// The reparse tag of the open file `file` with `attributes`, or 0 when it is no reparse point.
DWORD ReparseTag(HANDLE file, DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return 0;
  FILE_ATTRIBUTE_TAG_INFO tag = {};
  // A tag that cannot be read is taken for a link's: such a file is refused, never followed.
  if (!GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag))
    return IO_REPARSE_TAG_SYMLINK;
  return tag.ReparseTag;
}

// The facts of the open file `file`. Only a file on a disk has them: a device (CON, NUL, COM1)
// or a pipe is kOther.
Failure HandleFacts(HANDLE file, bool links_followed, FoundFile* found) {
  if (GetFileType(file) != FILE_TYPE_DISK) {
    found->facts.kind = FileKind::kOther;
    return kNoFailure;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) return FailureOf(GetLastError(), kDiskReadError);
  TakeFacts(info, ReparseTag(file, info.dwFileAttributes), links_followed, found);
  return kNoFailure;
}

// `path` in the run's form: '/' for '\', and "/X:" for a leading drive X:, its letter upper case.
bool RunForm(const char* path, char* out, size_t capacity) {
  size_t length = std::strlen(path);
  const bool drive =
      length >= 2 && path[1] == ':' && ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z');
  if (length + (drive ? 1 : 0) >= capacity) return false;
  size_t at = 0;
  if (drive) {
    out[at++] = '/';
    out[at++] = static_cast<char>(path[0] & ~0x20);
    path += 1;
    length -= 1;
  }
  for (size_t i = 0; i < length; ++i) out[at++] = path[i] == '\\' ? '/' : path[i];
  out[at] = '\0';
  return true;
}

// What another process's hold of the file `path` has to do with a rename or a removal of it that
// failed with `error`. A sharing or lock violation is a hold. "Access denied" is what a rename over
// a file held open gives (NTFS; Wine too), and also what a lasting refusal gives (the file's
// permissions, its read-only attribute, a directory in the way): an open for deletion tells them
// apart. It is denied too when the permissions refuse, and fails with a sharing violation while a
// process holds the file without sharing its deletion (a node showing it). When it succeeds on a
// file that is neither read-only nor a directory, nothing refuses for good: the call met a hold
// that shares deletion (another run reading KARVO.DAT) or one let go since, and is to be tried
// again. The open shares everything, so that it keeps out no open that shares deletion, as every
// run's own opens do: one that shared nothing would fail another run's read of the file in that
// moment, with a sharing violation that ends the run.
enum class Hold { kNone, kHeld, kPassing };

Hold HoldOf(DWORD error, const char* path) {
  if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return Hold::kHeld;
  if (error != ERROR_ACCESS_DENIED) return Hold::kNone;
  HANDLE file = OpenPath(path, DELETE | FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD probe = GetLastError();
    return probe == ERROR_SHARING_VIOLATION || probe == ERROR_LOCK_VIOLATION ? Hold::kHeld
                                                                             : Hold::kNone;
  }
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = GetFileInformationByHandle(file, &info);
  CloseHandle(file);
  const DWORD lasting = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY;
  return known && (info.dwFileAttributes & lasting) == 0 ? Hold::kPassing : Hold::kNone;
}

// The failure of a rename or a removal that failed with `error`, the holds of its files
// `first` and `second` looked at (HoldOf): kFileHeld while another process holds one without
// sharing its deletion, or when neither is refused for good.
Failure FailureOrHold(DWORD error, Hold first, Hold second) {
  if (first == Hold::kHeld || second == Hold::kHeld) return kFileHeld;
  if (first == Hold::kPassing && second == Hold::kPassing) return kFileHeld;
  return FailureOf(error, kAccessDenied);
}

// The absolute form of `path`, each component that exists spelled as the disk spells it: the
// drive mappings and the current directory are compared as text, whatever case they were given
// in. A component is looked up by FindNameIgnoringCase (GetLongPathName keeps the case it is
// given).
bool FullPath(const char* path, char* out, DWORD capacity) {
  wchar_t wide[kWidePathSize];
  wchar_t full[kWidePathSize];
  if (!WideText(path, wide)) return false;
  const DWORD units = GetFullPathNameW(wide, kWidePathSize, full, nullptr);
  if (units == 0 || units >= kWidePathSize || !OemPath(full, out, capacity)) return false;
  const size_t length = std::strlen(out);
  // The root: "X:\" or "\\server\share\", never looked up.
  size_t at = 0;
  if (length >= 3 && out[1] == ':') {
    at = 3;
  } else if (length >= 2 && (out[0] == '\\' || out[0] == '/') &&
             (out[1] == '\\' || out[1] == '/')) {
    int separators = 0;
    for (at = 2; at < length && separators < 2; ++at)
      if (out[at] == '\\' || out[at] == '/') ++separators;
  }
  while (at < length) {
    size_t end = at;
    while (end < length && out[end] != '\\' && out[end] != '/') ++end;
    char directory[MAX_PATH + 1];
    char name[MAX_PATH + 1];
    if (at >= sizeof directory || end - at >= sizeof name) break;
    std::memcpy(directory, out, at);
    directory[at] = '\0';
    std::memcpy(name, out + at, end - at);
    name[end - at] = '\0';
    // The rest is missing: left as given.
    if (FindNameIgnoringCase(directory, name, name, sizeof name) != kNoFailure) break;
    std::memcpy(out + at, name, end - at);
    at = end + 1;
  }
  return true;
}

}  // namespace

Failure FailureOf(unsigned long error, Failure fallback) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return kFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_CANT_RESOLVE_FILENAME:
      return kPathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES:
      return kTooManyOpenFiles;
    // Another process's open keeps this one out: DOS with SHARE says 32, which KARVO's numbers
    // do not have; it is denied.
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_PRIVILEGE_NOT_HELD:
      return kAccessDenied;
    // A read or a write of a byte range another process has locked.
    case ERROR_LOCK_VIOLATION:
      return kLockViolation;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
    case kDiskQuotaExceeded:
    case ERROR_FILE_TOO_LARGE:
      return kDiskWriteError;
    case ERROR_INVALID_HANDLE:
      return kFileNotOpen;
    default:
      return fallback;
  }
}

WindowsEnv::WindowsEnv(bool owns_process) : owns_process_(owns_process) {
  if (interrupt_event == nullptr) interrupt_event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (!owns_process) return;
  owned.store(true);
  // The board's files hold their names in the OEM code page, as DOS wrote them.
  SetFileApisToOEM();
  // The command line as text, in the same code page: a DOS program's command tail.
  const wchar_t* wide = GetCommandLineW();
  const int size = WideCharToMultiByte(CP_OEMCP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (size > 0) {
    command_tail_ = new char[static_cast<size_t>(size)];
    if (WideCharToMultiByte(CP_OEMCP, 0, wide, -1, command_tail_, size, nullptr, nullptr) == 0)
      command_tail_[0] = '\0';
  }
  // A process started in a new process group has Ctrl-C turned off; the run takes it.
  SetConsoleCtrlHandler(nullptr, FALSE);
  SetConsoleCtrlHandler(OnControl, TRUE);
  // Colours only where the console reads ANSI sequences itself (Windows 10 and later): tried
  // once here and put back at once, since the console is the board's too (ConsoleWrite).
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (out != nullptr && out != INVALID_HANDLE_VALUE && GetConsoleMode(out, &mode)) {
    console_ = true;
    colour_ = SetConsoleMode(out, mode | kConsoleModeAdded) != 0;
    if (colour_) SetConsoleMode(out, mode);
  }
}

WindowsEnv::~WindowsEnv() {
  for (int i = 0; i < kDirectorySlots; ++i) CloseDirectory(i);
  for (void*& native : handles_) {
    if (native != nullptr) CloseHandle(native);
    native = nullptr;
  }
  delete[] command_tail_;
}

const char* WindowsEnv::CommandTail(const char* line) {
  const char* at = line;
  if (*at == '"') {
    ++at;
    while (*at != '\0' && *at != '"') ++at;
    if (*at == '"') ++at;
  } else {
    while (*at != '\0' && *at != ' ' && *at != '\t') ++at;
  }
  // The blanks that part the name from the parameters are not the parameters' own: the tail
  // starts as the POSIX build's joined arguments do, and so is cut at the same byte.
  while (*at == ' ' || *at == '\t') ++at;
  return at;
}

int WindowsEnv::ArgumentCount() {
  return command_tail_ != nullptr && *CommandTail(command_tail_) != '\0' ? 1 : 0;
}

const char* WindowsEnv::Argument(int index) {
  return index == 1 && command_tail_ != nullptr ? CommandTail(command_tail_) : "";
}

Failure WindowsEnv::Adopt(void* native, int* handle) {
  for (int i = 0; i < kHandleSlots; ++i) {
    if (handles_[i] != nullptr) continue;
    handles_[i] = native;
    *handle = i;
    return kNoFailure;
  }
  CloseHandle(native);
  return kTooManyOpenFiles;
}

void* WindowsEnv::Native(int handle) const {
  return handle >= 0 && handle < kHandleSlots ? handles_[handle] : nullptr;
}

FileKind WindowsEnv::KindOf(unsigned long attributes, unsigned long reparse_tag,
                            bool links_followed) {
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return FileKind::kDirectory;
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return FileKind::kOther;
  // Only a symbolic link and a junction lead elsewhere. Every other reparse point (a file
  // deduplicated, kept by a cloud's sync, stored in a WIM) is the file itself to whoever opens it.
  const bool link =
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
      (reparse_tag == IO_REPARSE_TAG_SYMLINK || reparse_tag == IO_REPARSE_TAG_MOUNT_POINT);
  return link && !links_followed ? FileKind::kSymbolicLink : FileKind::kRegular;
}

Failure WindowsEnv::OpenFile(const char* path, OpenMode mode, int* handle, FoundFile* found) {
  // Appending: every write goes to the end, as O_APPEND has it.
  const DWORD access = mode == OpenMode::kAppend
                           ? FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE
                           : GENERIC_READ;
  DWORD flags = FILE_ATTRIBUTE_NORMAL;
  if (mode == OpenMode::kReadNoLinks) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  // A directory fails here with "access denied", as it should: it is opened without
  // FILE_FLAG_BACKUP_SEMANTICS.
  HANDLE file = OpenPath(path, access, kShareAll, nullptr, OPEN_EXISTING, flags);
  if (file == INVALID_HANDLE_VALUE) return NameFailure();
  *found = FoundFile();
  if (std::strlen(path) < sizeof found->path) std::strcpy(found->path, path);
  // A symbolic link is denied where links are refused. Windows denies writing a read-only file;
  // an administrator under Wine, who may write any file, must not either.
  Failure failure = HandleFacts(file, mode != OpenMode::kReadNoLinks, found);
  if (failure == kNoFailure &&
      (found->facts.kind == FileKind::kSymbolicLink ||
       (mode == OpenMode::kAppend && found->facts.kind == FileKind::kRegular &&
        (found->windows.attributes & FILE_ATTRIBUTE_READONLY) != 0)))
    failure = kAccessDenied;
  if (failure != kNoFailure) {
    CloseHandle(file);
    return failure;
  }
  return Adopt(file, handle);
}

Failure WindowsEnv::FindFile(char* path, size_t, FoundFile* found) {
  // The file system finds the name in any case, so it stays as given.
  const DWORD attributes = AttributesOf(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    // Missing, or in a missing directory: a create there says which.
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
               ? kFileNotFound
               : FailureOf(error, kAccessDenied);
  }
  *found = FoundFile();
  if (std::strlen(path) < sizeof found->path) std::strcpy(found->path, path);
  found->facts.kind = KindOf(attributes, 0, true);
  found->windows.attributes = attributes;
  return kNoFailure;
}

bool WindowsEnv::MayWrite(const FoundFile& file) {
  return (file.windows.attributes & FILE_ATTRIBUTE_READONLY) == 0;
}

uint64_t WindowsEnv::DrawBits() {
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  return static_cast<uint64_t>(counter.QuadPart) * 0x9E3779B97F4A7C15ull ^
         static_cast<uint64_t>(GetCurrentProcessId()) * 0xBF58476D1CE4E5B9ull ^
         reinterpret_cast<uintptr_t>(&counter);
}

namespace {

// What a replaced file keeps of its attributes: whether it is hidden and a system file. Its
// read-only attribute refuses the replacement, and the archive attribute is the new file's own,
// set by its writing, so that a backup takes the new content.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// The security descriptor of a file being replaced, read for its temporary file: a DACL holds
// at most 64 KiB (an ACL's size has 16 bits), and an owner's and a group's SIDs 68 bytes each.
alignas(8) unsigned char kept_security[65536 + 1024];

// What of a replaced file's security descriptor its temporary file is given, most first: the
// owner and the group only where the process may give them (an owner not its own takes a
// privilege), the DACL always.
constexpr SECURITY_INFORMATION kKeptSecurity[] = {
    DACL_SECURITY_INFORMATION | OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION,
    DACL_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION,
    DACL_SECURITY_INFORMATION,
};

// Whether a create that gave `error` was refused only the owner or the group it was given.
bool RefusedOwnerOrGroup(DWORD error) {
  return error == ERROR_INVALID_OWNER || error == ERROR_INVALID_PRIMARY_GROUP ||
         error == ERROR_PRIVILEGE_NOT_HELD;
}

// Reads `kept` of the security descriptor of the file `path` into kept_security, and points
// `*descriptor` at it; nullptr where the file system keeps none (FAT, some shares), so that the
// new file gets what its directory gives.
Failure ReadSecurity(const char* path, SECURITY_INFORMATION kept, void** descriptor) {
  *descriptor = nullptr;
  DWORD needed = 0;
  wchar_t wide[kWidePathSize];
  if (!Wide(path, wide)) return kPathNotFound;
  if (GetFileSecurityW(wide, kept, kept_security, sizeof kept_security, &needed)) {
    *descriptor = kept_security;
    return kNoFailure;
  }
  const DWORD error = GetLastError();
  if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION) return kNoFailure;
  return FailureOf(error, kAccessDenied);
}

}  // namespace

Failure WindowsEnv::CreateNew(const char* path, const FoundFile* like, int* handle) {
  // A file that is to replace `like` gets its security descriptor (who may read and write it)
  // and its hidden and system attributes as it is made, so that it is never open to more than
  // the old one was, not even as a temporary file; any other new file gets its directory's
  // permissions, as every new file on Windows does. CREATE_NEW never overwrites anything.
  SECURITY_ATTRIBUTES security = {sizeof security, nullptr, FALSE};
  DWORD attributes = FILE_ATTRIBUTE_NORMAL;
  if (like != nullptr && (like->windows.attributes & kKeptAttributes) != 0)
    attributes = like->windows.attributes & kKeptAttributes;
  HANDLE file = INVALID_HANDLE_VALUE;
  DWORD error = ERROR_SUCCESS;
  for (const SECURITY_INFORMATION kept : kKeptSecurity) {
    if (like != nullptr) {
      // The old file's access cannot be told: it is not replaced by one of other access.
      const Failure failure = ReadSecurity(like->path, kept, &security.lpSecurityDescriptor);
      if (failure != kNoFailure) return failure;
    }
    file = OpenPath(path, GENERIC_WRITE, kShareAll, &security, CREATE_NEW, attributes);
    if (file != INVALID_HANDLE_VALUE) break;
    error = GetLastError();
    if (security.lpSecurityDescriptor == nullptr || !RefusedOwnerOrGroup(error)) break;
  }
  if (file == INVALID_HANDLE_VALUE) {
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS
               ? kFileExists
               : FailureOf(error, kAccessDenied);
  }
  const Failure failure = Adopt(file, handle);
  if (failure != kNoFailure) DeletePath(path);
  return failure;
}

Failure WindowsEnv::Read(int handle, void* buffer, size_t size, size_t* got) {
  *got = 0;
  HANDLE file = Native(handle);
  if (file == nullptr) return kFileNotOpen;
  const DWORD part = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
  DWORD count = 0;
  if (!ReadFile(file, buffer, part, &count, nullptr)) {
    const DWORD error = GetLastError();
    if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) return kNoFailure;
    return FailureOf(error, kDiskReadError);
  }
  *got = count;
  return kNoFailure;
}

namespace {

Failure WriteAll(HANDLE file, const void* bytes, size_t size) {
  const char* next = static_cast<const char*>(bytes);
  while (size > 0) {
    const DWORD part = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD wrote = 0;
    if (!WriteFile(file, next, part, &wrote, nullptr))
      return FailureOf(GetLastError(), kDiskWriteError);
    if (wrote == 0) return kDiskWriteError;
    next += wrote;
    size -= wrote;
  }
  return kNoFailure;
}

}  // namespace

Failure WindowsEnv::Write(int handle, const void* bytes, size_t size) {
  HANDLE file = Native(handle);
  if (file == nullptr) return kFileNotOpen;
  return WriteAll(file, bytes, size);
}

Failure WindowsEnv::Size(int handle, int64_t* size) {
  HANDLE file = Native(handle);
  if (file == nullptr) return kFileNotOpen;
  LARGE_INTEGER bytes;
  if (!GetFileSizeEx(file, &bytes)) return FailureOf(GetLastError(), kDiskReadError);
  *size = static_cast<int64_t>(bytes.QuadPart);
  return kNoFailure;
}

Failure WindowsEnv::Sync(int handle) {
  HANDLE file = Native(handle);
  if (file == nullptr) return kFileNotOpen;
  if (FlushFileBuffers(file)) return kNoFailure;
  const DWORD error = GetLastError();
  // A handle that cannot be flushed at all has nothing to force.
  if (error == ERROR_INVALID_FUNCTION) return kNoFailure;
  return FailureOf(error, kDiskWriteError);
}

Failure WindowsEnv::Close(int handle) {
  HANDLE file = Native(handle);
  if (file == nullptr) return kFileNotOpen;
  handles_[handle] = nullptr;
  return CloseHandle(file) ? kNoFailure : FailureOf(GetLastError(), kDiskWriteError);
}

bool WindowsEnv::Held(const char* from, const char* to) const {
  return held_from_[0] != '\0' && std::strcmp(held_from_, from) == 0 &&
         std::strcmp(held_to_, to) == 0;
}

void WindowsEnv::RememberHeld(const char* from, const char* to) {
  held_from_[0] = '\0';
  const size_t from_length = std::strlen(from);
  const size_t to_length = std::strlen(to);
  if (from_length >= sizeof held_from_ || to_length >= sizeof held_to_) return;
  std::memcpy(held_to_, to, to_length + 1);
  std::memcpy(held_from_, from, from_length + 1);
}

Failure WindowsEnv::Rename(const char* from, const char* to) {
  wchar_t wide_from[kWidePathSize];
  wchar_t wide_to[kWidePathSize];
  if (Wide(from, wide_from) && Wide(to, wide_to) &&
      MoveFileExW(wide_from, wide_to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    held_from_[0] = '\0';
    return kNoFailure;
  }
  // Windows replaces no file that another process holds open (a node showing ALL.BBS to its
  // caller), nor renames one held without FILE_SHARE_DELETE: the caller waits for it to be let
  // go (replace.cc). Every other failure is the file system's answer and is given at once. A
  // missing target has no hold and refuses nothing. The look at the holds is made once a wait:
  // it opens the files, and a rename over a file open anywhere is denied, so runs that all
  // looked at every try would keep the file open between them and none would get through.
  const DWORD error = GetLastError();
  if (error == ERROR_ACCESS_DENIED && Held(from, to)) return kFileHeld;
  Hold target = HoldOf(error, to);
  if (target == Hold::kNone && AttributesOf(to) == INVALID_FILE_ATTRIBUTES &&
      GetLastError() == ERROR_FILE_NOT_FOUND)
    target = Hold::kPassing;
  const Failure failure = FailureOrHold(error, HoldOf(error, from), target);
  if (failure == kFileHeld) {
    RememberHeld(from, to);
  } else {
    held_from_[0] = '\0';
  }
  return failure;
}

Failure WindowsEnv::Link(const char* existing, const char* link_name) {
  // A file system without hard links (FAT, many shares) fails with an error that comes out as
  // kAccessDenied, and the old file is moved aside instead.
  wchar_t wide_link[kWidePathSize];
  wchar_t wide_existing[kWidePathSize];
  if (Wide(link_name, wide_link) && Wide(existing, wide_existing) &&
      CreateHardLinkW(wide_link, wide_existing, nullptr))
    return kNoFailure;
  return NameFailure();
}

Failure WindowsEnv::Remove(const char* path) {
  if (DeletePath(path)) {
    held_from_[0] = '\0';
    return kNoFailure;
  }
  // As a rename's (Rename): the holds are looked at once a wait.
  const DWORD error = GetLastError();
  if (error == ERROR_ACCESS_DENIED && Held(path, "")) return kFileHeld;
  const Hold hold = HoldOf(error, path);
  const Failure failure = FailureOrHold(error, hold, hold);
  if (failure == kFileHeld) {
    RememberHeld(path, "");
  } else {
    held_from_[0] = '\0';
  }
  return failure;
}

Failure WindowsEnv::SyncDirectory(const char* path) {
  // MOVEFILE_WRITE_THROUGH promises the disk only for a move made as a copy and a delete, never
  // for a rename within one volume: the new names are forced to the disk here, as fsync of the
  // directory does on Linux. FlushFileBuffers takes a handle with GENERIC_WRITE, and a directory
  // opens only with FILE_FLAG_BACKUP_SEMANTICS; the file system then writes the directory's
  // entries and what it logged of them, and has the disk flush its cache.
  HANDLE directory = OpenPath(path[0] == '\0' ? "." : path, GENERIC_WRITE, kShareAll, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (directory == INVALID_HANDLE_VALUE) return NameFailure();
  Failure failure = kNoFailure;
  if (!FlushFileBuffers(directory)) {
    const DWORD error = GetLastError();
    // A file system or a share that cannot flush a directory at all has nothing to force.
    if (error != ERROR_INVALID_FUNCTION && error != ERROR_NOT_SUPPORTED)
      failure = FailureOf(error, kDiskWriteError);
  }
  CloseHandle(directory);
  return failure;
}

namespace {

// Takes the entry `data` into `entry` (room for `capacity` bytes), `attributes` and `reparse_tag`.
// A name with a character the OEM code page lacks is none of the board's: false, passed over.
bool TakeEntry(const WIN32_FIND_DATAW& data, char* entry, size_t capacity,
               unsigned long* attributes, unsigned long* reparse_tag) {
  if (!OemText(data.cFileName, entry, capacity)) return false;
  *attributes = data.dwFileAttributes;
  *reparse_tag = data.dwReserved0;
  return true;
}

}  // namespace

Failure WindowsEnv::OpenDirectory(const char* path, int* handle) {
  for (int i = 0; i < kDirectorySlots; ++i) {
    Directory& directory = directories_[i];
    if (directory.find != nullptr) continue;
    const char* native = karvo::Native(path);
    const size_t length = std::strlen(native);
    char pattern[kPathSize];
    const bool separator = length > 0 && native[length - 1] != '/' && native[length - 1] != '\\' &&
                           native[length - 1] != ':';
    if (length + 3 > sizeof pattern) return kPathNotFound;
    std::memcpy(pattern, native, length);
    size_t at = length;
    if (separator) pattern[at++] = '/';
    pattern[at++] = '*';
    pattern[at] = '\0';
    wchar_t wide[kWidePathSize];
    WIN32_FIND_DATAW data;
    HANDLE find = Wide(pattern, wide) ? FindFirstFileW(wide, &data) : INVALID_HANDLE_VALUE;
    if (find == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      // No entry at all (the root of some drives has not even "." and ".."): an empty list.
      if (error != ERROR_FILE_NOT_FOUND && error != ERROR_NO_MORE_FILES)
        return FailureOf(error, kAccessDenied);
      directory.find = INVALID_HANDLE_VALUE;
      directory.pending = false;
    } else {
      directory.find = find;
      directory.pending = TakeEntry(data, directory.entry, sizeof directory.entry,
                                    &directory.attributes, &directory.reparse_tag);
    }
    *handle = i;
    return kNoFailure;
  }
  return kTooManyOpenFiles;
}

Failure WindowsEnv::ReadEntry(int handle, const char** name, FileKind* kind) {
  *name = "";
  if (handle < 0 || handle >= kDirectorySlots || directories_[handle].find == nullptr)
    return kFileNotOpen;
  Directory& directory = directories_[handle];
  while (!directory.pending) {
    if (directory.find == INVALID_HANDLE_VALUE) return kNoFailure;
    WIN32_FIND_DATAW data;
    if (!FindNextFileW(directory.find, &data)) {
      const DWORD error = GetLastError();
      return error == ERROR_NO_MORE_FILES ? kNoFailure : FailureOf(error, kDiskReadError);
    }
    directory.pending = TakeEntry(data, directory.entry, sizeof directory.entry,
                                  &directory.attributes, &directory.reparse_tag);
  }
  directory.pending = false;
  *name = directory.entry;
  *kind = KindOf(directory.attributes, directory.reparse_tag, false);
  return kNoFailure;
}

void WindowsEnv::CloseDirectory(int handle) {
  if (handle < 0 || handle >= kDirectorySlots || directories_[handle].find == nullptr) return;
  if (directories_[handle].find != INVALID_HANDLE_VALUE) FindClose(directories_[handle].find);
  directories_[handle] = Directory();
}

Failure WindowsEnv::OpenLockFile(char* path, size_t, int* handle, FileFacts* facts) {
  // Never through a symbolic link or a junction: the reparse point itself is opened, and shown as
  // a link.
  HANDLE file = OpenPath(path, GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
  if (file == INVALID_HANDLE_VALUE) return NameFailure();
  FoundFile found;
  const Failure failure = HandleFacts(file, false, &found);
  if (failure != kNoFailure) {
    CloseHandle(file);
    return failure;
  }
  *facts = found.facts;
  return Adopt(file, handle);
}

Failure WindowsEnv::ResolveCase(char*, size_t, size_t) {
  // The file system finds every name in any case itself.
  return kNoFailure;
}

Failure WindowsEnv::LockFile(int handle) {
  HANDLE file = Native(handle);
  if (file == nullptr) return kFileNotOpen;
  // The whole file and beyond, as a POSIX lock of length 0 takes it. Windows locks are
  // mandatory: only this handle may read or write the lock file while it holds the lock, and the
  // run reads and writes it through no other.
  OVERLAPPED whole = {};
  if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                 &whole))
    return kNoFailure;
  const DWORD error = GetLastError();
  if (error == ERROR_LOCK_VIOLATION || error == ERROR_SHARING_VIOLATION ||
      error == ERROR_IO_PENDING)
    return kLockViolation;
  // A file system or a share without byte-range locks.
  if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION ||
      error == ERROR_CALL_NOT_IMPLEMENTED)
    return kNoLocks;
  return FailureOf(error, kAccessDenied);
}

Failure WindowsEnv::NameFacts(const char* path, FileFacts* facts) {
  HANDLE name = OpenPath(path, 0, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS);
  if (name == INVALID_HANDLE_VALUE) {
    // No name, or one being deleted (a file deleted while others hold it open stays until they
    // close it, and opening it is denied): either way, no file to be had under it.
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
                   error == ERROR_ACCESS_DENIED
               ? kFileNotFound
               : FailureOf(error, kAccessDenied);
  }
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = GetFileInformationByHandle(name, &info);
  const DWORD reparse_tag = known ? ReparseTag(name, info.dwFileAttributes) : 0;
  CloseHandle(name);
  // A name whose file cannot be told is taken for none: the lock's caller looks at it again.
  if (!known) return kFileNotFound;
  FoundFile found;
  TakeFacts(info, reparse_tag, false, &found);
  *facts = found.facts;
  return kNoFailure;
}

Failure WindowsEnv::MarkLock(int handle, bool marked) {
  HANDLE file = Native(handle);
  if (file == nullptr) return kFileNotOpen;
  if (!marked) {
    LARGE_INTEGER start = {};
    if (SetFilePointerEx(file, start, nullptr, FILE_BEGIN) && SetEndOfFile(file)) return kNoFailure;
    return FailureOf(GetLastError(), kDiskWriteError);
  }
  // Writes at offset 0, whatever the file position.
  OVERLAPPED at_start = {};
  DWORD wrote = 0;
  if (WriteFile(file, "1", 1, &wrote, &at_start) && wrote == 1) return kNoFailure;
  return FailureOf(GetLastError(), kDiskWriteError);
}

bool WindowsEnv::ConsoleIsTerminal() {
  return colour_;
}

Failure WindowsEnv::ConsoleWrite(const char* bytes, size_t size) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return kFileNotOpen;
  // A pipe or a file takes the bytes as they stand. A console window is the board's as well (a
  // board may end a hung run and go on writing to it): it is set to code page 437 and the ANSI
  // sequences only for this write, and then put back as it was just before, so that a run ended
  // from outside leaves it as it found it.
  DWORD mode = 0;
  if (!console_ || !GetConsoleMode(out, &mode)) return WriteAll(out, bytes, size);
  const UINT code_page = GetConsoleOutputCP();
  const bool page_set = code_page != kConsoleCodePage && SetConsoleOutputCP(kConsoleCodePage);
  const bool mode_set = colour_ && (mode & kConsoleModeAdded) != kConsoleModeAdded &&
                        SetConsoleMode(out, mode | kConsoleModeAdded);
  const Failure failure = WriteAll(out, bytes, size);
  if (mode_set) SetConsoleMode(out, mode);
  if (page_set) SetConsoleOutputCP(code_page);
  return failure;
}

// The speaker: Beep sounds a tone for a given time and cannot be started or stopped, so a tone
// is remembered from SpeakerOn and sounded by the pauses while it is on.
void WindowsEnv::SpeakerOn(int hz) {
  tone_hz_ = hz;
}

void WindowsEnv::SpeakerOff() {
  tone_hz_ = 0;
}

void WindowsEnv::ToneFor(int ms) {
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(ms);
  while (!Interrupted()) {
    const ULONGLONG now = GetTickCount64();
    if (now >= end) break;
    const DWORD chunk = static_cast<DWORD>(end - now < kToneChunkMs ? end - now : kToneChunkMs);
    if (tone_hz_ >= kLowestBeepHz && tone_hz_ <= kHighestBeepHz)
      Beep(static_cast<DWORD>(tone_hz_), chunk);
    // Where Beep does not wait (no sound device, Wine), the rest of the piece is waited for.
    const ULONGLONG spent = GetTickCount64() - now;
    if (spent < chunk) Wait(static_cast<DWORD>(chunk - spent));
  }
}

void WindowsEnv::Sleep(int ms) {
  if (ms <= 0) return;
  if (tone_hz_ > 0) {
    ToneFor(ms);
    return;
  }
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(ms);
  for (ULONGLONG now = GetTickCount64(); now < end && !Interrupted(); now = GetTickCount64())
    Wait(static_cast<DWORD>(end - now));
}

int64_t WindowsEnv::Milliseconds() {
  return static_cast<int64_t>(GetTickCount64());
}

DateTime WindowsEnv::Now() {
  SYSTEMTIME local;
  GetLocalTime(&local);
  return DateTime{.year = local.wYear,
                  .month = local.wMonth,
                  .day = local.wDay,
                  .hour = local.wHour,
                  .minute = local.wMinute,
                  .second = local.wSecond};
}

int WindowsEnv::HandleControl(unsigned long event) {
  int stop = 0;
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      break_flag.store(1);
      if (interrupt_event != nullptr) SetEvent(interrupt_event);
      return 1;
    case CTRL_CLOSE_EVENT:
      stop = kStopByClose;
      break;
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      stop = kStopByShutdown;
      break;
    default:
      return 0;
  }
  // The first stop is the one the run ends by.
  int none = 0;
  stop_signal.compare_exchange_strong(none, stop);
  if (interrupt_event != nullptr) SetEvent(interrupt_event);
  // Windows ends the process as soon as the handler returns: the handler holds it while the run
  // removes its temporary files and finishes or rolls back its commit, and ends the process
  // itself, this thread with it.
  if (owned.load()) ::Sleep(kStopWaitMs);
  return 1;
}

bool WindowsEnv::BreakRequested() {
  return break_flag.load() != 0;
}

int WindowsEnv::StopSignal() {
  return stop_signal.load();
}

void WindowsEnv::HoldSignals(bool) {
  // Nothing to hold: the control handler runs on a thread of its own and only sets the flags,
  // which the run looks at between its operations, never inside a commit; and the handler of a
  // stop holds the process until the run has ended it.
}

void WindowsEnv::Exit(int code) {
  // The console is as the run found it: ConsoleWrite puts it back after every write.
  ExitProcess(static_cast<UINT>(code));
}

void WindowsEnv::ExitBySignal(int signal) {
  // Windows has no end by a signal: the exit code says which stop ended the run, as a POSIX
  // shell shows a death by signal.
  Exit(128 + signal);
}

bool WindowsEnv::DriveDirectory(char letter, const char* value, char* out, size_t capacity) {
  if (capacity < 4) return false;
  if (value == nullptr) {
    out[0] = '/';
    out[1] = static_cast<char>(letter & ~0x20);
    out[2] = ':';
    out[3] = '\0';
    return true;
  }
  // cmd.exe keeps the quotes of `set KARVO_DRIVE_C="D:\My Boards"`: a pair around the whole
  // value is taken off, as no Windows path holds a quote.
  char unquoted[kPathSize];
  const size_t length = std::strlen(value);
  if (length >= 2 && value[0] == '"' && value[length - 1] == '"') {
    if (length - 2 >= sizeof unquoted) return false;
    std::memcpy(unquoted, value + 1, length - 2);
    unquoted[length - 2] = '\0';
    value = unquoted;
  }
  // An empty setting maps the drive to nothing, as on Linux.
  if (value[0] == '\0') {
    out[0] = '\0';
    return true;
  }
  const bool drive = ((value[0] | 0x20) >= 'a' && (value[0] | 0x20) <= 'z') && value[1] == ':';
  const bool rooted = value[0] == '\\' || value[0] == '/';
  if (!drive && !rooted) return RunForm(value, out, capacity);
  // A drive alone ("E:") is that drive's root: for Windows it would be the drive's current
  // directory, which a batch file may have changed.
  char root[4];
  if (drive && value[2] == '\0') {
    root[0] = value[0];
    root[1] = ':';
    root[2] = '\\';
    root[3] = '\0';
    value = root;
  }
  char full[kPathSize];
  if (!FullPath(value, full, sizeof full)) return false;
  return RunForm(full, out, capacity);
}

const char* WindowsEnv::Variable(const char* name) {
  return std::getenv(name);
}

const char* WindowsEnv::DosDrive(char letter) {
  if (letter < 'A' || letter > 'Z') return nullptr;
  char name[kDriveVariableSize];
  DriveVariableName(letter - 'A', name);
  // The setting as the board's names are: in the OEM code page.
  wchar_t wide_name[kDriveVariableSize];
  for (size_t i = 0; i < kDriveVariableSize; ++i) wide_name[i] = static_cast<wchar_t>(name[i]);
  wchar_t wide[kPathSize];
  SetLastError(ERROR_SUCCESS);
  const DWORD length = GetEnvironmentVariableW(wide_name, wide, kPathSize);
  const bool unset = length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND;
  // Too long for a path of the run: it names nothing.
  if (length >= kPathSize) return nullptr;
  char value[kPathSize] = "";
  if (length > 0 && !OemPath(wide, value, sizeof value)) return nullptr;
  char* out = drives_[letter - 'A'];
  if (!DriveDirectory(letter, unset ? nullptr : value, out, kPathSize)) return nullptr;
  return out;
}

Failure WindowsEnv::CurrentDirectory(char* out, size_t capacity) {
  if (capacity == 0) return kPathNotFound;
  out[0] = '\0';
  wchar_t wide[kWidePathSize];
  const DWORD length = GetCurrentDirectoryW(kWidePathSize, wide);
  char here[kPathSize];
  if (length == 0 || length >= kWidePathSize || !OemPath(wide, here, sizeof here))
    return kPathNotFound;
  char full[kPathSize];
  if (!FullPath(here, full, sizeof full)) return kPathNotFound;
  if (!RunForm(full, out, capacity)) {
    out[0] = '\0';
    return kPathNotFound;
  }
  return kNoFailure;
}

}  // namespace karvo
