// The run-time services: command line, text and record files, console, speaker, clock and the
// end of the run, built on the Env of the run (env.h). The replacement of files is replace.h's.
//
// Conventions:
// - An open or a create returns a failure number (0 on success) for the caller to test.
// - Every other file operation is checked: when it fails, the run ends at once with
//   RunErrorMessage and the failure number as exit code. These calls return only on success.
// - A user break is acted on at the next console output, tone or pause, and at the end of the
//   run: "^C" and a line end go to the console and the exit code is 255.
// - EndRun is the one way a run ends. It removes every temporary file of a replacement not yet
//   committed (see CreateText), closes what is open, resets the console colour when one was set,
//   writes out the console and ends the process through Env::Exit.
#pragma once

#include <cstdint>

#include "platform/env.h"
#include "platform/file_names.h"
#include "platform/short_text.h"

namespace karvo {

// Exit codes other than failure numbers.
enum ExitCode : int {
  kExitSuccess = 0,
  kExitCannotOpen = 1,  // a host file or a bulletin file cannot be opened
  kExitRejected = 2,    // the command line was rejected
  kExitUserBreak = 255,
};

// The file a checked operation failed on: the first group of the place in RunErrorMessage.
enum FileSite : int {
  kSiteDoorFile = 1,        // SFDOORS.DAT
  kSiteNodeFile = 2,        // SFNODE.DAT
  kSiteSystemFile = 3,      // SFSYSTEM.DAT
  kSiteUserFile = 4,        // SFUSERS.DAT
  kSiteLastCallerFile = 5,  // KARVO.DAT
  kSitePlainBulletin = 6,   // ALL.BBS
  kSiteColourBulletin = 7,  // ALL.CLR
  kSiteBoardLock = 8,       // KARVO.LCK
  kSiteNoFile = 9,          // a file of the run asked for that is not open (a fault of the caller)
};

// The operation that failed: the second group of the place in RunErrorMessage.
enum Operation : int {
  kOpOpen = 0x0010,  // an open or create that the caller cannot go on without
  kOpRead = 0x0020,
  kOpWrite = 0x0030,
  kOpClose = 0x0040,
  kOpSize = 0x0050,
  kOpSync = 0x0060,
  kOpReplace = 0x0070,
  kOpLink = 0x0080,
  kOpLock = 0x0090,           // taking the board lock
  kOpSyncDirectory = 0x00A0,  // forcing a directory's new names to the disk
};

// An open file of the run. Default-constructed, it is no file.
struct File {
  int slot = -1;
  // Whether this is the no-file of default construction, not a file the run opened or created
  // (one closed and waiting for CommitFiles is still a file).
  bool IsNone() const { return slot < 0; }
};

// Starts the run-time services on `env`, forgetting everything of an earlier run: the command
// tail is taken from the env's arguments, joined with one blank each and cut to 127 bytes.
void StartRun(Env* env);

// Parameters: the command tail cut at every run of bytes 0x00-0x20; quotes are ordinary bytes.
// Every parameter is non-empty; a parameter past the count is empty.
int ParameterCount();
ShortText ParameterText(int n);  // n from 1

// Text files. A file's name is `directory` + `name`, joined as they are; a name of more than 255
// bytes is not opened and gives kPathNotFound.
//
// CreateText begins the replacement of a file: the text goes to a new temporary file beside it,
// and the file itself keeps its old content until CommitFiles. Fails with kAccessDenied when the
// file's name is a directory.
int CreateText(const ShortText& directory, const char* name, FileSite site, File* file);
// Opens an existing file for reading. With `links` kRefuse, a symbolic link standing at the name
// is refused with kAccessDenied, as a directory there would be: the program's own file is never
// read through one.
enum class Links { kFollow, kRefuse };
int OpenTextRead(const ShortText& directory, const char* name, FileSite site, File* file,
                 Links links = Links::kFollow);
// Opens an existing file for writing at its end.
int OpenTextAppend(const ShortText& directory, const char* name, FileSite site, File* file);

// The next line: the bytes before the next CR or 0x1A, at most 255 (the rest of a longer line is
// skipped); the CR and a following LF are then passed. A lone LF is an ordinary byte. 0x1A is
// never passed, so from there on, and past the end of the file, every line reads empty. A line
// that runs on past kLongestLine bytes ends the file there, as a 0x1A does: the rest is never
// read (at most one read block more), so no file's size holds the run up.
ShortText ReadTextLine(File file);
// Far more than any line of a board's files.
inline constexpr size_t kLongestLine = 1024 * 1024;
// Output reaches the file in blocks of 128 bytes and at CloseFile.
void WriteText(File file, const ShortText& text);
void WriteTextLine(File file, const ShortText& text);  // the text and CR LF
// Writes out what is buffered and closes the file. A file of CreateText is also forced to the
// disk, and then waits for CommitFiles.
void CloseFile(File file);
// Puts the closed files of CreateText in place of the files they replace, in the order given,
// all or none: when one cannot be put in place, those before it get their old content back.
// Then each directory that got a new file is forced to the disk. A break or a stop signal that
// comes meanwhile is acted on once the commit is whole. The board locks stay held.
void CommitFiles(const File* files, int count);

// The board lock. Runs that share a directory are serialized by an exclusive record lock on
// KARVO.LCK in it, created when missing. LockDirectories takes it in each of `directories` (the
// same directory once), in one fixed order, so that runs never wait on each other in a circle,
// and UnlockDirectories lets them go once the run's files are in place (or the end of the run
// does). A directory whose lock file cannot be made or locked (read-only, write-protected,
// missing, a link, or a file system without locks) is left unlocked. A lock held elsewhere for
// longer than the wait (KARVO_LOCK_WAIT seconds, 30 when unset) ends the run with failure 33 at
// KARVO.LCK; a break or a stop signal while waiting ends it as they do. In each locked directory
// that a run killed outright had marked, what it left behind of KARVO.DAT, ALL.BBS and ALL.CLR is
// cleared away, whichever of them this run writes there: another board's node may give the
// directory another role (its data directory the bulletin directory of this node). An old file
// that a killed commit had moved aside is put back, and their temporary files and backups are
// removed.
struct BoardDirectory {
  ShortText prefix;  // a host directory prefix
};
void LockDirectories(const BoardDirectory* directories, int count);
// Clears the marks of the locked directories, unless files of the run may be left there, and
// lets their locks go. EndRun calls it too, so a second call finds nothing to do.
void UnlockDirectories();

// Record files, opened read-only.
int OpenRecordFile(const ShortText& directory, const char* name, int record_size, FileSite site,
                   File* file);
// Reads the next record into `record` (record_size bytes). A short record fails with 100.
void ReadRecord(File file, unsigned char* record);
// The number of whole records in the file, from its size; at most 2147483647.
int32_t RecordCount(File file);

// Console. Lines end with "\n". Colours are written as SGR sequences only on a terminal.
void WriteConsoleLine(const ShortText& text);
// A colour with any of bits 4-7 set blinks; bit 3 is bright; bits 0-2 are the DOS foreground
// (black, blue, green, cyan, red, magenta, brown, grey). The background is left alone.
void SetTextColour(int colour);

// Speaker and delay. Tone of 18 Hz or less does nothing; Pause of 0 returns at once.
void Tone(int hz);
void Silence();
void Pause(int ms);

struct Date {
  int year = 0;
  int month = 0;  // 1-12
  int day = 0;    // 1-31
};
struct Time {
  int hour = 0;  // 0-23
  int minute = 0;
  int second = 0;
};
Date CurrentDate();
Time CurrentTime();

[[noreturn]] void EndRun(int code);
// Writes "Runtime error NNN at SSSS:OOOO." and a line end, then ends the run with `number`.
[[noreturn]] void RunErrorMessage(int number, int site, int operation);

}  // namespace karvo
