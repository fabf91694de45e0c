// A board on a machine shared by several users and nodes, run as the real executable: the files
// KARVO touches are its own, the lock holds whatever another process does to its file, runs that
// cannot have the lock still never fail beside each other, and DOS paths go up as DOS does.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/e2e/board_helpers.h"
#include "tests/e2e/e2e_support.h"
#include "tests/support/console_texts.h"
#include "tools/board_description.h"
#include "tools/board_files.h"

namespace karvo {
namespace {

// The names KARVO gives its temporary files and backups.
bool IsKarvosLeftover(const std::string& name) {
  return name.find(".karvo-new-") != std::string::npos ||
         name.find(".karvo-old-") != std::string::npos;
}

class SharedMachineTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(WriteBoardAfterOneCall(dir_, 2)); }
  ChildResult Run(ChildOptions options = {}) {
    options.directory = dir_.path();
    ChildResult run = RunChild(kDoorCommand, options);
    EXPECT_EQ(run.err, "");
    return run;
  }
  std::string Path(const std::string& name) const { return dir_.Path(name); }
  std::string Read(const std::string& name) const { return ReadFileBytes(dir_.Path(name)); }
  std::vector<std::string> Snapshot() const { return BoardSnapshot(dir_); }

  ScratchDir dir_;
};

// A link named KARVO.LCK, hard or symbolic, is no lock file: nothing is written into the file it
// names (here the board's user file), and the run goes on without the lock.
TEST_F(SharedMachineTest, ALinkAtTheLockFileIsNoLockFile) {
  const std::string users = Read("data/SFUSERS.DAT");
  ASSERT_EQ(users.size(), 412u * 315u);
  for (bool hard : {true, false}) {
    SCOPED_TRACE(hard ? "hard link" : "symbolic link");
    for (const char* directory : {"data", "gen"}) {
      const std::string lock = Path(std::string(directory) + "/KARVO.LCK");
      unlink(lock.c_str());
      ASSERT_EQ(hard ? link(Path("data/SFUSERS.DAT").c_str(), lock.c_str())
                     : symlink(Path("data/SFUSERS.DAT").c_str(), lock.c_str()),
                0);
      // A marked directory: the run would write and clear the mark in the lock file.
      WriteFileBytes(Path(std::string(directory) + "/ALL.BBS.karvo-new-aaaaaa"), "left");
    }
    ChildResult run = Run();
    EXPECT_EQ(run.code, 0) << run.out;
    EXPECT_EQ(Read("data/SFUSERS.DAT"), users) << "the linked file is untouched";
    EXPECT_EQ(Read("data/KARVO.DAT"), "New Caller\r\nOld Town\r\n1\r\n");
  }
}

// Another process renames a new file over KARVO.LCK while a run waits for the lock, and a third
// holds the new file's lock: once the first holder lets go, the waiting run must see that the
// file it locked is no longer the one named KARVO.LCK and wait for the new one, not run beside
// its holder.
TEST_F(SharedMachineTest, ALockFileReplacedWhileWaitedForIsLockedAgain) {
  for (const char* directory : {"data", "gen"}) {
    SCOPED_TRACE(directory);
    const std::string lock = Path(std::string(directory) + "/KARVO.LCK");
    const std::vector<std::string> before = Snapshot();
    HolderProcess first(lock);
    ASSERT_TRUE(first.locked());
    ScopedVariable wait("KARVO_LOCK_WAIT", "2");
    pid_t run = StartKarvo(dir_.path());
    usleep(300 * 1000);  // the run is waiting for the first holder
    const std::string fresh = lock + ".fresh";
    WriteFileBytes(fresh, "");
    ASSERT_EQ(rename(fresh.c_str(), lock.c_str()), 0);
    HolderProcess second(lock);
    ASSERT_TRUE(second.locked());
    first.End();
    EXPECT_EQ(ExitCodeOf(run), 33) << "the new lock file's holder holds it to the end";
    EXPECT_EQ(Snapshot(), before) << "nothing replaced beside the holder";
  }
}

