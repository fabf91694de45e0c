// Env: everything the run needs of the operating system, behind one narrow interface.
//
// PosixEnv (posix_env.h) is the real implementation; TestEnv (tests/support/test_env.h) records
// the console and the speaker, fixes the clocks, never waits, and fails chosen file operations.
// Nothing outside platform/ talks to the operating system; the run-time services (runtime.h) are
// built on this.
//
// Every file call returns a failure number in the DOS style (Failure below): 0 on success. A
// system's error is translated into one of them inside its env alone.
//
// The rules that are the same on every system (which files are opened and listed, what a
// replacement's target must be and how its temporary name is drawn, what is a lock file and
// when a lock still holds its file) are written once, in Env's own Open, NextEntry, CreateTemp,
// OpenLock and TryLock (files.cc, replace.cc, board_lock.cc), over the primitives at the end of
// the class; an env is its system's calls and its failures.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>

namespace karvo {

// Failure numbers, also the exit codes of failed file operations.
enum Failure : int {
  kNoFailure = 0,
  kFileNotFound = 2,
  kPathNotFound = 3,  // also a name too long
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,      // also read-only media, and a directory, device, FIFO or socket where a
                          // file is named
  kLockViolation = 33,    // a board lock held by another run for longer than the wait allows
  kDiskReadError = 100,   // also a short record
  kDiskWriteError = 101,  // also disk full
  kFileNotOpen = 103,
  // Never exit codes, only results of the env that the run-time services act on.
  // A wait or a retry gave up because a user break or a stop signal came: the run then ends as
  // the break or the signal demands.
  kInterrupted = -1,
  // The file system gives no record locks at all (no lock manager on a network share, say).
  kNoLocks = -2,
  // A lock was taken, but the lock file's name no longer names the file locked: another process
  // put a new file in its place.
  kLockFileReplaced = -3,
  // The lock file's handle no longer reaches the file (an SMB1 client spoils the descriptor of a
  // lock it has been refused a few times): the file is to be opened again.
  kLockHandleSpoiled = -4,
  // Another process holds the file open, and this file system does not replace a file that is
  // open (an SMB share's server): the rename may succeed once it lets go.
  kFileHeld = -5,
  // An exclusive create found the name taken (CreateNew).
  kFileExists = -6,
};

// A lock file is empty, or holds its mark: one byte.
inline constexpr int kLockMarkSize = 1;

// Where a file lives on its disk: two files are the same file when both numbers are equal. They
// order by the inode first: a network share's inode numbers are the server's and the same on
// every machine that mounts it (a Samba share mounted with noserverino excepted), while each
// machine numbers its devices its own way.
struct FileIdentity {
  uint64_t inode = 0;
  uint64_t device = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
  friend auto operator<=>(const FileIdentity&, const FileIdentity&) = default;
};

struct DateTime {
  int year = 0;
  int month = 0;  // 1-12
  int day = 0;    // 1-31
  int hour = 0;   // 0-23
  int minute = 0;
  int second = 0;
};

enum class OpenMode {
  // An existing file, read-only. A symbolic link standing at the name (or at the name a link
  // gives) is followed only when it belongs to the process's user or to the owner of the
  // directory it stands in; another's counts as no file (kFileNotFound). On Windows, where a
  // link needs a privilege to be made, every link is followed.
  kRead,
  // The same, but a symbolic link standing at the name, or a file with more than one name, is
  // refused (kAccessDenied).
  kReadNoLinks,
  kAppend,  // an existing file, write-only, at its end
};

// What a file is, as far as the run cares.
enum class FileKind { kRegular, kDirectory, kSymbolicLink, kOther };

// The facts of a name or of an open file that the rules above the envs go by.
struct FileFacts {
  FileKind kind = FileKind::kOther;
  FileIdentity identity;
  int64_t size = 0;
  uint32_t links = 1;
  // The last write, in local time as the system keeps it (DOS: to two seconds); year 0 where the
  // env does not tell it (NameFacts fills it on DOS, where old leftovers are told by it).
  DateTime written;
};

// What only a POSIX system knows of a file: its mode (type and permission bits), owner and group.
struct PosixAccess {
  unsigned mode = 0;
  uint32_t owner = 0;
  uint32_t group = 0;
};

// What only Windows knows of a file: its attributes (FILE_ATTRIBUTE_READONLY and the others).
struct WindowsAttributes {
  unsigned long attributes = 0;
};

// What an open found of a file, given on to a replacement of the same file, which then need not
// look again: the name it has on the disk, its facts, and the system's own facts of it (each env
// fills and reads its own).
struct FoundFile {
  char path[256] = {};
  FileFacts facts;
  PosixAccess posix;
  WindowsAttributes windows;
};

class Env {
 public:
  virtual ~Env() = default;

  // The arguments after the program name, from 1.
  virtual int ArgumentCount() = 0;
  virtual const char* Argument(int index) = 0;

