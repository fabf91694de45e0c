// The fault matrix: a whole run on a board, repeated once for every file operation that a
// successful run performs, with exactly that operation failing. Each run must end as the failure
// demands (exit code, console lines, sounds) and leave the files in a whole state: KARVO.DAT,
// ALL.BBS and ALL.CLR all three old or all three new, no temporary file, every host file as it
// was. The same again with a user break, and with a stop signal, after every operation.
//
// Nothing here is listed by hand: the operations come from the successful run, and what each
// failure must leave comes from the file and the kind of the operation that failed.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "driver/run.h"
#include "platform/runtime.h"
#include "tests/faults/file_snapshot.h"
#include "tests/support/console_texts.h"
#include "tests/support/door_command.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_env.h"
#include "tools/board_files.h"

namespace karvo {
namespace {

using board::Board;
using board::WriteBoard;
using testing::Differences;
using testing::ScratchDir;
using testing::Snapshot;
using testing::TakeSnapshot;
using testing::WriteFileBytes;

// --- Tracing which file each operation concerns -------------------------------------------------

// A TestEnv that also names the file of every operation: the path of an open, the target of a
// temporary file (for its writes, sync and close as well), the new name of a rename, the existing
// name of a link, the name removed. `files` runs parallel to `operations`.
class TracingEnv : public TestEnv {
 public:
  std::vector<std::string> files;
  // The user breaks the run right after this operation (from 0); -1 never. With `stop_signal`,
  // that signal comes instead.
  int break_after = -1;
  int stop_signal = 0;

  Failure Open(const char* path, OpenMode mode, int* handle, FoundFile* found) override {
    Failure failure = TestEnv::Open(path, mode, handle, found);
    if (failure == 0) names_[*handle] = path;
    return Traced(failure, path);
  }
  Failure CreateTemp(char* target, size_t target_capacity, const FoundFile* known, char* temp_name,
                     size_t capacity, int* handle, bool* target_exists) override {
    Failure failure = TestEnv::CreateTemp(target, target_capacity, known, temp_name, capacity,
                                          handle, target_exists);
    if (failure == 0) names_[*handle] = target;
    return Traced(failure, target);
  }
  Failure Read(int handle, void* buffer, size_t size, size_t* got) override {
    return Traced(TestEnv::Read(handle, buffer, size, got), names_[handle]);
  }
  Failure Write(int handle, const void* bytes, size_t size) override {
    return Traced(TestEnv::Write(handle, bytes, size), names_[handle]);
  }
  Failure Size(int handle, int64_t* size) override {
    return Traced(TestEnv::Size(handle, size), names_[handle]);
  }
  Failure Sync(int handle) override { return Traced(TestEnv::Sync(handle), names_[handle]); }
  Failure Close(int handle) override { return Traced(TestEnv::Close(handle), names_[handle]); }
  Failure Rename(const char* from, const char* to) override {
    return Traced(TestEnv::Rename(from, to), to);
  }
  Failure Link(const char* existing, const char* link_name) override {
    return Traced(TestEnv::Link(existing, link_name), existing);
  }
  Failure Remove(const char* path) override { return Traced(TestEnv::Remove(path), path); }
  Failure SyncDirectory(const char* path) override {
    return Traced(TestEnv::SyncDirectory(path), path);
  }
  Failure OpenDirectory(const char* path, int* handle) override {
    Failure failure = TestEnv::OpenDirectory(path, handle);
    if (failure == 0) directories_[*handle] = path;
    return Traced(failure, path);
  }
  Failure NextEntry(int handle, char* name, size_t capacity) override {
    return Traced(TestEnv::NextEntry(handle, name, capacity), directories_[handle]);
  }
  Failure OpenLock(char* path, size_t capacity, int* handle, FileIdentity* identity) override {
    Failure failure = TestEnv::OpenLock(path, capacity, handle, identity);
    if (failure == 0) names_[*handle] = path;
    return Traced(failure, path);
  }
  Failure TryLock(int handle, const char* path, const FileIdentity& identity,
                  bool* marked) override {
    return Traced(TestEnv::TryLock(handle, path, identity, marked), names_[handle]);
  }
  Failure MarkLock(int handle, bool marked) override {
    return Traced(TestEnv::MarkLock(handle, marked), names_[handle]);
  }

