#include "platform/dos/dos_env.h"

#include <string.h>

#include "platform/dos/dos_calls.h"
#include "platform/dos/dos_failure.h"
#include "platform/file_names.h"

// The break and critical error handlers, in the code segment: each runs with DS unknown, so the
// break handler finds the data segment where the env left it in the code segment.
asm(R"(
        .section .text.dos_handlers, "ax"
        .code16
        .globl  karvo_break_handler
karvo_break_handler:
        pushw   %ds
        pushw   %ax
        movw    %cs:karvo_handler_ds, %ax
        movw    %ax, %ds
        movb    $1, karvo_break_flag
        popw    %ax
        popw    %ds
        iret
        .globl  karvo_critical_handler
karvo_critical_handler:
        movb    $3, %al
        iret
        .globl  karvo_handler_ds
karvo_handler_ds:
        .word   0
        .code16gcc
        .previous
)");

extern "C" {
void karvo_break_handler();
void karvo_critical_handler();
extern uint16_t karvo_handler_ds;
volatile uint8_t karvo_break_flag;
}

namespace karvo {

namespace {

using dos::CodeSegment;
using dos::DataSegment;
using dos::FarByte;
using dos::Offset;

// The registers of an INT 21h call; DS = ES = the data segment, as everywhere in the program.
struct Registers {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0;
};

// INT 21h 59h: the extended error of the last call. It may change DS, ES and BP.
uint16_t ExtendedError() {
  uint16_t ax = 0x5900, bx = 0;
  asm volatile(
      "pushw %%ds\n\tpushw %%es\n\tpushw %%bp\n\tint $0x21\n\tpopw %%bp\n\tpopw %%es\n\tpopw %%ds"
      : "+a"(ax), "+b"(bx)
      :
      : "cx", "dx", "si", "di", "memory", "cc");
  return ax;
}

// Makes the call; gives DOS's error number when it sets the carry flag, else 0. A call that a
// critical error failed gives the error that was.
uint16_t Call(Registers* r) {
  bool carry;
  asm volatile("int $0x21"
               : "+a"(r->ax), "+b"(r->bx), "+c"(r->cx), "+d"(r->dx), "+S"(r->si), "+D"(r->di),
                 "=@ccc"(carry)
               :
               : "memory");
  if (!carry) return 0;
  if (r->ax == dos::kFailedOnCriticalError) return ExtendedError();
  return r->ax == 0 ? 0xFFFF : r->ax;
}

Failure Fails(uint16_t error, Failure fallback) {
  return error == 0 ? kNoFailure : dos::DosFailureOf(error, fallback);
}

uint16_t FarWord(uint16_t segment, uint16_t offset) {
  return static_cast<uint16_t>(FarByte(segment, offset) |
                               FarByte(segment, static_cast<uint16_t>(offset + 1)) << 8);
}

// The BIOS's tick count (0040:006C), 18.2 a second from midnight.
uint32_t BiosTicks() {
  uint32_t ticks = 0;
  for (int i = 3; i >= 0; --i) ticks = ticks << 8 | FarByte(0x40, static_cast<uint16_t>(0x6C + i));
  return ticks;
}

void OutByte(uint16_t port, uint8_t value) {
  asm volatile("outb %0, %1" : : "a"(value), "Nd"(port));
}

uint8_t InByte(uint16_t port) {
  uint8_t value;
  asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
  return value;
}

// The timer's channel 0 count, latched: it divides a BIOS tick into 65,536 steps.
uint16_t TimerCount() {
  OutByte(0x43, 0x00);
  const uint8_t low = InByte(0x40);
  const uint8_t high = InByte(0x40);
  return static_cast<uint16_t>(high << 8 | low);
}

// INT 10h with AX, BX, CX; gives AX.
uint16_t Video(uint16_t ax, uint16_t bx, uint16_t cx) {
  asm volatile("pushw %%bp\n\tint $0x10\n\tpopw %%bp"
               : "+a"(ax), "+b"(bx), "+c"(cx)
               :
               : "dx", "si", "di", "memory", "cc");
  return ax;
}

// INT 10h 0Fh: the page shown, in the high byte as BH takes it (AH gives the columns, AL the
// mode).
uint16_t ShownPage() {
  uint16_t ax = 0x0F00, bx = 0;
  asm volatile("pushw %%bp\n\tint $0x10\n\tpopw %%bp"
               : "+a"(ax), "+b"(bx)
               :
               : "cx", "dx", "si", "di", "memory", "cc");
  return bx & 0xFF00;
}

// Sets interrupt vector `number` to segment:offset.
void SetVector(uint8_t number, uint16_t segment, uint16_t offset) {
  asm volatile("pushw %%ds\n\tmovw %1, %%ds\n\tint $0x21\n\tpopw %%ds"
               :
               : "a"(static_cast<uint16_t>(0x2500 | number)), "r"(segment), "d"(offset)
               : "memory");
}

// The run's path as DOS takes it; false when it is too long for DOS.
bool DosPath(const char* path, char (&out)[dos::kDosPathCapacity]) {
  return dos::ToDosPath(path, out, sizeof out);
}

// INT 21h 4400h: the device information of a handle.
bool DeviceInfo(int handle, uint16_t* info) {
  Registers r;
  r.ax = 0x4400;
  r.bx = static_cast<uint16_t>(handle);
  if (Call(&r) != 0) return false;
  *info = r.dx;
  return true;
}

constexpr uint16_t kIsDevice = 0x80;
constexpr uint16_t kIsConsoleOutput = 0x02;

uint16_t CloseHandle(int handle) {
  Registers r;
  r.ax = 0x3E00;
  r.bx = static_cast<uint16_t>(handle);
  return Call(&r);
}

// INT 21h 3Dh with the access and sharing mode `mode`. A device opens too (CON, NUL, a
// printer): HandleKind tells it, and the rules above refuse it.
Failure OpenHandle(const char* dos_path, uint8_t mode, int* handle) {
  Registers r;
  r.ax = static_cast<uint16_t>(0x3D00 | mode);
  r.dx = Offset(dos_path);
  const uint16_t error = Call(&r);
  if (error != 0) return Fails(error, kAccessDenied);
  *handle = r.ax;
  return kNoFailure;
}

// INT 21h 42h: moves the file pointer; `*at` becomes where it is.
uint16_t Seek(int handle, uint8_t from, uint32_t offset, uint32_t* at) {
  Registers r;
  r.ax = static_cast<uint16_t>(0x4200 | from);
  r.bx = static_cast<uint16_t>(handle);
  r.cx = static_cast<uint16_t>(offset >> 16);
  r.dx = static_cast<uint16_t>(offset);
  const uint16_t error = Call(&r);
  if (error == 0 && at != nullptr) *at = static_cast<uint32_t>(r.dx) << 16 | r.ax;
  return error;
}

// File attributes, as a directory search gives them and takes them.
constexpr uint16_t kAttributeReadOnly = 0x01;
constexpr uint16_t kAttributeHidden = 0x02;
constexpr uint16_t kAttributeSystem = 0x04;
constexpr uint16_t kAttributeVolume = 0x08;
constexpr uint16_t kAttributeDirectory = 0x10;
constexpr uint16_t kAttributeDevice = 0x40;
// Where a find block holds the entry's attributes, size and name.
constexpr size_t kFindAttribute = 0x15;
constexpr size_t kFindTime = 0x16;
constexpr size_t kFindDate = 0x18;
constexpr size_t kFindSize = 0x1A;
constexpr size_t kFindName = 0x1E;

FileKind KindOfAttributes(uint16_t attributes) {
  if ((attributes & kAttributeDirectory) != 0) return FileKind::kDirectory;
  if ((attributes & (kAttributeVolume | kAttributeDevice)) != 0) return FileKind::kOther;
  return FileKind::kRegular;
}

// What a handle is: a device (CON, NUL, a printer) is no regular file.
FileKind HandleKind(int handle) {
  uint16_t info = 0;
  return DeviceInfo(handle, &info) && (info & kIsDevice) == 0 ? FileKind::kRegular
                                                              : FileKind::kOther;
}

// A file's identity, for the lock order and to tell a lock file replaced: its full name as DOS
// knows it (INT 21h 60h, which writes up to 128 bytes), hashed, and its drive.
Failure IdentityOf(const char* dos_path, FileIdentity* identity) {
  char truename[128] = {};
  static_assert(sizeof truename >= dos::kDosPathCapacity);
  Registers name;
  name.ax = 0x6000;
  name.si = Offset(dos_path);
  name.di = Offset(truename);
  if (Call(&name) != 0) memcpy(truename, dos_path, dos::kDosPathCapacity);
  uint64_t hash = 0xCBF29CE484222325ull;
  for (const char* at = truename; *at != '\0'; ++at)
    hash = (hash ^ static_cast<unsigned char>(*at)) * 0x100000001B3ull;
  *identity = FileIdentity{hash, static_cast<uint64_t>(static_cast<unsigned char>(truename[0]))};
  return kNoFailure;
}

// Open modes: the access in the low bits, "deny none" so that other nodes may read too.
constexpr uint8_t kReadShared = 0x40;
constexpr uint8_t kWriteShared = 0x41;
constexpr uint8_t kReadWriteShared = 0x42;
constexpr uint16_t kDosFileExists = 0x50;
constexpr uint16_t kNoMoreFiles = 18;
// The tick: 1193182 / 65536 a second.
constexpr uint64_t kTickMicroseconds = 54925;
constexpr uint32_t kTicksPerDay = 0x1800B0;
constexpr uint32_t kTimerHz = 1193182;

}  // namespace

DosEnv* DosEnv::live_ = nullptr;

void DosEnv::RestoreAtAbort() {
  if (live_ != nullptr) live_->Restore();
}

DosEnv::DosEnv() {
  unsigned char field[dos::kTailMost + 2];
  for (size_t i = 0; i < sizeof field; ++i)
    field[i] = FarByte(DosPspSegment, static_cast<uint16_t>(dos::kTailOffset + i));
  dos::CopyCommandTail(field, tail_);
  for (int i = 0; i < 26; ++i) {
    drives_[i][0] = '/';
    drives_[i][1] = static_cast<char>('A' + i);
    drives_[i][2] = ':';
  }
  // The handlers find the data segment in the code segment.
  const uint16_t data = DataSegment();
  asm volatile("movw %0, %%cs:karvo_handler_ds" : : "r"(data) : "memory");
  karvo_break_flag = 0;
  Registers r;
  r.ax = 0x351B;
  asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %0\n\tpopw %%es"
               : "=r"(old_break_segment_), "+a"(r.ax), "=b"(old_break_offset_)
               :
               : "memory");
  const uint16_t code = CodeSegment();
  SetVector(0x23, code, Offset(reinterpret_cast<const void*>(&karvo_break_handler)));
  SetVector(0x1B, code, Offset(reinterpret_cast<const void*>(&karvo_break_handler)));
  SetVector(0x24, code, Offset(reinterpret_cast<const void*>(&karvo_critical_handler)));
  live_ = this;
  DosBeforeAbort = &RestoreAtAbort;
  uint16_t info = 0;
  screen_ = DeviceInfo(1, &info) && (info & kIsDevice) != 0 && (info & kIsConsoleOutput) != 0;
  if (screen_) {
    const uint16_t page = ShownPage();
    // The attribute under the cursor, less blink.
    first_attribute_ = static_cast<uint8_t>(Video(0x0800, page, 0) >> 8 & 0x7F);
    if (first_attribute_ == 0) first_attribute_ = 0x07;
    attribute_ = first_attribute_;
  }
  last_tick_ = BiosTicks();
}

