// The run-time services over the Env of the run. All state lives in fixed static storage and is
// reset by StartRun; nothing is allocated.
#include "platform/runtime.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace karvo {

namespace {

constexpr int kTailCapacity = 127;
constexpr int kMaxParameters = kTailCapacity / 2 + 1;
constexpr int kConsoleCapacity = 4096;
constexpr int kSlotCount = 6;
constexpr size_t kReadBlock = 64 * 1024;
constexpr int kWriteBlock = 128;
constexpr int kPathCapacity = ShortText::kMaxLength + 1;
// The temporary name is the target's name and a unique suffix; the backup adds one byte more.
constexpr int kTempCapacity = kPathCapacity + 16;

enum class SlotKind { kFree, kTextRead, kTextAppend, kReplacement, kRecord };

struct Slot {
  SlotKind kind = SlotKind::kFree;
  int site = 0;
  int handle = 0;
  bool open = false;       // the env handle is open
  bool temp_live = false;  // a replacement's temporary file exists and is not yet in place
  bool closed = false;     // a replacement closed by CloseFile, waiting for CommitFiles
  int record_size = 0;
  // Text reading.
  size_t read_pos = 0;
  size_t read_len = 0;
  bool at_end = false;   // 0x1A or the end of the file was reached: every further line is empty
  bool skip_lf = false;  // the last line ended with CR at the end of a block
  // Text writing.
  int write_len = 0;
  unsigned char write_buffer[kWriteBlock] = {};
  char target[kPathCapacity] = {};
  char temp[kTempCapacity] = {};
  unsigned char read_buffer[kReadBlock] = {};
};

struct RunState {
  Env* env = nullptr;
  char tail[kTailCapacity] = {};
  int tail_length = 0;
  int parameter_count = 0;
  int parameter_start[kMaxParameters] = {};
  int parameter_length[kMaxParameters] = {};
  char console[kConsoleCapacity] = {};
  int console_length = 0;
  int console_failure = 0;  // the first failed console write; the console is silent from then on
  bool terminal = false;
  bool colour_set = false;
  bool speaker_on = false;
  bool ending = false;
  bool failure_reported = false;  // RunErrorMessage has given the exit code
  Slot slots[kSlotCount] = {};
};

// All zero, so it costs the executable nothing and no start-up work.
constinit RunState state;

// --- Console -----------------------------------------------------------------------------------

// Writes out the console buffer; gives 0 or the failure number of the (first) failed write.
int WriteOutConsole() {
  int length = state.console_length;
  state.console_length = 0;
  if (state.console_failure != 0) return state.console_failure;
  if (length == 0) return 0;
  int failure = state.env->ConsoleWrite(state.console, static_cast<size_t>(length));
  if (failure != 0) state.console_failure = failure;
  return failure;
}

// A failed console write ends the run with its number; within EndRun it is only remembered.
void FlushConsole() {
  int failure = WriteOutConsole();
  if (failure != 0 && !state.ending) EndRun(failure);
}

void ConsolePut(std::string_view bytes) {
  while (!bytes.empty()) {
    if (state.console_length == kConsoleCapacity) FlushConsole();
    size_t room = static_cast<size_t>(kConsoleCapacity - state.console_length);
    size_t part = bytes.size() < room ? bytes.size() : room;
    std::memcpy(state.console + state.console_length, bytes.data(), part);
    state.console_length += static_cast<int>(part);
    bytes.remove_prefix(part);
  }
}

void ActOnBreak() {
  if (state.env->BreakRequested()) EndRun(kExitUserBreak);
}

// --- Files -------------------------------------------------------------------------------------

// `directory` + `name` as a C string; false when it would pass 255 bytes, or when the directory
// holds a NUL byte, which would cut the name short and so name another file.
bool JoinPath(const ShortText& directory, const char* name, char* path) {
  size_t name_length = std::strlen(name);
  size_t length = static_cast<size_t>(directory.Length()) + name_length;
  if (length > static_cast<size_t>(ShortText::kMaxLength)) return false;
  if (std::memchr(directory.Data(), '\0', static_cast<size_t>(directory.Length())) != nullptr)
    return false;
  std::memcpy(path, directory.Data(), static_cast<size_t>(directory.Length()));
  std::memcpy(path + directory.Length(), name, name_length);
  path[length] = '\0';
  return true;
}

Slot* FreeSlot(int* index) {
  for (int i = 0; i < kSlotCount; ++i) {
    if (state.slots[i].kind == SlotKind::kFree) {
      *index = i;
      return &state.slots[i];
    }
  }
  return nullptr;
}

void ResetSlot(Slot* slot) {
  slot->kind = SlotKind::kFree;
  slot->handle = 0;
  slot->open = false;
  slot->temp_live = false;
  slot->closed = false;
  slot->record_size = 0;
  slot->read_pos = 0;
  slot->read_len = 0;
  slot->at_end = false;
  slot->skip_lf = false;
  slot->write_len = 0;
  slot->target[0] = '\0';
  slot->temp[0] = '\0';
}

// The slot of an open file, or the run ends with 103 when `file` is none.
Slot* OpenSlot(File file, int operation) {
  if (file.slot >= 0 && file.slot < kSlotCount && state.slots[file.slot].open)
    return &state.slots[file.slot];
  RunErrorMessage(kFileNotOpen, kSiteConsole, operation);
}

// The slot of an open file of the given kind (or kinds); any other ends the run with 103.
Slot* OpenSlot(File file, int operation, SlotKind kind, SlotKind other = SlotKind::kFree) {
  Slot* slot = OpenSlot(file, operation);
  if (slot->kind != kind && slot->kind != other)
    RunErrorMessage(kFileNotOpen, slot->site, operation);
  return slot;
}

int OpenExisting(const ShortText& directory, const char* name, OpenMode mode, SlotKind kind,
                 int site, File* file) {
  *file = File{};
  int index = -1;
  Slot* slot = FreeSlot(&index);
  if (slot == nullptr) return kTooManyOpenFiles;
  char path[kPathCapacity];
  if (!JoinPath(directory, name, path)) return kPathNotFound;
  int handle = -1;
  int failure = state.env->Open(path, mode, &handle);
  if (failure != 0) return failure;
  ResetSlot(slot);
  slot->kind = kind;
  slot->site = site;
  slot->handle = handle;
  slot->open = true;
  file->slot = index;
  return kNoFailure;
}

// Fills the read buffer with the next block; false at the end of the file.
bool ReadBlock(Slot* slot) {
  size_t got = 0;
  int failure = state.env->Read(slot->handle, slot->read_buffer, kReadBlock, &got);
  if (failure != 0) RunErrorMessage(failure, slot->site, kOpRead);
  slot->read_pos = 0;
  slot->read_len = got;
  return got > 0;
}

void WriteBlock(Slot* slot) {
  if (slot->write_len == 0) return;
  int failure =
      state.env->Write(slot->handle, slot->write_buffer, static_cast<size_t>(slot->write_len));
  slot->write_len = 0;
  if (failure != 0) RunErrorMessage(failure, slot->site, kOpWrite);
}

void PutBytes(Slot* slot, std::string_view bytes) {
  while (!bytes.empty()) {
    size_t room = static_cast<size_t>(kWriteBlock - slot->write_len);
    size_t part = bytes.size() < room ? bytes.size() : room;
    std::memcpy(slot->write_buffer + slot->write_len, bytes.data(), part);
    slot->write_len += static_cast<int>(part);
    bytes.remove_prefix(part);
    if (slot->write_len == kWriteBlock) WriteBlock(slot);
  }
}

// The name of the backup link of a replacement's old file during a commit.
void BackupName(const Slot* slot, char* name) {
  size_t length = std::strlen(slot->temp);
  std::memcpy(name, slot->temp, length);
  name[length] = '~';
  name[length + 1] = '\0';
}

// --- Numbers -----------------------------------------------------------------------------------

ShortText HexText(int value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  ShortText text;
  for (int shift = 12; shift >= 0; shift -= 4) text.Append(kDigits[(value >> shift) & 0xF]);
  return text;
}

int HexDigit(unsigned char byte) {
  if (byte >= '0' && byte <= '9') return byte - '0';
  if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
  if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
  return -1;
}

ParsedNumber ParseFailure(int position) {
  return ParsedNumber{0, position};
}

}  // namespace