 private:
  Failure Traced(Failure failure, const std::string& file) {
    files.push_back(file);
    if (static_cast<int>(files.size()) == break_after + 1) {
      if (stop_signal == 0)
        RequestBreak();
      else
        RequestStop(stop_signal);
    }
    return failure;
  }

  std::map<int, std::string> names_;
  std::map<int, std::string> directories_;
};

// The files of a run, by their names; a temporary or backup name counts as the file it stands
// for (it begins with that file's name).
enum class RunFile { kDoor, kNode, kSystem, kUsers, kStore, kPlain, kColour, kLock, kDirectory };

struct FileName {
  RunFile file;
  const char* name;
  FileSite site;
};

constexpr FileName kFileNames[] = {
    {RunFile::kDoor, "SFDOORS.DAT", kSiteDoorFile},
    {RunFile::kNode, "SFNODE.DAT", kSiteNodeFile},
    {RunFile::kSystem, "SFSYSTEM.DAT", kSiteSystemFile},
    {RunFile::kUsers, "SFUSERS.DAT", kSiteUserFile},
    {RunFile::kStore, "KARVO.DAT", kSiteLastCallerFile},
    {RunFile::kPlain, "ALL.BBS", kSitePlainBulletin},
    {RunFile::kColour, "ALL.CLR", kSiteColourBulletin},
    {RunFile::kLock, "KARVO.LCK", kSiteBoardLock},
};

// A directory's operations (its list, its sync) count as those of the first file the run
// replaces in it.
constexpr FileName kDataDirectory = {RunFile::kDirectory, "data/", kSiteLastCallerFile};
constexpr FileName kBulletinDirectory = {RunFile::kDirectory, "bull/", kSitePlainBulletin};

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// Names in any case: a DOS board's files may be named in lower case on the disk.
const FileName* FileOf(const std::string& path) {
  if (path.ends_with(kDataDirectory.name)) return &kDataDirectory;
  if (path.ends_with(kBulletinDirectory.name)) return &kBulletinDirectory;
  std::string base = Upper(path.substr(path.rfind('/') + 1));
  for (const FileName& f : kFileNames)
    if (base.starts_with(f.name)) return &f;
  return nullptr;
}

bool IsHostFile(const std::string& path) {
  const FileName* f = FileOf(path);
  return f != nullptr && f->file <= RunFile::kUsers;
}

// --- The board and its files --------------------------------------------------------------------

struct Scenario {
  const char* name;
  bool store = true;       // KARVO.DAT exists with an earlier caller
  bool bulletins = true;   // old ALL.BBS and ALL.CLR exist
  bool users = true;       // SFUSERS.DAT exists
  bool hard_links = true;  // the file system can give a file a second name
  // A board as an emulator's drive C holds it: DOS prefixes in the host files, every name in
  // lower case on the disk, the drive mapped by KARVO_DRIVE_C to the directory c/.
  bool dos = false;
};

// Where a scenario's files are, relative to the scratch directory; for a DOS board in lower
// case, as snapshots of it are compared (Fold).
struct Paths {
  std::string host_prefix, data_prefix;  // as the host files hold them
  std::string store, plain, colour;
  std::string data_lock, bulletin_lock;
};

Paths PathsOf(const Scenario& scenario) {
  if (scenario.dos)
    return {"C:\\SF\\HOST\\",    "C:\\SF\\DATA\\",      "c/sf/data/karvo.dat", "c/sf/bull/all.bbs",
            "c/sf/bull/all.clr", "c/sf/data/karvo.lck", "c/sf/bull/karvo.lck"};
  return {"host/",        "data/",          "data/KARVO.DAT", "bull/ALL.BBS",
          "bull/ALL.CLR", "data/KARVO.LCK", "bull/KARVO.LCK"};
}

// A DOS board's snapshot with every name in lower case: the case a run gives a new file does
// not matter there, but two files whose names differ only in case would, and fail the test.
Snapshot Fold(const Scenario& scenario, const Snapshot& snapshot) {
  if (!scenario.dos) return snapshot;
  Snapshot folded;
  for (const auto& [path, bytes] : snapshot) {
    std::string lower = path;
    for (char& c : lower)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    EXPECT_TRUE(folded.emplace(lower, bytes).second) << "two files named " << lower;
  }
  return folded;
}

// Empties the scratch directory and lays out the board of `scenario` in it.
void LayOut(const Scenario& scenario) {
  for (const auto& entry : std::filesystem::directory_iterator("."))
    std::filesystem::remove_all(entry.path());
  const Paths paths = PathsOf(scenario);
  Board board;
  board.door.HostDataPath = paths.host_prefix;
  board.node.DataPath = paths.data_prefix;
  board.node.BulletinPath = scenario.dos ? "C:\\SF\\BULL\\" : "bull/";
  board.system.NodeCount = 2;
  board.users = scenario.users ? 42 : -1;
  if (scenario.dos) {
    for (const char* directory : {"c", "c/sf", "c/sf/host", "c/sf/data", "c/sf/bull"})
      std::filesystem::create_directory(directory);
    WriteFileBytes("sfdoors.dat", board::EncodeDoorFile(board.door));
    WriteFileBytes("c/sf/host/sfnode.dat", board::EncodeNodeRecord(board.node));
    WriteFileBytes("c/sf/data/sfsystem.dat", board::EncodeSystemRecord(board.system));
    if (scenario.users) {
      ASSERT_TRUE(board::WriteUserFile("c/sf/data/sfusers.dat", board.users));
    }
  } else {
    WriteBoard(".", board);
  }
  if (scenario.store) WriteFileBytes(paths.store, "Old Caller\r\nOld Town, ZZ\r\n2\r\n");
  if (scenario.bulletins) {
    WriteFileBytes(paths.plain, "the old plain bulletin\r\n");
    WriteFileBytes(paths.colour, "the old \x1b[1mcolour\x1b[0m bulletin, longer\r\n");
  }
}

struct RunResult {
  int code = -1;
  int exit_signal = 0;
  std::string console;
  std::vector<SoundEvent> sounds;
  std::vector<FileOp> operations;
  std::vector<std::string> files;
  std::vector<TestEnv::OpenRecord> opens;
  Snapshot after;
};

// Runs the whole program on the files as they are, with the operation `fail_at` (from 0, or -1
// for none) failing with `number`, and the user breaking the run (or `stop_signal` coming)
// after operation `break_after`.
RunResult RunKarvo(const Scenario& scenario, int fail_at = -1, int number = 0, int break_after = -1,
                   int stop_signal = 0) {
  TracingEnv env;
  env.arguments = testing::kDoorSwitches;
  // Such a file system refuses every link with "access denied".
  if (!scenario.hard_links) env.FailNth(FileOp::kLink, 1, kAccessDenied, true);
  if (fail_at >= 0) env.FailOperation(fail_at, number);
  env.break_after = break_after;
  env.stop_signal = stop_signal;
  if (scenario.dos) env.variables["KARVO_DRIVE_C"] = std::filesystem::absolute("c").string();
  RunResult run;
  run.code = RunInProcess(env, [] { RunProgram(); });
  run.exit_signal = env.exit_signal;
  run.console = env.console;
  run.sounds = env.sounds;
  run.operations = env.operations;
  run.files = env.files;
  run.opens = env.opens;
  run.after = Fold(scenario, TakeSnapshot());
  return run;
}

// --- What each failure must give ----------------------------------------------------------------

// Which state a file must be left in.
enum class Left { kOld, kNew, kFirstRun, kNoUsers };

struct Outcome {
  int code = 0;
  std::string console;
  bool alarm = false;        // the door alarm sounds; otherwise no sound at all
  bool waited = false;       // one pause: the run waited for a lock and tried again
  int exit_signal = 0;       // the signal the run ends by
  Left files = Left::kOld;   // KARVO.DAT and both bulletins, always together
  bool backup_left = false;  // an old file may stay behind under its backup name
};

std::string RuntimeErrorLine(int number, int site, int operation) {
  char line[64];
  std::snprintf(line, sizeof line, "Runtime error %03d at %04X:%04X.\n", number, site, operation);
  return line;
}

int OperationCode(FileOp op) {
  switch (op) {
    case FileOp::kOpen:
    case FileOp::kCreate:
    case FileOp::kOpenLock:
      return kOpOpen;
    case FileOp::kRead:
      return kOpRead;
    case FileOp::kWrite:
      return kOpWrite;
    case FileOp::kSize:
      return kOpSize;
    case FileOp::kSync:
      return kOpSync;
    case FileOp::kClose:
      return kOpClose;
    case FileOp::kRename:
      return kOpReplace;
    case FileOp::kLink:
      return kOpLink;
    case FileOp::kLock:
      return kOpLock;
    case FileOp::kSyncDirectory:
      return kOpSyncDirectory;
    case FileOp::kRemove:
    case FileOp::kListDirectory:
    case FileOp::kMarkLock:
      break;
  }
  return -1;
}

// The failure numbers each kind of operation is failed with.
std::vector<int> NumbersFor(FileOp op) {
  switch (op) {
    case FileOp::kOpen:
    case FileOp::kCreate:
      return {kFileNotFound, kAccessDenied};
    case FileOp::kRead:
    case FileOp::kSize:
    case FileOp::kListDirectory:
      return {kDiskReadError};
    case FileOp::kWrite:
    case FileOp::kSync:
    case FileOp::kClose:
    case FileOp::kSyncDirectory:
    case FileOp::kMarkLock:
      return {kDiskWriteError};
    case FileOp::kRename:
    case FileOp::kRemove:
      return {kAccessDenied};
    case FileOp::kLink:
      // 5 is also what a file system without hard links gives; 2 what a link gives that meets
      // a file just replaced by a run without the lock; 101 is any other failure.
      return {kAccessDenied, kFileNotFound, kDiskWriteError};
    case FileOp::kOpenLock:
      // 5: a write-protected directory, which the run goes on without; 4: no file handle left.
      return {kAccessDenied, kTooManyOpenFiles};
    case FileOp::kLock:
      // 33: another run holds the lock for now; a file system without locks; any other failure.
      return {kLockViolation, kNoLocks, kAccessDenied};
  }
  return {};
}

// What a run must give when operation `index` of the successful run fails with `number`. A
// failure anywhere up to the last rename leaves all three files old; only the directory syncs
// come after the new files are in place.
Outcome Expected(const Scenario& scenario, FileOp op, const std::string& path, int number,
                 const std::string& success_console) {
  const FileName& file = *FileOf(path);
  Outcome success;
  success.console = success_console;
  success.files = Left::kNew;

  Outcome out;
  out.files = op == FileOp::kSyncDirectory ? Left::kNew : Left::kOld;
  out.code = number;
  // Giving the old file its backup name (a link, or a rename where there are no links) counts as
  // the link step.
  const bool backup = op == FileOp::kRename && path.find(".karvo-old-") != std::string::npos;
  out.console = RuntimeErrorLine(number, file.site, backup ? kOpLink : OperationCode(op));
  // Letting a lock go comes after the commit, and its failure changes nothing.
  if (op == FileOp::kClose && file.file == RunFile::kLock) return success;
  switch (op) {
    case FileOp::kOpen:
      // Every open of the run is an open for reading; the caller decides what its failure means.
      out.code = kExitCannotOpen;
      if (file.file == RunFile::kDoor) {
        out.console = testing::kDoorFileMissing;
        out.alarm = true;
      } else if (file.file == RunFile::kNode) {
        out.console =
            " SFNODE.DAT not found in " + PathsOf(scenario).host_prefix + "!!  Halting...\n";
      } else if (file.file == RunFile::kSystem) {
        out.console =
            " SFSYSTEM.DAT not found in " + PathsOf(scenario).data_prefix + "!!  Halting...\n";
      } else if (file.file == RunFile::kUsers) {
        success.files = Left::kNoUsers;  // the run goes on with no callers
        return success;
      } else if (file.file == RunFile::kStore) {
        // Only a store that is not there is a first run; any other failure keeps it as it is.
        if (number == kFileNotFound) {
          success.files = Left::kFirstRun;
          return success;
        }
        out.code = number;
        out.console = RuntimeErrorLine(number, kSiteLastCallerFile, kOpOpen);
      }
      return out;
    case FileOp::kCreate:
      if (file.file == RunFile::kPlain || file.file == RunFile::kColour) {
        out.code = kExitCannotOpen;  // silently
        out.console = "";
      }
      return out;
    case FileOp::kLink:
      // A link refused with 5 is what a file system without hard links gives: the files are
      // still replaced. One that found no file is tried again.
      if (number == kAccessDenied || number == kFileNotFound) return success;
      return out;
    case FileOp::kRemove:
      // Removing an old file's backup comes after the new files are in place.
      success.backup_left = true;
      return success;
    case FileOp::kOpenLock:
      // A directory that cannot have a lock file is used without its lock.
      if (number == kAccessDenied) return success;
      return out;
    case FileOp::kLock:
      // A lock held elsewhere is tried again after a pause; a file system without locks leaves
      // the directory unlocked.
      if (number == kLockViolation) success.waited = true;
      if (number == kLockViolation || number == kNoLocks) return success;
      return out;
    case FileOp::kListDirectory:
    case FileOp::kMarkLock:
      // Clearing a killed run's leftovers, and the mark that asks for it, are housekeeping: the
      // run goes on without them.
      return success;
    default:
      return out;
  }
}

std::vector<SoundEvent> DoorAlarmSounds() {
  std::vector<SoundEvent> sounds;
  for (int i = 0; i < 5; ++i) {
    for (int hz : {300, 200}) {
      sounds.push_back({SoundEvent::kTone, hz});
      sounds.push_back({SoundEvent::kPause, 325});
      sounds.push_back({SoundEvent::kSilence, 0});
    }
  }
  return sounds;
}

// The paths that a run opened for writing.
std::vector<std::string> OpenedForWriting(const RunResult& run) {
  std::vector<std::string> paths;
  for (const auto& open : run.opens)
    if (open.for_writing) paths.push_back(open.path);
  return paths;
}

// --- The matrix ---------------------------------------------------------------------------------

// The successful run of a scenario and the states that runs on it may leave.
class Matrix {
 public:
  // Lays out the scenario, runs it successfully and takes the states: before the run, after it,
  // and after the runs that a failed open of SFUSERS.DAT or KARVO.DAT turns into.
  void Prepare(const Scenario& scenario) {
    scenario_ = scenario;
    paths_ = PathsOf(scenario);
    LayOut(scenario);
    before_ = Fold(scenario, TakeSnapshot());
    success_ = RunKarvo(scenario);
    ASSERT_EQ(success_.code, 0) << success_.console;
    ASSERT_TRUE(success_.sounds.empty());
    states_ = {{Left::kOld, before_}, {Left::kNew, success_.after}};
    Scenario no_users = scenario;
    no_users.users = false;
    LayOut(no_users);
    RunResult reference = RunKarvo(no_users);
    ASSERT_EQ(reference.code, 0) << reference.console;
    states_[Left::kNoUsers] = reference.after;
    Scenario first_run = scenario;
    first_run.store = false;
    LayOut(first_run);
    reference = RunKarvo(first_run);
    ASSERT_EQ(reference.code, 0) << reference.console;
    states_[Left::kFirstRun] = reference.after;
    // The reference boards must really differ where they are meant to.
    ASSERT_NE(states_[Left::kNoUsers].at(paths_.plain), success_.after.at(paths_.plain));
    if (scenario.store) {
      ASSERT_NE(states_[Left::kFirstRun].at(paths_.plain), success_.after.at(paths_.plain));
    }

    ASSERT_EQ(success_.files.size(), success_.operations.size());
    for (size_t i = 0; i < success_.operations.size(); ++i) {
      const FileName* file = FileOf(success_.files[i]);
      ASSERT_NE(file, nullptr) << "operation " << i << " on " << success_.files[i];
      bool replacing =
          success_.operations[i] == FileOp::kRename || success_.operations[i] == FileOp::kLink;
      if (replacing && commit_begun_ < 0) commit_begun_ = static_cast<int>(i);
    }
    ASSERT_GE(commit_begun_, 0);
  }