int DosEnv::ArgumentCount() {
  return tail_[0] != '\0' ? 1 : 0;
}

const char* DosEnv::Argument(int index) {
  return index == 1 ? tail_ : "";
}

Failure DosEnv::OpenFile(const char* path, OpenMode mode, int* handle, FoundFile* found) {
  char dos_path[dos::kDosPathCapacity];
  if (!DosPath(path, dos_path)) return kPathNotFound;
  // DOS has no links: kReadNoLinks is kRead.
  Failure failure =
      OpenHandle(dos_path, mode == OpenMode::kAppend ? kWriteShared : kReadShared, handle);
  if (failure != kNoFailure) return failure;
  *found = FoundFile();
  // The directory entry's facts, the read-only attribute among them, for a replacement of the
  // file that goes by them (MayWrite); a device has none. Only a file the run may replace is
  // opened refusing links (KARVO.DAT): the host files it only reads are spared the search.
  uint16_t attributes = 0;
  if (mode != OpenMode::kRead && SearchFacts(dos_path, &found->facts, &attributes) == kNoFailure)
    found->windows.attributes = attributes;
  found->facts.kind = HandleKind(*handle);
  if (mode == OpenMode::kAppend && found->facts.kind == FileKind::kRegular) {
    const uint16_t error = Seek(*handle, 2, 0, nullptr);
    if (error != 0) {
      CloseHandle(*handle);
      return Fails(error, kDiskWriteError);
    }
  }
  const size_t length = strlen(path);
  if (length < sizeof found->path) memcpy(found->path, path, length + 1);
  return kNoFailure;
}

