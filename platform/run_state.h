// The state of the run-time services, shared by their source files and by nothing else. It lives
// in fixed static storage and StartRun gives it its start values; nothing is allocated.
#pragma once

#include <cstddef>

#include "platform/dos_path.h"
#include "platform/env.h"
#include "platform/host_dirs.h"
#include "platform/replace.h"
#include "platform/run_sizes.h"
#include "platform/short_text.h"

namespace karvo::run_state {

inline constexpr int kTailCapacity = 127;
inline constexpr int kMaxParameters = kTailCapacity / 2 + 1;
inline constexpr int kSlotCount = 6;
// The console buffer, the read block and the write block are each system's (run_sizes.h). A
// replacement's text goes to its file in one write at the close, unless it grows past
// kWriteBlock; a file being appended to gets its text in blocks of 128 bytes.
inline constexpr int kAppendBlock = 128;
inline constexpr int kLockCount = 2;
// The host directories of a run: the door file's (the current one), HostDataPath, DataPath and
// BulletinPath.
inline constexpr int kHostDirCount = 4;
// A path of the run: a host directory and a file name.
inline constexpr int kPathCapacity = HostDir::kCapacity;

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
  const HostDir* dir = nullptr;
  char path[kPathCapacity] = {};  // the lock file, as the disk names it
  // The lock file's one descriptor. A record lock belongs to the process and the file: closing
  // any descriptor of the file would let the lock go, so the run never opens the lock file
  // twice while it holds the lock.
  int handle = 0;  // a zero start keeps the whole run state out of the executable's data
  FileIdentity identity;
  bool open = false;
  bool was_marked = false;  // the lock file held a mark when the lock was taken
  bool marked = false;      // the lock file says a run may have left files behind
  bool locked = false;
};

// What an open for reading found of a file, for a replacement of the same file that follows.
struct FoundRead {
  char asked[kPathCapacity] = {};  // the path the run asked for
  FoundFile found;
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
  // A replacement failed and could not all be undone: files of the run may be left behind.
  bool left_files = false;
  HostDir host_dirs[kHostDirCount] = {};
  int host_dir_count = 0;
  FoundRead last_read = {};
  // The local time, read once, so that the date and the time are of one moment.
  bool now_read = false;
  DateTime now = {};
  // For DOS paths: the drive mappings and the current directory, read when first needed.
  bool drives_read = false;
  DriveMap drives = {};
  bool cwd_read = false;
  char cwd[kPathCapacity] = {};
};

// The run of this process: the services' whole state, given its start values by StartRun.
extern RunState run;

// Gives a slot its start values; the open file it may have held is forgotten.
void ResetSlot(Slot* slot);
// Puts console bytes into the buffer, writing it out when full.
void ConsolePut(const char* bytes, size_t size);
// Writes out the console buffer; gives 0 or the failure number of the first failed write.
int WriteOutConsole();
// The run's local time, read from the env once a run, so that every use of it is of one moment.
const DateTime& RunNow();
// Ends the run when the user has asked for a break (255) or a stop signal has come (by that
// signal).
void ActOnBreak();
// A failure number that an env call gave: kInterrupted ends the run as ActOnBreak does; any
// other number is returned.
int Checked(int failure);

}  // namespace karvo::run_state