  const RunResult& success() const { return success_; }
  int commit_begun() const { return commit_begun_; }

  // Runs the scenario again with operation `index` failing with `number` (0: none) and the user
  // breaking the run (or `stop_signal` coming) after operation `break_after`, and checks what it
  // gives and leaves.
  void Check(int index, int number, int break_after, const Outcome& want, int stop_signal = 0) {
    LayOut(scenario_);
    RunResult run = RunKarvo(scenario_, number != 0 ? index : -1, number, break_after, stop_signal);
    const size_t i = static_cast<size_t>(index);

    // The run is the successful one up to that operation.
    ASSERT_GT(run.operations.size(), i);
    ASSERT_EQ(run.operations[i], success_.operations[i]);
    ASSERT_EQ(FileOf(run.files[i]), FileOf(success_.files[i])) << run.files[i];

    EXPECT_EQ(run.code, want.code);
    EXPECT_EQ(run.exit_signal, want.exit_signal);
    EXPECT_EQ(run.console, want.console);
    std::vector<SoundEvent> sounds = want.alarm ? DoorAlarmSounds() : std::vector<SoundEvent>{};
    if (want.waited) sounds.push_back({SoundEvent::kPause, 1});
    EXPECT_EQ(run.sounds, sounds);
    for (const std::string& path : OpenedForWriting(run)) EXPECT_FALSE(IsHostFile(path)) << path;

    // One comparison covers it all: the host files, KARVO.DAT, the pair of bulletins, and that
    // nothing else (no temporary file) is there.
    Snapshot expected = before_;
    auto take = [&expected](const Snapshot& from, const std::string& path) {
      auto it = from.find(path);
      if (it == from.end())
        expected.erase(path);
      else
        expected[path] = it->second;
    };
    take(states_[want.files], paths_.store);
    take(states_[want.files], paths_.plain);
    take(states_[want.files], paths_.colour);
    // The lock files stay where the run could make them, and empty: a run that ends in order
    // clears its marks, whatever its end. Only a run that leaves a file behind (a backup it could
    // not remove) or could not clear a mark leaves it, so that the next run looks for leftovers.
    for (const std::string& lock : {paths_.data_lock, paths_.bulletin_lock}) {
      auto it = run.after.find(lock);
      if (it == run.after.end()) continue;
      const bool mark_failed = number != 0 && success_.operations[i] == FileOp::kMarkLock;
      expected[lock] = (mark_failed || want.backup_left) && it->second == "1" ? "1" : "";
    }
    Snapshot actual = run.after;
    if (want.backup_left) {
      // The one name a failed removal cannot help leaving: the backup of an old file.
      for (auto it = actual.begin(); it != actual.end(); ++it) {
        const std::string* path = it->first.starts_with(paths_.store + ".")   ? &paths_.store
                                  : it->first.starts_with(paths_.plain + ".") ? &paths_.plain
                                                                              : nullptr;
        if (path != nullptr && it->first.find(".karvo-old-") != std::string::npos &&
            before_.count(*path) != 0 && it->second == before_.at(*path)) {
          actual.erase(it);
          break;
        }
      }
    }
    EXPECT_EQ(Differences(expected, actual), "");
  }

