// The state of the run-time services, shared by their source files and by nothing else. It lives
// in fixed static storage and StartRun gives it its start values; nothing is allocated.
#pragma once

#include <cstddef>

#include "platform/dos_path.h"
#include "platform/env.h"
#include "platform/replace.h"
#include "platform/short_text.h"

namespace karvo::run_state {

inline constexpr int kTailCapacity = 127;
inline constexpr int kMaxParameters = kTailCapacity / 2 + 1;
inline constexpr int kConsoleCapacity = 4096;
inline constexpr int kSlotCount = 6;
inline constexpr size_t kReadBlock = 64 * 1024;
// A replacement's whole text goes to its file in one write at the close, unless it grows past
// this; a file being appended to gets its text in blocks of 128 bytes.
inline constexpr int kWriteBlock = 16 * 1024;
inline constexpr int kAppendBlock = 128;
inline constexpr int kLockCount = 2;
// A path of the run: a host file's prefix and a file name, translated when in DOS form.
inline constexpr int kPathCapacity = ShortText::kMaxLength + 1;

enum class SlotKind { kFree, kTextRead, kTextAppend, kReplacement, kRecord };

// One open file of the run.
struct Slot {
  SlotKind kind = SlotKind::kFree;
  int site = 0;
  int handle = 0;
  bool open = false;    // the env handle is open
  bool closed = false;  // a replacement closed by CloseFile, waiting for CommitFiles
  int record_size = 0;
  // Text reading.
  size_t read_pos = 0;
  size_t read_len = 0;
  bool at_end = false;   // 0x1A or the end of the file was reached: every further line is empty
  bool skip_lf = false;  // the last line ended with CR at the end of a block
  // Text writing.
  int write_len = 0;
  unsigned char write_buffer[kWriteBlock] = {};
  Replacement replacement;
  unsigned char read_buffer[kReadBlock] = {};
};

// A board lock held by the run.
struct HeldLock {
  int handle = 0;  // a zero start keeps the whole run state out of the executable's data
  FileIdentity identity;
  bool marked = false;  // the lock file says a run may have left files behind
  bool locked = false;
};

struct RunState {
  Env* env = nullptr;
  // The command tail and where each parameter lies in it.
  char tail[kTailCapacity] = {};
  int tail_length = 0;
  int parameter_count = 0;
  int parameter_start[kMaxParameters] = {};
  int parameter_length[kMaxParameters] = {};
  // The console, written out before every sound and at the end.
  char console[kConsoleCapacity] = {};
  int console_length = 0;
  int console_failure = 0;  // the first failed console write; the console is silent from then on
  bool terminal = false;
  bool colour_set = false;
  bool speaker_on = false;
  // The end of the run.
  bool ending = false;
  bool failure_reported = false;  // RunErrorMessage has given the exit code
  Slot slots[kSlotCount] = {};
  HeldLock locks[kLockCount] = {};
  int lock_count = 0;
  // The local time, read once, so that the date and the time are of one moment.
  bool now_read = false;
  DateTime now = {};
  // For DOS paths: the drive mappings and the current directory, read when first needed.
  bool drives_read = false;
  DriveMap drives = {};
  bool cwd_read = false;
  char cwd[kPathCapacity] = {};
};

extern RunState state;

// Gives a slot its start values; the open file it may have held is forgotten.
void ResetSlot(Slot* slot);
// Puts console bytes into the buffer, writing it out when full.
void ConsolePut(const char* bytes, size_t size);
// Writes out the console buffer; gives 0 or the failure number of the first failed write.
int WriteOutConsole();
// The path of the file `name` in the directory `directory`, a prefix taken from a host file, in
// `path` (kPathCapacity bytes): joined as they are; then, for a prefix in DOS form, translated
// through the drive mappings and its directories found in whatever case they have. Gives 0, or
// kPathNotFound when it names no file (over 255 bytes, a NUL byte, an unmapped drive).
int HostPath(const ShortText& directory, const char* name, char* path);
// Lets the board locks go: once the commit is whole, another run may take them while this one
// writes its closing lines.
void ReleaseLocks();
// Clears the marks of the locked directories, once a commit has put everything in place.
void ClearLockMarks();
// Ends the run when the user has asked for a break (255) or a stop signal has come (by that
// signal).
void ActOnBreak();
// A failure number that an env call gave: kInterrupted ends the run as ActOnBreak does; any
// other number is returned.
int Checked(int failure);

}  // namespace karvo::run_state