  // Files. A handle is a small number chosen by the env. Only regular files are opened: a
  // directory, a device, a FIFO or a socket fails with kAccessDenied, without waiting. Names are
  // DOS names, in any letter case: when the file's own name is not there, the one name in its
  // directory that equals it but for the case of a to z stands for it (the first in byte order
  // when several do). `found`, when not nullptr, gets what the open found of the file. The rule
  // of regular files is the same on every system (files.cc), over OpenFile.
  virtual Failure Open(const char* path, OpenMode mode, int* handle, FoundFile* found);
  // Creates a new, empty file with a unique name in the directory of `target`, opened for
  // writing, and stores its name in `temp_name` (room for `capacity` bytes with the NUL). The
  // file gets the permission bits of `target` when that exists, and the target's owner and group
  // where the process may give them; else the access of its directory, whatever the umask
  // (readable by whoever may read the directory, writable by whoever may write it, the
  // directory's group where the process may give it), as a new lock file does. Fails with
  // kAccessDenied when `target` is no regular file or is write-protected, since it is not to be
  // replaced then.
  // `*target_exists` tells whether `target` was there. When it is not, but a name that equals
  // its last component but for the case of a to z is, `target` (room for `target_capacity`
  // bytes) becomes that name: an existing all.bbs is replaced under its own name. `known`, when
  // not nullptr, is what an open of `target` found earlier in the run: `target` is then not
  // looked at again. The temporary name is LeftoverName's (file_names.h). The same on every
  // system (replace.cc), over FindFile, DrawBits and CreateNew.
  virtual Failure CreateTemp(char* target, size_t target_capacity, const FoundFile* known,
                             char* temp_name, size_t capacity, int* handle, bool* target_exists);
  // Reads up to `size` bytes; `*got` is 0 at the end of the file.
  virtual Failure Read(int handle, void* buffer, size_t size, size_t* got) = 0;
  // Writes all `size` bytes or fails.
  virtual Failure Write(int handle, const void* bytes, size_t size) = 0;
  virtual Failure Size(int handle, int64_t* size) = 0;
  // Forces written bytes to the disk.
  virtual Failure Sync(int handle) = 0;
  virtual Failure Close(int handle) = 0;
  // Replaces `to` by `from` in one step. kFileHeld when `to` (or `from`) is open in another
  // process and the file system refuses the rename for that; the caller decides whether to wait.
  virtual Failure Rename(const char* from, const char* to) = 0;
  // Gives the file `existing` the further name `link_name`.
  virtual Failure Link(const char* existing, const char* link_name) = 0;
  // Removes the name; kFileNotFound when there is none, kFileHeld when another process holds the
  // file open and the system refuses to remove it for that (Windows).
  virtual Failure Remove(const char* path) = 0;
  // Forces the names in directory `path` ("" the current one) to the disk, after a rename.
  virtual Failure SyncDirectory(const char* path) = 0;

  // The entries of directory `path` ("" the current one): NextEntry gives the next regular
  // file's name (room for `capacity` bytes with the NUL), or an empty name at the end; the same
  // on every system (files.cc), over ReadEntry.
  virtual Failure OpenDirectory(const char* path, int* handle) = 0;
  virtual Failure NextEntry(int handle, char* name, size_t capacity);
  virtual void CloseDirectory(int handle) = 0;

  // A board lock: opens the lock file `path`, creating it empty when missing, readable and
  // writable by whoever may write its directory; gives its identity for ordering. A symbolic
  // link, a file with more than one name, or one longer than a mark (kLockMarkSize) is no lock
  // file (kAccessDenied): the run writes its mark into the lock file, and must never write into
  // another file through it. The handle is closed with Close, which lets the lock go. `path`
  // (room for `capacity` bytes) becomes the name the lock file has on the disk, in whatever
  // case. What is a lock file is the same on every system (board_lock.cc), over OpenLockFile.
  virtual Failure OpenLock(char* path, size_t capacity, int* handle, FileIdentity* identity);
  // Gives each component of `path` after its first `fixed_length` bytes the name it has on the
  // disk, in whatever case, in place (platform/name_case.h); 0 when all were found. A name not
  // found, and all after it, stay as given.
  virtual Failure ResolveCase(char* path, size_t capacity, size_t fixed_length) = 0;
  // Tries once, without waiting, to take an exclusive record lock on the whole lock file
  // `handle`, opened as `path` with `identity` (OpenLock's): kLockViolation while another process
  // holds it, kNoLocks on a file system without record locks, kLockHandleSpoiled when `handle` no
  // longer reaches the file (it is to be closed and opened again). Once taken, `path` must still
  // name that file, else kLockFileReplaced (the handle still holds its lock until it is closed);
  // and `*marked` tells whether the file holds a mark (it is not empty), as no other run can
  // change that now. The same on every system (board_lock.cc), over LockFile and NameFacts.
  virtual Failure TryLock(int handle, const char* path, const FileIdentity& identity, bool* marked);
  // Marks the lock file (it holds a byte) or clears the mark (it is empty again). A run that
  // holds the lock marks its directory while it may leave files behind there.
  virtual Failure MarkLock(int handle, bool marked) = 0;

  // The console: standard output, byte for byte.
  virtual bool ConsoleIsTerminal() = 0;
  virtual Failure ConsoleWrite(const char* bytes, size_t size) = 0;

