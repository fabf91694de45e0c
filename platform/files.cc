// Text files, record files and the commit of replaced files.
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/replace.h"
#include "platform/run_state.h"
#include "platform/runtime.h"

namespace karvo {

namespace run_state {

void ResetSlot(Slot* slot) {
  // Field by field: the read buffer needs no clearing.
  slot->kind = SlotKind::kFree;
  slot->handle = 0;
  slot->open = false;
  slot->closed = false;
  slot->record_size = 0;
  slot->read_pos = 0;
  slot->read_len = 0;
  slot->at_end = false;
  slot->skip_lf = false;
  slot->write_len = 0;
  slot->replacement = Replacement();
}

}  // namespace run_state

// The rules of files that are the same on every system, over the env's primitives.

Failure Env::Open(const char* path, OpenMode mode, int* handle, FoundFile* found) {
  FoundFile file;
  Failure failure = OpenFile(path, mode, handle, &file);
  if (failure != kNoFailure) return failure;
  // Only a regular file is a file here: a directory, a device, a FIFO or a socket is denied.
  if (file.facts.kind != FileKind::kRegular) {
    Close(*handle);
    return kAccessDenied;
  }
  if (found != nullptr) *found = file;
  return kNoFailure;
}

Failure Env::NextEntry(int handle, char* name, size_t capacity) {
  name[0] = '\0';
  for (;;) {
    const char* entry = "";
    FileKind kind = FileKind::kOther;
    const Failure failure = ReadEntry(handle, &entry, &kind);
    if (failure != kNoFailure || entry[0] == '\0') return failure;
    // Regular files only: no directory, device, FIFO, socket or symbolic link; and no name longer
    // than the room for it.
    const size_t length = std::strlen(entry);
    if (kind != FileKind::kRegular || length + 1 > capacity) continue;
    std::memcpy(name, entry, length + 1);
    return kNoFailure;
  }
}

using namespace run_state;  // `run`, the state of the run, and the helpers over it

namespace {

Slot* FreeSlot(int* index) {
  for (int i = 0; i < kSlotCount; ++i) {
    if (run.slots[i].kind == SlotKind::kFree) {
      *index = i;
      return &run.slots[i];
    }
  }
  return nullptr;
}

// The slot of an open file, or the run ends with 103 when `file` is none.
Slot* OpenSlot(File file, int operation) {
  if (file.slot >= 0 && file.slot < kSlotCount && run.slots[file.slot].open)
    return &run.slots[file.slot];
  RunErrorMessage(kFileNotOpen, kSiteNoFile, operation);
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
  if (RunFilePath(directory, name, path) != kNoFailure) return kPathNotFound;
  ActOnBreak();
  int handle = -1;
  // A text file read may be replaced next (KARVO.DAT): what its open found is kept for that.
  FoundRead& read = run.last_read;
  FoundFile* found = kind == SlotKind::kTextRead ? &read.found : nullptr;
  if (found != nullptr) read.asked[0] = '\0';
  int failure = Checked(run.env->Open(path, mode, &handle, found));
  if (failure != 0) return failure;
  if (found != nullptr) std::strcpy(read.asked, path);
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
  ActOnBreak();
  size_t got = 0;
  int failure = Checked(run.env->Read(slot->handle, slot->read_buffer, kReadBlock, &got));
  if (failure != 0) RunErrorMessage(failure, slot->site, kOpRead);
  slot->read_pos = 0;
  slot->read_len = got;
  return got > 0;
}

void WriteBlock(Slot* slot) {
  if (slot->write_len == 0) return;
  ActOnBreak();
  int failure = Checked(
      run.env->Write(slot->handle, slot->write_buffer, static_cast<size_t>(slot->write_len)));
  slot->write_len = 0;
  if (failure != 0) RunErrorMessage(failure, slot->site, kOpWrite);
}

// Nothing of a replacement is ever put in place before it is whole, so its text is written in
// one piece at the close; an appended file gets it in blocks of 128 bytes.
void PutBytes(Slot* slot, std::string_view bytes) {
  const int block = slot->kind == SlotKind::kReplacement ? kWriteBlock : kAppendBlock;
  while (!bytes.empty()) {
    size_t room = static_cast<size_t>(block - slot->write_len);
    size_t part = bytes.size() < room ? bytes.size() : room;
    std::memcpy(slot->write_buffer + slot->write_len, bytes.data(), part);
    slot->write_len += static_cast<int>(part);
    bytes.remove_prefix(part);
    if (slot->write_len == block) WriteBlock(slot);
  }
}

}  // namespace

// --- Text files --------------------------------------------------------------------------------

int CreateText(const ShortText& directory, const char* name, FileSite site, File* file) {
  *file = File{};
  int index = -1;
  Slot* slot = FreeSlot(&index);
  if (slot == nullptr) return kTooManyOpenFiles;
  ResetSlot(slot);
  char target[kPathCapacity];
  if (RunFilePath(directory, name, target) != kNoFailure) return kPathNotFound;
  ActOnBreak();
  int handle = -1;
  const FoundRead& read = run.last_read;
  const FoundFile* known = std::strcmp(read.asked, target) == 0 ? &read.found : nullptr;
  int failure = Checked(BeginReplacement(run.env, target, known, &slot->replacement, &handle));
  if (failure != 0) return failure;
  slot->kind = SlotKind::kReplacement;
  slot->site = site;
  slot->handle = handle;
  slot->open = true;
  file->slot = index;
  return kNoFailure;
}

int OpenTextRead(const ShortText& directory, const char* name, FileSite site, File* file,
                 Links links) {
  const OpenMode mode = links == Links::kRefuse ? OpenMode::kReadNoLinks : OpenMode::kRead;
  return OpenExisting(directory, name, mode, SlotKind::kTextRead, site, file);
}

int OpenTextAppend(const ShortText& directory, const char* name, FileSite site, File* file) {
  return OpenExisting(directory, name, OpenMode::kAppend, SlotKind::kTextAppend, site, file);
}

ShortText ReadTextLine(File file) {
  Slot* slot = OpenSlot(file, kOpRead, SlotKind::kTextRead);
  ShortText line;
  size_t passed = 0;  // the bytes of this line read so far
  while (!slot->at_end) {
    if (passed > kLongestLine) {
      slot->at_end = true;
      break;
    }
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
    passed += span;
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
    int failure = Checked(run.env->Sync(slot->handle));
    if (failure != 0) RunErrorMessage(failure, slot->site, kOpSync);
  }
  // The handle counts as closed even when closing fails, so the end of the run never closes it
  // again.
  slot->open = false;
  int failure = run.env->Close(slot->handle);
  if (failure != 0) RunErrorMessage(failure, slot->site, kOpClose);
  if (slot->kind == SlotKind::kReplacement)
    slot->closed = true;
  else
    ResetSlot(slot);
}

void CommitFiles(const File* files, int count) {
  ActOnBreak();
  if (count <= 0) return;
  if (count > kSlotCount) RunErrorMessage(kFileNotOpen, kSiteNoFile, kOpReplace);
  Replacement* replacements[kSlotCount] = {};
  Slot* slots[kSlotCount] = {};
  for (int i = 0; i < count; ++i) {
    int index = files[i].slot;
    if (index < 0 || index >= kSlotCount || run.slots[index].kind != SlotKind::kReplacement ||
        !run.slots[index].closed || !run.slots[index].replacement.temp_live)
      RunErrorMessage(kFileNotOpen, kSiteNoFile, kOpReplace);
    slots[i] = &run.slots[index];
    replacements[i] = &slots[i]->replacement;
  }
  // The commit is never cut short: a break or a stop signal is held back until it is whole.
  int failed_at = 0;
  CommitStep step = CommitStep::kPutInPlace;
  bool left_behind = false;
  run.env->HoldSignals(true);
  int failure = CommitReplacements(run.env, replacements, count, &failed_at, &step, &left_behind);
  run.env->HoldSignals(false);
  run.left_files = run.left_files || left_behind;
  int site = slots[failed_at]->site;
  for (int i = 0; i < count; ++i) {
    // A replacement left unfinished keeps its slot, so that the end of the run removes its
    // temporary file.
    if (!slots[i]->replacement.temp_live) ResetSlot(slots[i]);
  }
  if (failure != 0) {
    int operation = step == CommitStep::kBackup          ? kOpLink
                    : step == CommitStep::kSyncDirectory ? kOpSyncDirectory
                                                         : kOpReplace;
    RunErrorMessage(failure, site, operation);
  }
  ActOnBreak();
}

// --- Record files ------------------------------------------------------------------------------

int OpenRecordFile(const ShortText& directory, const char* name, int record_size, FileSite site,
                   File* file) {
  int failure = OpenExisting(directory, name, OpenMode::kRead, SlotKind::kRecord, site, file);
  if (failure == 0) run.slots[file->slot].record_size = record_size;
  return failure;
}

void ReadRecord(File file, unsigned char* record) {
  Slot* slot = OpenSlot(file, kOpRead, SlotKind::kRecord);
  size_t size = static_cast<size_t>(slot->record_size);
  size_t have = 0;
  while (have < size) {
    ActOnBreak();
    size_t got = 0;
    int failure = Checked(run.env->Read(slot->handle, record + have, size - have, &got));
    if (failure != 0) RunErrorMessage(failure, slot->site, kOpRead);
    if (got == 0) RunErrorMessage(kDiskReadError, slot->site, kOpRead);
    have += got;
  }
}

int32_t RecordCount(File file) {
  Slot* slot = OpenSlot(file, kOpSize, SlotKind::kRecord);
  int64_t size = 0;
  int failure = run.env->Size(slot->handle, &size);
  if (failure != 0) RunErrorMessage(failure, slot->site, kOpSize);
  if (size <= 0 || slot->record_size <= 0) return 0;
  int64_t count = size / slot->record_size;
  return count > INT32_MAX ? INT32_MAX : static_cast<int32_t>(count);
}

}  // namespace karvo