// KARVO.DAT is never read through a symbolic link: a user who may write the data directory
// cannot have the first line of another file shown on the bulletin.
// So is one with a second name: a hard link to such a file.
TEST_F(SharedMachineTest, ASymbolicLinkAtKarvoDatIsRefused) {
  WriteFileBytes(Path("secret"), "the board user's secret\r\n");
  for (bool hard : {false, true}) {
    SCOPED_TRACE(hard ? "hard link" : "symbolic link");
    ASSERT_EQ(unlink(Path("data/KARVO.DAT").c_str()), 0);
    ASSERT_EQ(hard ? link(Path("secret").c_str(), Path("data/KARVO.DAT").c_str())
                   : symlink(Path("secret").c_str(), Path("data/KARVO.DAT").c_str()),
              0);
    const std::vector<std::string> before = Snapshot();
    ChildResult run = Run();
    EXPECT_EQ(run.code, 5);
    EXPECT_EQ(run.out, "Runtime error 005 at 0005:0010.\n");
    EXPECT_EQ(Snapshot(), before) << "nothing replaced";
    EXPECT_EQ(Read("gen/ALL.BBS").find("secret"), std::string::npos);
  }
  // Host files are still followed through links, as sysops link them.
  ASSERT_EQ(unlink(Path("data/KARVO.DAT").c_str()), 0);
  ASSERT_EQ(rename(Path("data/SFSYSTEM.DAT").c_str(), Path("system.dat").c_str()), 0);
  ASSERT_EQ(symlink(Path("system.dat").c_str(), Path("data/SFSYSTEM.DAT").c_str()), 0);
  EXPECT_EQ(Run().code, 0);
}

// A co-user who may write the data directory links SFSYSTEM.DAT to a file only the node's user
// may read: the link is followed only when it is the run's user's own or the directory owner's
// (the sysop's), as the kernel's protected_symlinks rule has it; else SFSYSTEM.DAT is missing
// and nothing of the file reaches a bulletin.
TEST_F(SharedMachineTest, AHostFileIsFollowedOnlyThroughATrustedLink) {
  if (geteuid() != 0) GTEST_SKIP() << "runs as other users: needs root";
  constexpr uid_t kNode = 61001, kCoUser = 61002;
  const std::string secret = Path("private/system.dat");
  ASSERT_EQ(mkdir(Path("private").c_str(), 0700), 0);
  ASSERT_EQ(rename(Path("data/SFSYSTEM.DAT").c_str(), secret.c_str()), 0);
  ASSERT_EQ(system(("chown -R 61001:61001 '" + dir_.path() + "'").c_str()), 0);
  ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
  ASSERT_EQ(chown(Path("data").c_str(), 0, 0), 0);  // the sysop's directory, open to co-users
  ASSERT_EQ(chmod(Path("data").c_str(), 0777), 0);
  const struct {
    uid_t owner;
    int code;
  } cases[] = {{0, 0}, {kNode, 0}, {kCoUser, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "a link of uid " << c.owner);
    const std::string name = Path("data/SFSYSTEM.DAT");
    unlink(name.c_str());
    ASSERT_EQ(symlink(secret.c_str(), name.c_str()), 0);
    ASSERT_EQ(lchown(name.c_str(), c.owner, c.owner), 0);
    const int out = open(Path("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t run = StartKarvo(dir_.path(), out, [&] {
      if (setgroups(0, nullptr) != 0 || setgid(kNode) != 0 || setuid(kNode) != 0) _exit(125);
    });
    close(out);
    EXPECT_EQ(ExitCodeOf(run), c.code) << Read("out");
    EXPECT_EQ(Read("out").find("SFSYSTEM.DAT") != std::string::npos, c.code != 0) << Read("out");
    if (c.code == 0) {
      EXPECT_NE(Read("gen/ALL.BBS").find("Sam Sysop"), std::string::npos) << "read through it";
      ASSERT_EQ(unlink(Path("gen/ALL.BBS").c_str()), 0);
    } else {
      EXPECT_FALSE(FileExists(Path("gen/ALL.BBS"))) << "no bulletin of its bytes";
    }
  }
}