// --- Start and command tail --------------------------------------------------------------------

void StartRun(Env* env) {
  state.env = env;
  state.tail_length = 0;
  for (int i = 1; i <= env->ArgumentCount(); ++i) {
    if (i > 1 && state.tail_length < kTailCapacity) state.tail[state.tail_length++] = ' ';
    for (const char* byte = env->Argument(i); *byte != '\0' && state.tail_length < kTailCapacity;
         ++byte)
      state.tail[state.tail_length++] = *byte;
  }
  // Parameters are the runs of bytes above 0x20.
  auto cuts = [](char byte) { return static_cast<unsigned char>(byte) <= 0x20; };
  state.parameter_count = 0;
  int i = 0;
  while (i < state.tail_length) {
    while (i < state.tail_length && cuts(state.tail[i])) ++i;
    if (i == state.tail_length) break;
    int start = i;
    while (i < state.tail_length && !cuts(state.tail[i])) ++i;
    state.parameter_start[state.parameter_count] = start;
    state.parameter_length[state.parameter_count] = i - start;
    ++state.parameter_count;
  }
  state.console_length = 0;
  state.console_failure = 0;
  state.terminal = env->ConsoleIsTerminal();
  state.colour_set = false;
  state.speaker_on = false;
  state.ending = false;
  state.failure_reported = false;
  for (Slot& slot : state.slots) ResetSlot(&slot);
}