// INT 21h 1Ah: the block where the next directory search call puts what it finds; each search
// has its own. Only the run's own calls change it, so it is set only when another search's
// block is to be used.
void DosEnv::UseFindBlock(unsigned char* block) {
  if (block == find_block_) return;
  Registers r;
  r.ax = 0x1A00;
  r.dx = Offset(block);
  Call(&r);
  find_block_ = block;
}

// A single search for `dos_path`, with directories, hidden and system files: its attributes and
// size from the find block.
Failure DosEnv::SearchFacts(const char* dos_path, FileFacts* facts, uint16_t* attributes) {
  *facts = FileFacts();
  // A wildcard would find some other file.
  for (const char* at = dos_path; *at != '\0'; ++at)
    if (*at == '*' || *at == '?') return kPathNotFound;
  UseFindBlock(probe_);
  Registers r;
  r.ax = 0x4E00;
  r.cx = kAttributeHidden | kAttributeSystem | kAttributeDirectory;
  r.dx = Offset(dos_path);
  const uint16_t error = Call(&r);
  if (error == kNoMoreFiles) return kFileNotFound;
  if (error != 0) return Fails(error, kPathNotFound);
  *attributes = probe_[kFindAttribute];
  facts->kind = KindOfAttributes(*attributes);
  uint32_t size = 0;
  for (int i = 3; i >= 0; --i) size = size << 8 | probe_[kFindSize + i];
  facts->size = size;
  facts->written =
      dos::DosStamp(static_cast<uint16_t>(probe_[kFindDate] | probe_[kFindDate + 1] << 8),
                    static_cast<uint16_t>(probe_[kFindTime] | probe_[kFindTime + 1] << 8));
  return kNoFailure;
}