// A run that finds a directory marked clears only what KARVO itself leaves there, of KARVO.DAT and
// both bulletins whatever the directory's role: the sysop's own copies, of any name, stay.
TEST_F(SharedMachineTest, ClearingLeftoversKeepsTheSysopsFiles) {
  const std::vector<std::string> sysops = {"ALL.BBS.backup", "KARVO.DAT.241225", "ALL.CLR.OLD123",
                                           "all.bbs.karvo1", "KARVO.DAT.keep01"};
  for (const char* directory : {"data", "gen"}) {
    WriteFileBytes(Path(std::string(directory) + "/KARVO.LCK"), "1");
    for (const std::string& name : sysops)
      WriteFileBytes(Path(std::string(directory) + "/" + name), "the sysop's " + name);
  }
  // What killed runs left, of the files of this node's role there and of another's.
  WriteFileBytes(Path("data/KARVO.DAT.karvo-new-Ab3xYz"), "half a store");
  WriteFileBytes(Path("gen/ALL.BBS.karvo-new-Zz9Zz9"), "half a bulletin");
  WriteFileBytes(Path("gen/all.clr.karvo-old-q1w2e3"), "an old colour bulletin");
  WriteFileBytes(Path("data/ALL.BBS.karvo-new-Zz9Zz9"), "another node's half bulletin");
  WriteFileBytes(Path("gen/KARVO.DAT.karvo-new-Ab3xYz"), "another node's half store");
  ChildResult run = Run();
  ASSERT_EQ(run.code, 0) << run.out;
  std::vector<std::string> data = sysops, gen = sysops;
  data.insert(data.end(), {"KARVO.DAT", "KARVO.LCK", "SFSYSTEM.DAT", "SFUSERS.DAT"});
  gen.insert(gen.end(), {"ALL.BBS", "ALL.CLR", "KARVO.LCK"});
  std::sort(data.begin(), data.end());
  std::sort(gen.begin(), gen.end());
  EXPECT_EQ(ListDir(Path("data")), data);
  EXPECT_EQ(ListDir(Path("gen")), gen);
  for (const std::string& name : sysops) EXPECT_EQ(Read("gen/" + name), "the sysop's " + name);
  EXPECT_EQ(Read("data/KARVO.LCK"), "");
  EXPECT_EQ(Read("gen/KARVO.LCK"), "");
}

// A text file without a line end, 40 GiB of holes, is read no further than its lines can need:
// read whole it would hold the board lock for tens of seconds (57 s here), a correct run takes
// as long as a run of the board as it is. That run is timed first, since a runner such as an
// emulator adds seconds of its own to every run, more on a loaded machine.
TEST_F(SharedMachineTest, AFileThatNeverEndsIsReadOnlyAsFarAsItsLines) {
  const ChildResult plain = Run();
  ASSERT_EQ(plain.code, 0) << plain.out;
  constexpr off_t kHuge = off_t{40} << 30;
  const struct {
    const char* file;
    int code;
  } cases[] = {
      {"data/KARVO.DAT", 0},  // its three lines read, it is replaced
      {"SFDOORS.DAT", 1},     // its lines all empty: no SFNODE.DAT in the current directory
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string kept = Read(c.file);
    WriteFileBytes(Path(c.file), "");
    if (truncate(Path(c.file).c_str(), kHuge) != 0)
      GTEST_SKIP() << "this file system holds no sparse file of 40 GiB";
    ChildResult run = Run();
    EXPECT_EQ(run.code, c.code) << run.out;
    EXPECT_LT(run.seconds, 2 * plain.seconds + 5.0) << "the run read the file far past its lines";
    struct stat after;
    ASSERT_EQ(stat(Path(c.file).c_str(), &after), 0);
    EXPECT_EQ(after.st_size < kHuge, c.code == 0) << "replaced only by a run that went through";
    WriteFileBytes(Path(c.file), kept);
  }
}