int ParameterCount() {
  return state.parameter_count;
}

ShortText ParameterText(int n) {
  if (n < 1 || n > state.parameter_count) return ShortText();
  return ShortText(std::string_view(state.tail + state.parameter_start[n - 1],
                                    static_cast<size_t>(state.parameter_length[n - 1])));
}

// --- Text files --------------------------------------------------------------------------------

int CreateText(const ShortText& directory, const char* name, FileSite site, File* file) {
  *file = File{};
  int index = -1;
  Slot* slot = FreeSlot(&index);
  if (slot == nullptr) return kTooManyOpenFiles;
  ResetSlot(slot);
  if (!JoinPath(directory, name, slot->target)) return kPathNotFound;
  int handle = -1;
  int failure = state.env->CreateTemp(slot->target, slot->temp, sizeof slot->temp, &handle);
  if (failure != 0) return failure;
  slot->kind = SlotKind::kReplacement;
  slot->site = site;
  slot->handle = handle;
  slot->open = true;
  slot->temp_live = true;
  file->slot = index;
  return kNoFailure;
}

int OpenTextRead(const ShortText& directory, const char* name, FileSite site, File* file) {
  return OpenExisting(directory, name, OpenMode::kRead, SlotKind::kTextRead, site, file);
}

int OpenTextAppend(const ShortText& directory, const char* name, FileSite site, File* file) {
  return OpenExisting(directory, name, OpenMode::kAppend, SlotKind::kTextAppend, site, file);
}

ShortText ReadTextLine(File file) {
  Slot* slot = OpenSlot(file, kOpRead, SlotKind::kTextRead);
  ShortText line;
  while (!slot->at_end) {
    if (slot->read_pos == slot->read_len && !ReadBlock(slot)) {
      slot->at_end = true;
      break;
    }
    const unsigned char* start = slot->read_buffer + slot->read_pos;
    size_t available = slot->read_len - slot->read_pos;
    if (slot->skip_lf) {
      slot->skip_lf = false;
      if (*start == '\n') {
        ++slot->read_pos;
        continue;
      }
    }
    // The line runs to the first CR or 0x1A; scanning with memchr keeps a huge line cheap.
    const void* cr = std::memchr(start, '\r', available);
    size_t span =
        cr ? static_cast<size_t>(static_cast<const unsigned char*>(cr) - start) : available;
    const void* stop = std::memchr(start, 0x1A, span);
    if (stop) span = static_cast<size_t>(static_cast<const unsigned char*>(stop) - start);
    size_t room = static_cast<size_t>(ShortText::kMaxLength - line.Length());
    line.Append(std::string_view(reinterpret_cast<const char*>(start), span < room ? span : room));
    slot->read_pos += span;
    if (stop) {
      slot->at_end = true;
      break;
    }
    if (cr) {
      ++slot->read_pos;
      if (slot->read_pos < slot->read_len) {
        if (slot->read_buffer[slot->read_pos] == '\n') ++slot->read_pos;
      } else {
        slot->skip_lf = true;
      }
      break;
    }
  }
  return line;
}

void WriteText(File file, const ShortText& text) {
  Slot* slot = OpenSlot(file, kOpWrite, SlotKind::kReplacement, SlotKind::kTextAppend);
  PutBytes(slot, text.View());
}

void WriteTextLine(File file, const ShortText& text) {
  Slot* slot = OpenSlot(file, kOpWrite, SlotKind::kReplacement, SlotKind::kTextAppend);
  PutBytes(slot, text.View());
  PutBytes(slot, "\r\n");
}

void CloseFile(File file) {
  Slot* slot = OpenSlot(file, kOpClose);
  WriteBlock(slot);
  if (slot->kind == SlotKind::kReplacement) {
    int failure = state.env->Sync(slot->handle);
    if (failure != 0) RunErrorMessage(failure, slot->site, kOpSync);
  }
  // The handle counts as closed even when closing fails, so the end of the run never closes it
  // again.
  slot->open = false;
  int failure = state.env->Close(slot->handle);
  if (failure != 0) RunErrorMessage(failure, slot->site, kOpClose);
  if (slot->kind == SlotKind::kReplacement)
    slot->closed = true;
  else
    ResetSlot(slot);
}