Failure DosEnv::FindFile(char* path, size_t, FoundFile* found) {
  char dos_path[dos::kDosPathCapacity];
  if (!DosPath(path, dos_path)) return kPathNotFound;
  *found = FoundFile();
  uint16_t attributes = 0;
  const Failure failure = SearchFacts(dos_path, &found->facts, &attributes);
  if (failure != kNoFailure) return failure;
  // DOS's attributes are the FAT's, which Windows keeps too.
  found->windows.attributes = attributes;
  const size_t length = strlen(path);
  if (length < sizeof found->path) memcpy(found->path, path, length + 1);
  return kNoFailure;
}

bool DosEnv::MayWrite(const FoundFile& file) {
  return (file.windows.attributes & kAttributeReadOnly) == 0;
}

// The BIOS tick count is the time of day to 55 ms, and the timer's count divides it. Emulators
// started within one tick run in step, with the same program segment, tick, timer and draws: what
// parts their runs is each node's own door directory, the current one, mixed in at the first
// draw. (The DOS clock would add nothing to the ticks but three DOS calls a draw.)
uint64_t DosEnv::DrawBits() {
  if (draws_ == 0) {
    char directory[80];
    if (CurrentDirectory(directory, sizeof directory) == kNoFailure)
      for (const char* at = directory; *at != '\0'; ++at)
        place_ = (place_ ^ static_cast<unsigned char>(*at)) * 16777619u;
  }
  return (static_cast<uint64_t>(BiosTicks()) << 16 ^ TimerCount() ^
          static_cast<uint64_t>(++draws_) << 48 ^ static_cast<uint64_t>(place_) << 20 ^
          static_cast<uint64_t>(DosPspSegment) << 32) *
         0x9E3779B97F4A7C15ull;
}

Failure DosEnv::CreateNew(const char* path, const FoundFile*, int* handle) {
  char dos_path[dos::kDosPathCapacity];
  if (!DosPath(path, dos_path)) return kPathNotFound;
  // INT 21h 5Bh makes only a file that is not there; a new file has no attributes set.
  Registers create;
  create.ax = 0x5B00;
  create.cx = 0;
  create.dx = Offset(dos_path);
  const uint16_t made = Call(&create);
  if (made == kDosFileExists) return kFileExists;
  if (made != 0) return Fails(made, kAccessDenied);
  *handle = create.ax;
  return kNoFailure;
}