 private:
  Scenario scenario_;
  Paths paths_;
  Snapshot before_;
  RunResult success_;
  std::map<Left, Snapshot> states_;
  int commit_begun_ = -1;
};

void FailEveryOperation(const Scenario& scenario) {
  ScratchDir dir;
  Matrix matrix;
  matrix.Prepare(scenario);
  if (::testing::Test::HasFatalFailure()) return;
  const RunResult& success = matrix.success();

  // The successful run opens every host file, none for writing, and only the three files it
  // replaces for writing.
  int host_opens = 0;
  for (const auto& open : success.opens) host_opens += IsHostFile(open.path);
  EXPECT_EQ(host_opens, scenario.users ? 4 : 3);
  std::vector<RunFile> written;
  for (const std::string& path : OpenedForWriting(success)) written.push_back(FileOf(path)->file);
  EXPECT_EQ(written, (std::vector<RunFile>{RunFile::kStore, RunFile::kPlain, RunFile::kColour}));
  // Both directories are locked, and both are synced after the commit.
  int locks = 0, synced = 0;
  for (FileOp op : success.operations) {
    locks += op == FileOp::kLock;
    synced += op == FileOp::kSyncDirectory;
  }
  EXPECT_EQ(locks, 2);
  EXPECT_EQ(synced, 2);

  int runs = 0;
  for (size_t i = 0; i < success.operations.size(); ++i) {
    const FileOp op = success.operations[i];
    for (int number : NumbersFor(op)) {
      SCOPED_TRACE(std::string("operation ") + std::to_string(i) + ": " + FileOpName(op) + " " +
                   success.files[i] + " failing with " + std::to_string(number));
      const int index = static_cast<int>(i);
      matrix.Check(index, number, -1,
                   Expected(scenario, op, success.files[i], number, success.console));
      ++runs;
    }
    if (::testing::Test::HasFailure()) break;
  }
  std::printf(
      "fault matrix, %s: %zu operations in the successful run, %d runs failed and checked\n",
      scenario.name, success.operations.size(), runs);
}

TEST(FaultMatrixTest, RepeatRunWithOldStoreAndBulletins) {
  FailEveryOperation({.name = "a board with KARVO.DAT and old bulletins"});
}

TEST(FaultMatrixTest, FirstRunWithNoStoreAndNoBulletins) {
  FailEveryOperation({.name = "a first run", .store = false, .bulletins = false});
}

// A board laid out as an emulator's drive C: every failure leaves it as whole as a POSIX
// board, and nothing outside the mapped directory and the door directory is touched.
TEST(FaultMatrixTest, EmulatorBoardWithDosPathsAndLowerCaseNames) {
  FailEveryOperation({.name = "a DOS board on drive C", .dos = true});
}

// Without hard links the old ALL.BBS gets no backup link; the pair must still be replaced
// together or not at all.
TEST(FaultMatrixTest, FileSystemWithoutHardLinks) {
  FailEveryOperation({.name = "a file system without hard links", .hard_links = false});
}

// A user break between any two operations ends the run with "^C" and 255, and a stop signal
// (the caller hung up) ends it by that signal. Before the commit all three files stay old; a
// commit that has begun is finished; nothing else is left.
void InterruptAfterEveryOperation(int stop_signal) {
  ScratchDir dir;
  Matrix matrix;
  matrix.Prepare({.name = "a board with KARVO.DAT and old bulletins"});
  if (::testing::Test::HasFatalFailure()) return;
  const RunResult& success = matrix.success();
  for (size_t i = 0; i < success.operations.size(); ++i) {
    SCOPED_TRACE(std::string("interrupted after operation ") + std::to_string(i) + ": " +
                 FileOpName(success.operations[i]) + " " + success.files[i]);
    const int index = static_cast<int>(i);
    Outcome want;
    want.code = stop_signal == 0 ? kExitUserBreak : 128 + stop_signal;
    want.exit_signal = stop_signal;
    want.console = stop_signal == 0 ? "^C\n" : "";
    want.files = index >= matrix.commit_begun() ? Left::kNew : Left::kOld;
    matrix.Check(index, 0, index, want, stop_signal);
    if (::testing::Test::HasFailure()) break;
  }
  std::printf("interruption after each of %zu operations checked\n", success.operations.size());
}

TEST(FaultMatrixTest, UserBreakAfterEveryOperation) {
  InterruptAfterEveryOperation(0);
}

TEST(FaultMatrixTest, HangUpAfterEveryOperation) {
  InterruptAfterEveryOperation(SIGHUP);
}

TEST(FaultMatrixTest, TerminationAfterEveryOperation) {
  InterruptAfterEveryOperation(SIGTERM);
}

}  // namespace
}  // namespace karvo