  // The speaker: a tone sounds from SpeakerOn until SpeakerOff.
  virtual void SpeakerOn(int hz) = 0;
  virtual void SpeakerOff() = 0;
  // Waits `ms` milliseconds; returns early once a user break or a stop signal has come.
  virtual void Sleep(int ms) = 0;
  // A steady count of milliseconds from an arbitrary start, for bounding a wait.
  virtual int64_t Milliseconds() = 0;
  // Local time.
  virtual DateTime Now() = 0;
  // True once the user has asked to break the run (SIGINT).
  virtual bool BreakRequested() = 0;
  // The signal that asks the run to stop (SIGHUP, SIGTERM, SIGQUIT), once one has come; else 0.
  virtual int StopSignal() = 0;
  // Holds the break and the stop signals back while a commit puts files in place, and lets
  // them in again.
  virtual void HoldSignals(bool hold) = 0;

  // Ends the process with `code`. TestEnv instead unwinds to the test that started the run.
  [[noreturn]] virtual void Exit(int code) = 0;
  // Ends the process by the signal `signal`, its default action restored, so that whoever
  // started it sees how it ended. TestEnv unwinds as Exit does.
  [[noreturn]] virtual void ExitBySignal(int signal) = 0;

  // The process's surroundings, for boards whose paths are DOS paths (platform/dos_path.h).
  // The value of the environment variable `name`, or nullptr when it is not set.
  virtual const char* Variable(const char* name) = 0;
  // The directory that stands for DOS drive `letter` (A to Z), in the form the run's paths take,
  // or nullptr when the drive has none; "" maps it to nothing. Its KARVO_DRIVE_X setting on a
  // POSIX system; Windows makes it from the setting, or from the drive itself (windows_env.h).
  virtual const char* DosDrive(char letter) = 0;
  // The absolute path of the current directory, in `out` (room for `capacity` bytes with the
  // NUL); kPathNotFound when it does not fit or is gone.
  virtual Failure CurrentDirectory(char* out, size_t capacity) = 0;

  // The primitives under the calls above that keep the same rules on every system: each is the
  // system's calls and its failures, and decides nothing the rules decide.

  // Opens the file `path` as Open does, with the system's own refusals (a symbolic link where
  // links are refused, one not trusted), and gives its facts in `found` (its path too) whatever
  // it is: Open refuses what is no regular file.
  virtual Failure OpenFile(const char* path, OpenMode mode, int* handle, FoundFile* found) = 0;
  // The file that `path` names (a symbolic link followed), found in any case as Open finds it,
  // `path` (room for `capacity` bytes) becoming its name on the disk: its facts in `found`, its
  // path too. kFileNotFound when it is missing.
  virtual Failure FindFile(char* path, size_t capacity, FoundFile* found) = 0;
  // Whether the process may write the file `file` (OpenFile's or FindFile's), as its system
  // judges that: the permission bits for the process's user and groups (root writes every
  // file), or the read-only attribute.
  virtual bool MayWrite(const FoundFile& file) = 0;
  // Bits that differ from call to call and from run to run, for drawing a temporary name.
  virtual uint64_t DrawBits() = 0;
  // Creates the file `path`, which must not exist (kFileExists when the name is taken, whatever
  // stands there: nothing is followed or opened), opened for writing. It gets the access of
  // `like` (a FindFile of the file it is to replace: POSIX's mode, and owner and group where the
  // process may give them), or with `like` nullptr its directory's, whatever the umask.
  virtual Failure CreateNew(const char* path, const FoundFile* like, int* handle) = 0;
  // The next entry of the directory `handle` whatever its kind, in `*name` (valid until the next
  // call), or "" at the end.
  virtual Failure ReadEntry(int handle, const char** name, FileKind* kind) = 0;
  // Opens the lock file `path` for reading and writing without following a symbolic link at it,
  // creating it empty with its directory's access when missing, `path` becoming its name on the
  // disk (as OpenLock's); its facts in `facts`, whatever it is.
  virtual Failure OpenLockFile(char* path, size_t capacity, int* handle, FileFacts* facts) = 0;
  // One try, without waiting, of an exclusive record lock on the whole of the open lock file
  // `handle`: kLockViolation, kNoLocks or kLockHandleSpoiled as TryLock says.
  virtual Failure LockFile(int handle) = 0;
  // The facts of the name `path` itself (a symbolic link is not followed); kFileNotFound when
  // there is none, or only a file being deleted.
  virtual Failure NameFacts(const char* path, FileFacts* facts) = 0;

  // How the system's files differ where the shared rules must follow them.
  // Whether Rename replaces an existing file; DOS renames onto no existing file, and there a
  // commit moves every old file aside before it puts the new ones in place (replace.cc).
  virtual bool RenameReplaces() { return true; }
  // Whether a run that finds no record locks (kNoLocks) clears the leftovers that are too old to
  // be a live run's (board_lock.cc): on DOS inside DOSBox no node ever has a lock, and nothing
  // else would ever clear what a killed run left.
  virtual bool ClearsOldLeftoversUnlocked() { return false; }
};

}  // namespace karvo