void CommitFiles(const File* files, int count) {
  ActOnBreak();
  Slot* slots[kSlotCount];
  if (count > kSlotCount) RunErrorMessage(kFileNotOpen, kSiteConsole, kOpReplace);
  for (int i = 0; i < count; ++i) {
    int index = files[i].slot;
    if (index < 0 || index >= kSlotCount || state.slots[index].kind != SlotKind::kReplacement ||
        !state.slots[index].closed || !state.slots[index].temp_live)
      RunErrorMessage(kFileNotOpen, kSiteConsole, kOpReplace);
    slots[i] = &state.slots[index];
  }
  // Before a file that is not the last is replaced, its old file gets a second name, so that
  // when a later file cannot be put in place this one can be put back. The second name is a hard
  // link; on a file system without hard links the old file is renamed aside instead, which
  // leaves a moment without the file but still all or none.
  bool existed[kSlotCount] = {};
  bool backed_up[kSlotCount] = {};
  bool moved_aside[kSlotCount] = {};
  char backup[kTempCapacity + 1];
  int failure = 0;
  int failed_at = 0;
  int operation = kOpReplace;
  for (int i = 0; i < count; ++i) {
    Slot* slot = slots[i];
    existed[i] = state.env->Exists(slot->target);
    if (existed[i] && i < count - 1) {
      BackupName(slot, backup);
      int linked = state.env->Link(slot->target, backup);
      // kAccessDenied is also what a file system without hard links gives.
      if (linked == kAccessDenied) {
        linked = state.env->Rename(slot->target, backup);
        moved_aside[i] = linked == 0;
      }
      if (linked != 0) {
        failure = linked;
        failed_at = i;
        operation = kOpLink;
        break;
      }
      backed_up[i] = true;
    }
    int renamed = state.env->Rename(slot->temp, slot->target);
    if (renamed != 0) {
      failure = renamed;
      failed_at = i;
      break;
    }
    slot->temp_live = false;
  }
  if (failure != 0) {
    // Put back what was replaced; the failure ends the run anyway, so these are best effort.
    // Should putting a backup back fail, it stays: it is then the only copy of the old file.
    for (int i = failed_at - 1; i >= 0; --i) {
      if (backed_up[i]) {
        BackupName(slots[i], backup);
        state.env->Rename(backup, slots[i]->target);
      } else if (!existed[i]) {
        state.env->Remove(slots[i]->target);
      }
    }
    if (backed_up[failed_at]) {
      BackupName(slots[failed_at], backup);
      if (moved_aside[failed_at])
        state.env->Rename(backup, slots[failed_at]->target);
      else
        state.env->Remove(backup);
    }
    RunErrorMessage(failure, slots[failed_at]->site, operation);
  }
  // The new files are all in place; a backup that cannot be removed does not undo that.
  for (int i = 0; i < count; ++i) {
    if (backed_up[i]) {
      BackupName(slots[i], backup);
      state.env->Remove(backup);
    }
    ResetSlot(slots[i]);
  }
}

// --- Record files ------------------------------------------------------------------------------

int OpenRecordFile(const ShortText& directory, const char* name, int record_size, FileSite site,
                   File* file) {
  int failure = OpenExisting(directory, name, OpenMode::kRead, SlotKind::kRecord, site, file);
  if (failure == 0) state.slots[file->slot].record_size = record_size;
  return failure;
}

void ReadRecord(File file, unsigned char* record) {
  Slot* slot = OpenSlot(file, kOpRead, SlotKind::kRecord);
  size_t size = static_cast<size_t>(slot->record_size);
  size_t have = 0;
  while (have < size) {
    size_t got = 0;
    int failure = state.env->Read(slot->handle, record + have, size - have, &got);
    if (failure != 0) RunErrorMessage(failure, slot->site, kOpRead);
    if (got == 0) RunErrorMessage(kDiskReadError, slot->site, kOpRead);
    have += got;
  }
}

int32_t RecordCount(File file) {
  Slot* slot = OpenSlot(file, kOpSize, SlotKind::kRecord);
  int64_t size = 0;
  int failure = state.env->Size(slot->handle, &size);
  if (failure != 0) RunErrorMessage(failure, slot->site, kOpSize);
  if (size <= 0 || slot->record_size <= 0) return 0;
  int64_t count = size / slot->record_size;
  return count > INT32_MAX ? INT32_MAX : static_cast<int32_t>(count);
}

// --- Number texts ------------------------------------------------------------------------------