Failure DosEnv::Read(int handle, void* buffer, size_t size, size_t* got) {
  *got = 0;
  if (size > 0xFFF0) size = 0xFFF0;
  Registers r;
  r.ax = 0x3F00;
  r.bx = static_cast<uint16_t>(handle);
  r.cx = static_cast<uint16_t>(size);
  r.dx = Offset(buffer);
  const uint16_t error = Call(&r);
  if (error != 0) return Fails(error, kDiskReadError);
  *got = r.ax;
  return kNoFailure;
}

Failure DosEnv::Write(int handle, const void* bytes, size_t size) {
  const char* at = static_cast<const char*>(bytes);
  while (size > 0) {
    const uint16_t part = static_cast<uint16_t>(size > 0xFFF0 ? 0xFFF0 : size);
    uint16_t written = 0;
    const uint16_t error = dos::WriteHandle(static_cast<uint16_t>(handle), at, part, &written);
    if (error != 0) return Fails(error, kDiskWriteError);
    // A short write: the disk is full.
    if (written < part) return kDiskWriteError;
    at += part;
    size -= part;
  }
  return kNoFailure;
}

Failure DosEnv::Size(int handle, int64_t* size) {
  uint32_t here = 0, end = 0;
  uint16_t error = Seek(handle, 1, 0, &here);
  if (error == 0) error = Seek(handle, 2, 0, &end);
  if (error == 0) error = Seek(handle, 0, here, nullptr);
  if (error != 0) return Fails(error, kDiskReadError);
  *size = end;
  return kNoFailure;
}

Failure DosEnv::Sync(int handle) {
  Registers r;
  r.ax = 0x6800;
  r.bx = static_cast<uint16_t>(handle);
  uint16_t error = Call(&r);
  if (error != dos::kInvalidFunction) return Fails(error, kDiskWriteError);
  // A DOS before 3.3: closing a duplicate of the handle writes the file out.
  Registers dup;
  dup.ax = 0x4500;
  dup.bx = static_cast<uint16_t>(handle);
  error = Call(&dup);
  if (error == 0) error = CloseHandle(dup.ax);
  return Fails(error, kDiskWriteError);
}

Failure DosEnv::Close(int handle) {
  for (int& locked : locked_) {
    if (locked != handle) continue;
    // SHARE wants a lock let go before its file is closed.
    Registers r;
    r.ax = 0x5C01;
    r.bx = static_cast<uint16_t>(handle);
    r.si = 0x7FFF;
    r.di = 0xFFFF;
    Call(&r);
    locked = -1;
  }
  return Fails(CloseHandle(handle), kFileNotOpen);
}

Failure DosEnv::Rename(const char* from, const char* to) {
  char dos_from[dos::kDosPathCapacity], dos_to[dos::kDosPathCapacity];
  if (!DosPath(from, dos_from) || !DosPath(to, dos_to)) return kPathNotFound;
  Registers r;
  r.ax = 0x5600;
  r.dx = Offset(dos_from);
  r.di = Offset(dos_to);
  return Fails(Call(&r), kAccessDenied);
}

Failure DosEnv::Link(const char*, const char*) {
  return kAccessDenied;  // DOS has no links
}

Failure DosEnv::Remove(const char* path) {
  char dos_path[dos::kDosPathCapacity];
  if (!DosPath(path, dos_path)) return kPathNotFound;
  Registers r;
  r.ax = 0x4100;
  r.dx = Offset(dos_path);
  return Fails(Call(&r), kAccessDenied);
}

Failure DosEnv::SyncDirectory(const char*) {
  return kNoFailure;  // DOS writes a directory's entry with its file's commit
}