// Nodes of one board run as different users of its group, the board's directories 2775 with that
// group: whoever makes KARVO.DAT and the bulletins (the sysop's test run as root, a node's first
// call), under the umask 022 or 077, every other node replaces them after it, and the group (a
// web server of the board) may read the bulletins.
TEST(SharedMachineUsersTest, NodesOfOneGroupReplaceEachOthersFiles) {
  if (geteuid() != 0) GTEST_SKIP() << "runs as other users: needs root";
  constexpr gid_t kBoardGroup = 61000;
  constexpr uid_t kNodeUsers[] = {61001, 61002};
  for (mode_t mask : {mode_t{022}, mode_t{077}}) {
    SCOPED_TRACE(::testing::Message() << "umask 0" << std::oct << mask);
    ScratchDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    board::Board b;
    b.door = {"First Caller", "14400", "node/", "TRUE", "1", "Old Town"};
    b.node = {0, 1, "data/", "gen/"};
    board::WriteBoard(dir.path(), b);
    for (const char* sub : {"data", "gen"}) {
      ASSERT_EQ(chown(dir.Path(sub).c_str(), 0, kBoardGroup), 0);
      ASSERT_EQ(chmod(dir.Path(sub).c_str(), 02775), 0);
    }
    // The sysop's run as root, then each node's user, twice round.
    std::vector<uid_t> users = {0, kNodeUsers[0], kNodeUsers[1], kNodeUsers[0], kNodeUsers[1]};
    for (uid_t user : users) {
      SCOPED_TRACE(::testing::Message() << "uid " << user);
      pid_t run = StartKarvo(dir.path(), -1, [&] {
        umask(mask);
        if (user == 0) return;
        const gid_t groups[] = {kBoardGroup};
        if (setgroups(1, groups) != 0 || setgid(user) != 0 || setuid(user) != 0) _exit(125);
      });
      EXPECT_EQ(ExitCodeOf(run), 0);
    }
    for (const char* file : {"data/KARVO.DAT", "gen/ALL.BBS", "gen/ALL.CLR"}) {
      struct stat st;
      ASSERT_EQ(stat(dir.Path(file).c_str(), &st), 0) << file;
      EXPECT_EQ(st.st_mode & 0777, 0664u) << file;
      EXPECT_EQ(st.st_gid, kBoardGroup) << file;
    }
  }
}

// A run that ends in order after a failure has removed what it made, and clears its marks, so
// that the next run has nothing to look for.
TEST_F(SharedMachineTest, AnOrderlyFailureClearsItsMarks) {
  struct Case {
    const char* what;
    std::vector<std::string> shell;  // run through /bin/sh -c
    int code;
    const char* out;
  } cases[] = {
      {"a bulletin that cannot be created", {}, 1, ""},
      {"a file over the size limit", {"ulimit -f 1; exec \"$@\""}, 101, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> before = Snapshot();
    const bool directory = c.shell.empty();
    if (directory) {
      ASSERT_EQ(rename(Path("gen/ALL.CLR").c_str(), Path("ALL.CLR.saved").c_str()), 0);
      ASSERT_EQ(mkdir(Path("gen/ALL.CLR").c_str(), 0755), 0);
    }
    std::vector<std::string> command = kDoorCommand;
    if (!directory) command.insert(command.begin(), {"/bin/sh", "-c", c.shell[0], "sh"});
    ChildOptions options;
    options.directory = dir_.path();
    ChildResult run = RunChild(command, options);
    EXPECT_EQ(run.code, c.code) << run.out;
    EXPECT_EQ(run.signal, 0);
    if (c.out != nullptr) {
      EXPECT_EQ(run.out, c.out);
    }
    if (directory) {
      ASSERT_EQ(rmdir(Path("gen/ALL.CLR").c_str()), 0);
      ASSERT_EQ(rename(Path("ALL.CLR.saved").c_str(), Path("gen/ALL.CLR").c_str()), 0);
    }
    EXPECT_EQ(Snapshot(), before) << "the old files stay, the marks are cleared, nothing is left";
  }
}

// With no lock to be had, 64 runs at once in the same directories all succeed and leave nothing
// behind; the last caller is one of theirs.
TEST_F(SharedMachineTest, RunsWithoutALockNeverFailBesideEachOther) {
  struct Case {
    const char* what;
    void (*make)(const std::string& path);
  } cases[] = {
      {"a directory", [](const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0755), 0); }},
      {"a FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); }},
  };
  constexpr int kRuns = 64;
  RaiseOpenFileLimit();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* directory : {"data", "gen"}) {
      const std::string lock = Path(std::string(directory) + "/KARVO.LCK");
      unlink(lock.c_str());
      rmdir(lock.c_str());
      c.make(lock);
    }
    for (int round = 0; round < 3; ++round) {
      // Each run's console goes to a file of its own, shown with its exit code if it fails.
      StartedRuns runs;
      for (int i = 0; i < kRuns; ++i) {
        const std::string out = Path("out." + std::to_string(i));
        int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        runs.Add(StartKarvo(dir_.path(), fd));
        close(fd);
      }
      std::string failures;
      for (int i = 0; i < kRuns; ++i) {
        const int code = runs.ExitCode(static_cast<size_t>(i));
        const std::string out = Path("out." + std::to_string(i));
        if (code != 0)
          failures += "run " + std::to_string(i) + ": " + std::to_string(code) + ", " +
                      board::ShowText(ReadFileBytes(out)) + "\n";
        unlink(out.c_str());
      }
      EXPECT_EQ(failures, "") << "of " << kRuns << " runs at once, round " << round;
    }
    for (const char* directory : {"data", "gen"})
      for (const std::string& name : ListDir(Path(directory)))
        EXPECT_FALSE(IsKarvosLeftover(name)) << directory << "/" << name;
    EXPECT_EQ(Read("data/KARVO.DAT"), "New Caller\r\nOld Town\r\n1\r\n");
  }
}