ParsedNumber ParseNumber(const ShortText& text) {
  int length = text.Length();
  int i = 0;
  while (i < length && text[i] == ' ') ++i;
  bool negative = false;
  if (i < length && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i < length && text[i] == '$') {
    ++i;
    if (i == length) return ParseFailure(length + 1);
    uint32_t value = 0;
    for (; i < length; ++i) {
      int digit = HexDigit(text[i]);
      if (digit < 0 || value > 0x0FFFFFFFu) return ParseFailure(i + 1);
      value = value * 16 + static_cast<uint32_t>(digit);
    }
    if (negative) value = 0u - value;
    return ParsedNumber{static_cast<int32_t>(value), 0};
  }
  if (i == length) return ParseFailure(length + 1);
  const int64_t limit = negative ? int64_t{2147483648} : int64_t{2147483647};
  int64_t value = 0;
  for (; i < length; ++i) {
    if (text[i] < '0' || text[i] > '9') return ParseFailure(i + 1);
    value = value * 10 + (text[i] - '0');
    if (value > limit) return ParseFailure(i + 1);
  }
  return ParsedNumber{static_cast<int32_t>(negative ? -value : value), 0};
}

ShortText NumberText(int32_t value) {
  char digits[11];
  int count = 0;
  // Counted in unsigned so that INT32_MIN has a magnitude.
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  ShortText text;
  if (value < 0) text.Append('-');
  while (count > 0) text.Append(digits[--count]);
  return text;
}

// --- Console -----------------------------------------------------------------------------------

void WriteConsoleLine(const ShortText& text) {
  ActOnBreak();
  ConsolePut(text.View());
  ConsolePut("\n");
}

void SetTextColour(int colour) {
  if (!state.terminal) return;
  // DOS colour order to SGR foreground: black, blue, green, cyan, red, magenta, brown, grey.
  static constexpr char kForeground[] = "04261537";
  ShortText sequence("\x1b[");
  sequence.Append(std::string_view((colour & 0xF0) != 0 ? "5;" : "25;"));
  sequence.Append(std::string_view((colour & 0x08) != 0 ? "1;3" : "22;3"));
  sequence.Append(kForeground[colour & 0x07]);
  sequence.Append('m');
  ConsolePut(sequence.View());
  state.colour_set = true;
}

// --- Speaker, delay, clock ---------------------------------------------------------------------

void Tone(int hz) {
  ActOnBreak();
  FlushConsole();
  if (hz <= 18) return;
  state.env->SpeakerOn(hz);
  state.speaker_on = true;
}

void Silence() {
  state.env->SpeakerOff();
  state.speaker_on = false;
}

void Pause(int ms) {
  ActOnBreak();
  FlushConsole();
  if (ms > 0) state.env->Sleep(ms);
  ActOnBreak();
}

Date CurrentDate() {
  DateTime now = state.env->Now();
  return Date{now.year, now.month, now.day};
}

Time CurrentTime() {
  DateTime now = state.env->Now();
  return Time{now.hour, now.minute, now.second};
}

// --- The end of the run ------------------------------------------------------------------------

void EndRun(int code) {
  Env* env = state.env;
  // Whatever EndRun calls cannot end the run a second time; should it try, the run just ends.
  if (state.ending) env->Exit(code);
  state.ending = true;
  if (env->BreakRequested()) {
    code = kExitUserBreak;
    ConsolePut("^C\n");
  }
  for (Slot& slot : state.slots) {
    if (slot.kind == SlotKind::kFree) continue;
    if (slot.open) env->Close(slot.handle);
    if (slot.kind == SlotKind::kReplacement && slot.temp_live) env->Remove(slot.temp);
    ResetSlot(&slot);
  }
  if (state.speaker_on) {
    env->SpeakerOff();
    state.speaker_on = false;
  }
  if (state.colour_set) ConsolePut("\x1b[0m");
  int failure = WriteOutConsole();
  // A console that cannot be written is a failure like a file's, unless a failure or a break
  // already decides the exit code.
  if (failure != 0 && !state.failure_reported && code != kExitUserBreak) code = failure;
  env->Exit(code);
  std::abort();  // an Env whose Exit returned
}

void RunErrorMessage(int number, int site, int operation) {
  ShortText line("Runtime error ");
  ShortText digits = NumberText(number);
  for (int i = digits.Length(); i < 3; ++i) line.Append('0');
  line.Append(digits);
  line.Append(std::string_view(" at "));
  line.Append(HexText(site));
  line.Append(':');
  line.Append(HexText(operation));
  line.Append(std::string_view(".\n"));
  ConsolePut(line.View());
  state.failure_reported = true;
  EndRun(number);
}

}  // namespace karvo