Failure DosEnv::OpenDirectory(const char* path, int* handle) {
  int slot = 0;
  while (slot < kDirectorySlots && directories_[slot].used) ++slot;
  if (slot == kDirectorySlots) return kTooManyOpenFiles;
  char pattern[dos::kDosPathCapacity];
  const size_t length = strlen(path);
  if (length + sizeof "*.*" > sizeof pattern || !dos::ToDosPath(path, pattern, sizeof pattern))
    return kPathNotFound;
  memcpy(pattern + strlen(pattern), "*.*", sizeof "*.*");
  Directory& directory = directories_[slot];
  UseFindBlock(directory.find);
  Registers r;
  r.ax = 0x4E00;
  r.cx = 0;  // regular files only: no directories, volume labels, hidden or system files
  r.dx = Offset(pattern);
  const uint16_t error = Call(&r);
  if (error != 0 && error != kNoMoreFiles && error != 2) return Fails(error, kPathNotFound);
  directory.used = true;
  directory.pending = error == 0;
  *handle = slot;
  return kNoFailure;
}

Failure DosEnv::ReadEntry(int handle, const char** name, FileKind* kind) {
  *name = "";
  if (handle < 0 || handle >= kDirectorySlots || !directories_[handle].used) return kFileNotOpen;
  Directory& directory = directories_[handle];
  if (!directory.pending) return kNoFailure;
  const char* found = reinterpret_cast<const char*>(directory.find + kFindName);
  size_t length = 0;
  while (length + 1 < sizeof directory.name && found[length] != '\0') ++length;
  memcpy(directory.name, found, length);
  directory.name[length] = '\0';
  *kind = KindOfAttributes(directory.find[kFindAttribute]);
  *name = directory.name;
  UseFindBlock(directory.find);
  Registers r;
  r.ax = 0x4F00;
  const uint16_t error = Call(&r);
  directory.pending = error == 0;
  if (error != 0 && error != kNoMoreFiles) return Fails(error, kDiskReadError);
  return kNoFailure;
}

void DosEnv::CloseDirectory(int handle) {
  if (handle >= 0 && handle < kDirectorySlots) directories_[handle] = Directory();
}

Failure DosEnv::OpenLockFile(char* path, size_t, int* handle, FileFacts* facts) {
  char dos_path[dos::kDosPathCapacity];
  if (!DosPath(path, dos_path)) return kPathNotFound;
  Failure failure = OpenHandle(dos_path, kReadWriteShared, handle);
  if (failure == kFileNotFound) {
    Registers create;
    create.ax = 0x5B00;
    create.dx = Offset(dos_path);
    const uint16_t error = Call(&create);
    if (error != 0 && error != kDosFileExists) return Fails(error, kAccessDenied);
    // Made in compatibility mode; opened again to be shared with the other nodes.
    if (error == 0) CloseHandle(create.ax);
    failure = OpenHandle(dos_path, kReadWriteShared, handle);
  }
  if (failure != kNoFailure) return failure;
  *facts = FileFacts();
  facts->kind = HandleKind(*handle);
  failure = Size(*handle, &facts->size);
  if (failure == kNoFailure) failure = IdentityOf(dos_path, &facts->identity);
  if (failure != kNoFailure) CloseHandle(*handle);
  return failure;
}

Failure DosEnv::ResolveCase(char*, size_t, size_t) {
  return kNoFailure;  // DOS finds names in any case itself
}

Failure DosEnv::LockFile(int handle) {
  Registers r;
  r.ax = 0x5C00;
  r.bx = static_cast<uint16_t>(handle);
  r.si = 0x7FFF;  // the whole file: from offset 0, 2 GiB
  r.di = 0xFFFF;
  const uint16_t error = Call(&r);
  if (error == dos::kInvalidFunction) return kNoLocks;
  if (error == 32 || error == 33) return kLockViolation;
  if (error != 0) return Fails(error, kAccessDenied);
  for (int& locked : locked_) {
    if (locked != -1) continue;
    locked = handle;
    break;
  }
  return kNoFailure;
}

Failure DosEnv::NameFacts(const char* path, FileFacts* facts) {
  char dos_path[dos::kDosPathCapacity];
  if (!DosPath(path, dos_path)) return kPathNotFound;
  uint16_t attributes = 0;
  const Failure failure = SearchFacts(dos_path, facts, &attributes);
  if (failure != kNoFailure) return failure;
  return IdentityOf(dos_path, &facts->identity);
}

bool DosEnv::RenameReplaces() {
  return false;
}

bool DosEnv::ClearsOldLeftoversUnlocked() {
  return true;
}