// The lock wait tries and sleeps: no blocking lock call and no interval timer, which SMB and
// FUSE file systems do not interrupt, so the wait's bound holds on every file system.
TEST_F(SharedMachineTest, TheLockWaitMakesNoBlockingCall) {
  if (system("command -v strace >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  HolderProcess holder(Path("data/KARVO.LCK"));
  ASSERT_TRUE(holder.locked());
  ScopedVariable wait("KARVO_LOCK_WAIT", "1");
  const std::string trace = Path("trace");
  std::vector<std::string> command = {
      "strace", "-f", "-qq", "-o", trace, "-e", "trace=fcntl,setitimer,alarm,timer_create"};
  command.insert(command.end(), kDoorCommand.begin(), kDoorCommand.end());
  ChildOptions options;
  options.directory = dir_.path();
  ChildResult run = RunChild(command, options);
  EXPECT_EQ(run.code, 33);
  const std::string calls = ReadFileBytes(trace);
  EXPECT_NE(calls.find("F_SETLK,"), std::string::npos) << calls;
  EXPECT_EQ(calls.find("F_SETLKW"), std::string::npos) << calls;
  EXPECT_EQ(calls.find("setitimer"), std::string::npos) << calls;
  EXPECT_EQ(calls.find("timer_create"), std::string::npos) << calls;
}

// In the files of a board whose door directory is C:\SF\DOOR\, ..\DATA\ is C:\SF\DATA\, as DOS
// has it: a relative DOS path goes up from the current directory's place on its drive, never
// above the drive's root.
TEST(SharedMachineDosTest, RelativeDosPathsGoUpOnTheirDrive) {
  ScratchDir dir;
  const std::string drive = dir.Path("c");
  for (const char* sub : {"c", "c/sf", "c/sf/door", "c/sf/node", "c/sf/data", "c/sf/gen"})
    ASSERT_EQ(mkdir(dir.Path(sub).c_str(), 0755), 0);
  board::Board b;
  b.door = {"Mara Quill", "14400", "..\\NODE\\", "TRUE", "1", "Gull Rock"};
  b.node = {0, 1, "..\\..\\..\\SF\\DATA\\", ".\\..\\GEN\\"};
  b.system.NodeCount = 1;
  b.users = 3;
  WriteFileBytes(drive + "/sf/door/SFDOORS.DAT", board::EncodeDoorFile(b.door));
  WriteFileBytes(drive + "/sf/node/SFNODE.DAT", board::EncodeNodeRecord(b.node));
  WriteFileBytes(drive + "/sf/data/SFSYSTEM.DAT", board::EncodeSystemRecord(b.system));
  ASSERT_TRUE(board::WriteUserFile(drive + "/sf/data/SFUSERS.DAT", b.users));
  ScopedVariable mapping("KARVO_DRIVE_C", drive);
  ChildOptions options;
  options.directory = drive + "/sf/door";
  ChildResult run = RunChild(kDoorCommand, options);
  EXPECT_EQ(run.code, 0) << run.out;
  EXPECT_EQ(ReadFileBytes(drive + "/sf/data/KARVO.DAT"), "Mara Quill\r\nGull Rock\r\n1\r\n");
  EXPECT_TRUE(FileExists(drive + "/sf/gen/ALL.BBS"));
  EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"c"}) << "nothing above the drive";
}

}  // namespace
}  // namespace karvo
