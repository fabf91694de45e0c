// Something other than a regular file where a file is named: a FIFO with no writer, a link to
// /dev/zero, a socket. Opened the ordinary way, the first would hold the run up forever and the
// second feed it zeros without end; the run must take each as it takes a directory standing
// there, and neither hang nor replace it.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/e2e/node_runs.h"
#include "tests/support/console_texts.h"
#include "tools/board_files.h"

namespace karvo {
namespace {

using testing::BulletinField;

enum class Kind { kDirectory, kFifo, kDevZero, kSocket };

const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::kDirectory:
      return "a directory";
    case Kind::kFifo:
      return "a FIFO";
    case Kind::kDevZero:
      return "a link to /dev/zero";
    case Kind::kSocket:
      return "a socket";
  }
  return "?";
}

// Puts `kind` at `path`; gives the socket's descriptor (kept open during the run), else -1.
int Place(Kind kind, const std::string& path) {
  std::remove(path.c_str());
  switch (kind) {
    case Kind::kDirectory:
      EXPECT_EQ(mkdir(path.c_str(), 0755), 0);
      return -1;
    case Kind::kFifo:
      EXPECT_EQ(mkfifo(path.c_str(), 0644), 0);
      return -1;
    case Kind::kDevZero:
      EXPECT_EQ(symlink("/dev/zero", path.c_str()), 0);
      return -1;
    case Kind::kSocket: {
      int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      EXPECT_LT(path.size(), sizeof address.sun_path);
      std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
      EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
      return fd;
    }
  }
  return -1;
}

// The type of what stands at `path`, the link itself for a link.
mode_t TypeAt(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

// Names of temporary and backup files: a board file's name and a suffix.
std::vector<std::string> Leftovers(const std::string& directory) {
  std::vector<std::string> found;
  if (!FileExists(directory)) return found;
  for (const std::string& name : ListDir(directory))
    if (name.find('.', name.find('.') + 1) != std::string::npos) found.push_back(name);
  return found;
}

TEST(NotRegularFilesTest, EndAsADirectoryStandingThereDoes) {
  ScratchDir dir;
  struct Case {
    std::string file;  // relative to the door directory
    int code;
    std::string out;
    bool locks;  // the run gets as far as the board lock
  } cases[] = {
      {"SFDOORS.DAT", 1, testing::kDoorFileMissing, false},
      {"node/SFNODE.DAT", 1, " SFNODE.DAT not found in node/!!  Halting...\n", false},
      {"data/SFSYSTEM.DAT", 1, " SFSYSTEM.DAT not found in data/!!  Halting...\n", false},
      {"data/SFUSERS.DAT", 0, testing::kClosingLines, true},  // no callers
      {"data/KARVO.DAT", 5, "Runtime error 005 at 0005:0010.\n", true},
      {"gen/ALL.BBS", 1, "", true},
      {"gen/ALL.CLR", 1, "", true},
  };
  int number = 0, hung = 0;
  for (const Case& c : cases) {
    for (Kind kind : {Kind::kDirectory, Kind::kFifo, Kind::kDevZero, Kind::kSocket}) {
      SCOPED_TRACE(std::string(KindName(kind)) + " as " + c.file);
      const std::string board = dir.Path("b" + std::to_string(++number));
      ASSERT_EQ(mkdir(board.c_str(), 0755), 0);
      board::Board b;
      b.door = {"Mara Quill", "14400", "node/", "TRUE", "1", "Gull Rock, ZZ"};
      b.node = {0, 1, "data/", "gen/"};
      b.system.NodeCount = 1;
      b.users = 412;
      board::WriteBoard(board, b);
      const std::string path = board + "/" + c.file;
      const int socket_fd = Place(kind, path);
      const mode_t type = TypeAt(path);

      ChildOptions options;
      options.directory = board;
      options.timeout_ms = 8000;
      ChildResult run = RunChild(kDoorCommand, options);
      if (socket_fd >= 0) close(socket_fd);
      EXPECT_EQ(run.signal, 0) << "killed after 8 s: the run hung";
      if (run.signal != 0 && ++hung == 3) FAIL() << "three runs hung; the rest are not tried";
      EXPECT_EQ(run.code, c.code);
      EXPECT_EQ(run.out, c.out);
      EXPECT_EQ(run.err, "");
      EXPECT_LT(run.seconds, 6.0);
      EXPECT_EQ(TypeAt(path), type) << "what stood there is not replaced";
      EXPECT_EQ(Leftovers(board + "/data"), std::vector<std::string>{});
      EXPECT_EQ(Leftovers(board + "/gen"), std::vector<std::string>{});
      EXPECT_EQ(FileExists(board + "/data/KARVO.LCK"), c.locks);
      if (c.code == 0 && run.code == 0) {
        EXPECT_EQ(BulletinField(ReadFileBytes(board + "/gen/ALL.BBS"), "   TOTAL Callers"), "0");
        EXPECT_EQ(ReadFileBytes(board + "/data/KARVO.DAT"), "Mara Quill\r\nGull Rock, ZZ\r\n1\r\n");
      } else if (c.file != "data/KARVO.DAT") {
        EXPECT_FALSE(FileExists(board + "/data/KARVO.DAT")) << "nothing is replaced";
      }
      if (c.code != 0) {
        // Neither bulletin is made where one cannot be.
        for (const char* name : {"gen/ALL.BBS", "gen/ALL.CLR"}) {
          if (c.file != name) {
            EXPECT_FALSE(FileExists(board + "/" + name)) << name;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace karvo