Failure DosEnv::MarkLock(int handle, bool marked) {
  uint16_t error = Seek(handle, 0, 0, nullptr);
  if (error != 0) return Fails(error, kDiskWriteError);
  // Writing no bytes cuts the file at the pointer.
  uint16_t written = 0;
  error = dos::WriteHandle(static_cast<uint16_t>(handle), "1", marked ? 1 : 0, &written);
  if (error != 0) return Fails(error, kDiskWriteError);
  return marked && written != 1 ? kDiskWriteError : kNoFailure;
}

bool DosEnv::ConsoleIsTerminal() {
  return screen_;
}

Failure DosEnv::ConsoleWrite(const char* bytes, size_t size) {
  if (screen_) {
    ScreenWrite(bytes, size);
    return kNoFailure;
  }
  return Write(1, bytes, size);
}

// The screen through the BIOS: each byte with the attribute in use, a line end as CR LF, and
// the run's colour sequences (ESC [ ... m) read into the attribute.
void DosEnv::ScreenWrite(const char* bytes, size_t size) {
  const uint16_t page = ShownPage();
  for (size_t i = 0; i < size; ++i) {
    const unsigned char byte = static_cast<unsigned char>(bytes[i]);
    if (sequence_length_ >= 0) {
      if (sequence_length_ == 0 && byte != '[') {
        sequence_length_ = -1;
      } else if (byte == 'm') {
        ScreenSequence(sequence_ + 1, static_cast<size_t>(sequence_length_ - 1));
        sequence_length_ = -1;
        continue;
      } else if (sequence_length_ < static_cast<int>(sizeof sequence_)) {
        sequence_[sequence_length_++] = static_cast<char>(byte);
        continue;
      } else {
        sequence_length_ = -1;
      }
    }
    if (byte == 0x1B) {
      sequence_length_ = 0;
      continue;
    }
    if (byte == '\n') {
      Video(0x0E0D, page, 0);
      Video(0x0E0A, page, 0);
    } else if (byte < 0x20) {
      Video(static_cast<uint16_t>(0x0E00 | byte), page, 0);
    } else {
      Video(static_cast<uint16_t>(0x0900 | byte), page | attribute_, 1);
      Video(static_cast<uint16_t>(0x0E00 | byte), page, 0);
    }
  }
}

void DosEnv::ScreenSequence(const char* parameters, size_t length) {
  // SGR foreground 30-37 to DOS colour order: black, red, green, brown, blue, magenta, cyan, grey.
  static constexpr uint8_t kDosColour[] = {0, 4, 2, 6, 1, 5, 3, 7};
  size_t at = 0;
  do {
    int value = 0;
    while (at < length && parameters[at] >= '0' && parameters[at] <= '9')
      value = value * 10 + (parameters[at++] - '0');
    if (value == 0) {
      attribute_ = first_attribute_;
    } else if (value == 1) {
      attribute_ |= 0x08;
    } else if (value == 22) {
      attribute_ &= 0xF7;
    } else if (value == 5) {
      attribute_ |= 0x80;
    } else if (value == 25) {
      attribute_ &= 0x7F;
    } else if (value >= 30 && value <= 37) {
      attribute_ = static_cast<uint8_t>((attribute_ & 0xF8) | kDosColour[value - 30]);
    }
  } while (at < length && parameters[at++] == ';');
}

void DosEnv::SpeakerOn(int hz) {
  if (hz <= 0) return;
  const uint32_t divisor = kTimerHz / static_cast<uint32_t>(hz);
  OutByte(0x43, 0xB6);  // channel 2, square wave
  OutByte(0x42, static_cast<uint8_t>(divisor));
  OutByte(0x42, static_cast<uint8_t>(divisor >> 8));
  OutByte(0x61, static_cast<uint8_t>(InByte(0x61) | 0x03));
}

void DosEnv::SpeakerOff() {
  OutByte(0x61, static_cast<uint8_t>(InByte(0x61) & 0xFC));
}

void DosEnv::Sleep(int ms) {
  const int64_t end = Milliseconds() + ms;
  while (!BreakRequested()) {
    const int64_t now = Milliseconds();
    if (now >= end) return;
    // INT 15h 86h waits in microseconds; a tick at a time, so that a break ends the wait.
    const uint32_t wait = static_cast<uint32_t>(end - now > 55 ? 55000 : (end - now) * 1000);
    uint16_t ax = 0x8600, cx = static_cast<uint16_t>(wait >> 16), dx = static_cast<uint16_t>(wait);
    bool carry;
    asm volatile("int $0x15" : "+a"(ax), "+c"(cx), "+d"(dx), "=@ccc"(carry) : : "memory");
    (void)carry;  // without the call the loop reads the tick until the time has come
  }
}

