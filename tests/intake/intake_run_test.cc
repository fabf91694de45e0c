// The whole intake over a board: host files are only ever read, and write-protected ones are
// read all the same.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "intake/host_data.h"
#include "intake/intake.h"
#include "platform/runtime.h"
#include "tests/support/test_env.h"
#include "tests/intake/intake_support.h"
#include "tests/support/scratch_dir.h"
#include "tools/board_files.h"

namespace karvo {
namespace {

using namespace karvo::testing;
using namespace karvo::board;

const char* const kHostFiles[] = {"SFDOORS.DAT", "SFNODE.DAT", "SFSYSTEM.DAT", "SFUSERS.DAT"};
const char* const kHostPaths[] = {"SFDOORS.DAT", "host/SFNODE.DAT", "data/SFSYSTEM.DAT",
                                  "data/SFUSERS.DAT"};

int RunIntake(TestEnv& env) {
  return RunInProcess(env, [] {
    LoadHostFiles(true);
    Host.HiddenName = "Sam Sysop";
    UpdateAndCommitLastCaller();
    EndRun(kExitSuccess);
  });
}

Board SampleBoard() {
  Board board;
  board.door.HostDataPath = "host/";
  board.node.DataPath = "data/";
  board.node.BulletinPath = "bull/";
  board.system.SysopName = "Sam Sysop";
  board.users = 42;
  return board;
}

// What a run over SampleBoard() loads; empty when it is all there.
std::string WrongValues() {
  std::string wrong;
  if (Host.Door.CallerName.View() != "Joe Caller") wrong += " CallerName";
  if (Host.Node.DataPath.View() != "data/") wrong += " DataPath";
  if (Host.System.SysopName.View() != "Sam Sysop") wrong += " SysopName";
  if (Host.TotalCallers != 42) wrong += " TotalCallers";
  return wrong;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(IntakeRunTest, NoHostFileIsOpenedForWriting) {
  ScratchDir dir;
  WriteBoard(dir.path(), SampleBoard());
  // The first run creates KARVO.DAT, the second reads and replaces it.
  for (const char* run : {"first run", "second run"}) {
    SCOPED_TRACE(run);
    TestEnv env;
    ASSERT_EQ(RunIntake(env), 0) << env.console;
    EXPECT_EQ(WrongValues(), "");
    for (const char* name : kHostFiles) {
      int opened = 0;
      for (const auto& open : env.opens) {
        if (!EndsWith(open.path, name)) continue;
        ++opened;
        EXPECT_FALSE(open.for_writing) << open.path;
      }
      EXPECT_EQ(opened, 1) << name;
    }
    // The one file opened for writing is the replacement of KARVO.DAT.
    std::vector<std::string> written;
    for (const auto& open : env.opens)
      if (open.for_writing) written.push_back(open.path);
    EXPECT_EQ(written, std::vector<std::string>{"data/KARVO.DAT"});
  }
}

// Makes the board's host files read-only for everyone, with the directories they are in still
// searchable. The data directory stays writable for `owner`, who keeps KARVO.DAT there.
void WriteProtect(const ScratchDir& dir, uid_t owner, gid_t group) {
  for (const char* path : kHostPaths) ASSERT_EQ(chmod(path, 0444), 0) << path;
  ASSERT_EQ(chmod("host", 0555), 0);
  ASSERT_EQ(chown("data", owner, group), 0);
  ASSERT_EQ(chmod("data", 0755), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
}

// Runs the intake over the write-protected board with the process's own rights and gives an exit
// status: 0 when every host file was refused for writing and the run read them all, else a
// reason on stderr and a status from 1 on.
int RunWriteProtected() {
  for (const char* path : kHostPaths) {
    int fd = open(path, O_RDWR);
    if (fd >= 0) {
      close(fd);
      std::fprintf(stderr, "%s opens for writing despite its mode 0444\n", path);
      return 77;
    }
  }
  TestEnv env;
  int code = RunIntake(env);
  if (code != 0) {
    std::fprintf(stderr, "the intake ended with %d: %s\n", code, env.console.c_str());
    return 1;
  }
  std::string wrong = WrongValues();
  if (!wrong.empty()) {
    std::fprintf(stderr, "wrong values:%s\n", wrong.c_str());
    return 2;
  }
  return 0;
}

// Every directory above `path` must let others search it, or a dropped user cannot reach it.
bool SearchableByOthers(std::filesystem::path path) {
  for (path = path.parent_path(); !path.empty() && path != path.root_path();
       path = path.parent_path()) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) return false;
  }
  return true;
}

TEST(IntakeRunTest, WriteProtectedHostFilesAreStillRead) {
  ScratchDir dir;
  WriteBoard(dir.path(), SampleBoard());
  if (geteuid() != 0) {
    // Permissions bind the owner too, so this user can make the check itself.
    WriteProtect(dir, geteuid(), getegid());
    if (::testing::Test::HasFatalFailure()) return;
    int status = RunWriteProtected();
    if (status == 77) GTEST_SKIP() << "this user may write files of mode 0444";
    EXPECT_EQ(status, 0);
  } else {
    // Root ignores permissions: run the intake in a child that is user and group 65534.
    constexpr uid_t kNobody = 65534;
    if (!SearchableByOthers(dir.path()))
      GTEST_SKIP() << "user " << kNobody << " cannot reach " << dir.path();
    WriteProtect(dir, kNobody, kNobody);
    if (::testing::Test::HasFatalFailure()) return;
    std::fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
          setresuid(kNobody, kNobody, kNobody) != 0) {
        std::perror("dropping to user 65534");
        _exit(3);
      }
      _exit(RunWriteProtected());
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 77) << "user 65534 may write files of mode 0444";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "see the child's reason above";
  }
  // The run went all the way through: the current caller is recorded, and the host files are
  // as they were.
  ASSERT_TRUE(FileExists("data/KARVO.DAT"));
  EXPECT_EQ(ReadFileBytes("data/KARVO.DAT"), "Joe Caller\r\nHarbor Town, ME\r\n1\r\n");
  EXPECT_EQ(ReadFileBytes("host/SFNODE.DAT"), EncodeNodeRecord(SampleBoard().node));
}

}  // namespace
}  // namespace karvo