int64_t DosEnv::Milliseconds() {
  const uint32_t tick = BiosTicks();
  if (tick < last_tick_) tick_base_ += kTicksPerDay;  // midnight
  last_tick_ = tick;
  return static_cast<int64_t>((tick_base_ + tick) * kTickMicroseconds / 1000);
}

DateTime DosEnv::Now() {
  DateTime now;
  Registers date;
  date.ax = 0x2A00;
  Call(&date);
  Registers time;
  time.ax = 0x2C00;
  Call(&time);
  // Past midnight between the two: the date again.
  Registers again;
  again.ax = 0x2A00;
  Call(&again);
  if (again.dx != date.dx) {
    date = again;
    time = Registers();
    time.ax = 0x2C00;
    Call(&time);
  }
  now.year = date.cx;
  now.month = date.dx >> 8;
  now.day = date.dx & 0xFF;
  now.hour = time.cx >> 8;
  now.minute = time.cx & 0xFF;
  now.second = time.dx >> 8;
  return now;
}

bool DosEnv::BreakRequested() {
  if (held_) return false;
  // A Ctrl-C waiting in the BIOS keyboard buffer (INT 16h 01h shows it, 00h takes it).
  uint16_t ax = 0x0100;
  bool empty;
  asm volatile("int $0x16" : "+a"(ax), "=@ccz"(empty) : : "memory");
  if (!empty && (ax & 0xFF) == 0x03) {
    ax = 0x0000;
    asm volatile("int $0x16" : "+a"(ax) : : "memory", "cc");
    karvo_break_flag = 1;
  }
  return karvo_break_flag != 0;
}

int DosEnv::StopSignal() {
  return 0;  // DOS has no stop signals
}

void DosEnv::HoldSignals(bool hold) {
  held_ = hold;
}

void DosEnv::Restore() {
  SpeakerOff();
  SetVector(0x1B, old_break_segment_, old_break_offset_);
}

void DosEnv::Exit(int code) {
  Restore();
  dos::Exit(static_cast<uint8_t>(code));
}

void DosEnv::ExitBySignal(int) {
  Exit(255);
}

const char* DosEnv::Variable(const char* name) {
  // The environment's segment is at offset 2Ch of the program segment prefix; its strings are
  // NAME=value, each ending in a NUL, and an empty one ends them.
  const uint16_t segment = FarWord(DosPspSegment, 0x2C);
  const size_t length = strlen(name);
  uint16_t at = 0;
  while (FarByte(segment, at) != 0 && at < 0x7F00) {
    size_t i = 0;
    while (i < length && FarByte(segment, static_cast<uint16_t>(at + i)) == name[i]) ++i;
    uint16_t next = static_cast<uint16_t>(at + i);
    if (i == length && FarByte(segment, next) == '=') {
      ++next;
      size_t out = 0;
      while (out + 1 < sizeof variable_ && FarByte(segment, next) != 0)
        variable_[out++] = static_cast<char>(FarByte(segment, next++));
      variable_[out] = '\0';
      return variable_;
    }
    while (FarByte(segment, next) != 0) ++next;
    at = static_cast<uint16_t>(next + 1);
  }
  return nullptr;
}

const char* DosEnv::DosDrive(char letter) {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'Z') return nullptr;
  return drives_[letter - 'A'];
}

Failure DosEnv::CurrentDirectory(char* out, size_t capacity) {
  Registers drive;
  drive.ax = 0x1900;
  Call(&drive);
  char directory[64] = {};
  Registers r;
  r.ax = 0x4700;
  r.dx = 0;
  r.si = Offset(directory);
  const uint16_t error = Call(&r);
  if (error != 0) return Fails(error, kPathNotFound);
  const size_t length = strlen(directory);
  if (capacity < 4 + length + 1) return kPathNotFound;
  out[0] = '/';
  out[1] = static_cast<char>('A' + (drive.ax & 0xFF));
  out[2] = ':';
  size_t at = 3;
  if (length > 0) out[at++] = '/';
  for (size_t i = 0; i < length; ++i) out[at++] = directory[i] == '\\' ? '/' : directory[i];
  out[at] = '\0';
  return kNoFailure;
}

}  // namespace karvo
