// The board maker karvo-board as a sysop runs it, its --read, and the sample board under demo/
// run through karvo.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/faults/file_snapshot.h"
#include "tools/board_files.h"

namespace karvo {
namespace {

using testing::Differences;
using testing::Snapshot;
using testing::TakeSnapshot;

const std::string kBoardMaker = KARVO_BOARD_EXECUTABLE;
const std::string kDemo = std::string(KARVO_SOURCE_DIR) + "/demo/";

// A board directory with a short absolute name, since the node record holds at most 28 bytes
// of the data directory's path.
class BoardMakerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kb-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    base_ = pattern;
    board_ = base_ + "/board";
  }
  void TearDown() override { std::filesystem::remove_all(base_); }

  ChildResult Make(const std::vector<std::string>& descriptions) {
    std::vector<std::string> argv = {kBoardMaker, board_};
    argv.insert(argv.end(), descriptions.begin(), descriptions.end());
    return RunChild(argv, {.directory = base_});
  }

  // The maker with these arguments, run in base_.
  ChildResult Maker(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {kBoardMaker};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunChild(argv, {.directory = base_});
  }

  // `karvo-board --read door` with no environment but KARVO_DRIVE_C=`drive_c` (unless empty)
  // and `environment`, under `tracer` (a command line that ends where the traced one begins)
  // when one is given.
  ChildResult Read(const std::string& door, const std::string& drive_c,
                   std::vector<std::string> tracer = {},
                   const std::vector<std::string>& environment = {}) {
    tracer.insert(tracer.end(), {"env", "-i"});
    tracer.insert(tracer.end(), environment.begin(), environment.end());
    if (!drive_c.empty()) tracer.push_back("KARVO_DRIVE_C=" + drive_c);
    tracer.insert(tracer.end(), {kBoardMaker, "--read", door});
    return RunChild(tracer, {.directory = base_});
  }

  std::string base_;   // holds the descriptions
  std::string board_;  // the board directory, made by the tool
};

// Every key, with values that only come back through the escapes.
constexpr char kEveryValue[] =
    "CallerName = Björn \\x1b[5mÅngström\\x20\n"
    "ConnectSpeed = 2400\n"
    "ErrorCorrection = FALSE\n"
    "NodeText = 2\n"
    "CallerLocation = \\x20Port Ellis\\\\NS\n"
    "PrivateAccess = 1\n"
    "SysopAvailable = 0\n"
    "CallsToday = 65535\n"
    "MessagesToday = 2\n"
    "UploadsToday = 3\n"
    "DownloadsToday = 4\n"
    "DoorsToday = -5\n"
    "TotalCalls = -123456789\n"
    "StartDate = 12-25-89\n"
    "SysopName = Ole «Brine»\n"
    "NodeCount = 2\n"
    "Users = 7\n";

// The two kinds of board: Linux prefixes, as the maker places them, and an emulator's drive C.
struct BoardKind {
  const char* what;
  std::vector<std::string> options;  // the maker's, before the board directory
  std::string directories;           // the description's three directories
  std::string tree;                  // holds every file of the board, under base_
  std::string door;                  // the board directory, under base_
  std::string drive_c;               // KARVO_DRIVE_C for --read, under base_; empty for none
};

const BoardKind kBoardKinds[] = {
    {"Linux prefixes",
     {},
     "HostDataPath = n\nDataPath = d\nBulletinPath = g/bull\n",
     "board",
     "board",
     ""},
    {"emulator-style: DOS prefixes, lower-case names, drive C",
     {"--drive", "C=c", "--lower-case-names"},
     "HostDataPath = C:\\\\SF\\\\\nDataPath = c:\\\\sf\\\\Data\\\\\nBulletinPath = "
     "\\\\SF\\\\GEN\\\\\n",
     "c",
     "c/sf/doors",
     "c"},
};

// Reading a board and making a board from what was read writes the same files, byte for byte:
// the board is made, read, taken away and made again from the reading alone.
TEST_F(BoardMakerTest, ReadGivesBackWhatWasMade) {
  for (const BoardKind& kind : kBoardKinds) {
    SCOPED_TRACE(kind.what);
    const std::string tree = base_ + "/" + kind.tree, door = base_ + "/" + kind.door;
    const std::string drive_c = kind.drive_c.empty() ? "" : base_ + "/" + kind.drive_c;
    WriteFileBytes(base_ + "/board.txt", kEveryValue + kind.directories);
    std::vector<std::string> make = kind.options;
    make.insert(make.end(), {door, "board.txt"});
    ASSERT_EQ(Maker(make).code, 0);
    const Snapshot made = TakeSnapshot(tree);

    const ChildResult read = Read(door, drive_c);
    EXPECT_EQ(read.code, 0) << read.out;
    EXPECT_EQ(read.err, "");
    EXPECT_EQ(Differences(made, TakeSnapshot(tree)), "");  // reading changed nothing

    WriteFileBytes(base_ + "/read.txt", read.out);
    std::filesystem::remove_all(tree);
    make.back() = "read.txt";
    ChildResult remade = Maker(make);
    ASSERT_EQ(remade.code, 0) << remade.err;
    EXPECT_EQ(Differences(made, TakeSnapshot(tree)), "");
    EXPECT_EQ(Read(door, drive_c).out, read.out);
    std::filesystem::remove_all(tree);
  }
}

// --read opens every file for reading only and makes nothing; strace shows it.
TEST_F(BoardMakerTest, ReadOpensNothingForWriting) {
  if (RunChild({"strace", "-f", "-qq", "-o", "/dev/null", "true"}).code != 0)
    GTEST_SKIP() << "strace is missing or cannot trace here";
  const BoardKind& kind = kBoardKinds[1];
  WriteFileBytes(base_ + "/board.txt", kEveryValue + kind.directories);
  std::vector<std::string> make = kind.options;
  make.insert(make.end(), {base_ + "/" + kind.door, "board.txt"});
  ASSERT_EQ(Maker(make).code, 0);
  const Snapshot made = TakeSnapshot(base_ + "/c");

  const std::string log = base_ + "/read.strace";
  // The leak checker of a sanitizer build cannot work under a tracer.
  const ChildResult read = Read(base_ + "/" + kind.door, base_ + "/c",
                                {"strace", "-f", "-qq", "-o", log, "-e", "trace=%file"},
                                {"ASAN_OPTIONS=detect_leaks=0"});
  EXPECT_EQ(read.code, 0) << read.out;
  const std::string trace = ReadFileBytes(log);
  std::filesystem::remove(log);
  EXPECT_NE(trace.find("sf/data/sfsystem.dat"), std::string::npos) << trace;  // it traced --read

  // Each line is "PID  call(arguments) = result"; no call may change a file or make one, and
  // every open is for reading only.
  const std::set<std::string> kChanging = {
      "creat",     "mkdir",     "mkdirat", "rmdir",    "unlink",  "unlinkat",  "rename",
      "renameat",  "renameat2", "link",    "linkat",   "symlink", "symlinkat", "truncate",
      "chmod",     "fchmodat",  "chown",   "fchownat", "lchown",  "utime",     "utimes",
      "utimensat", "futimesat", "mknod",   "mknodat"};
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    const size_t start = line.find_first_not_of("0123456789 ");
    const std::string call = line.substr(start, line.find('(') - start);
    EXPECT_EQ(kChanging.count(call), 0u) << line;
    if (call.starts_with("open")) {
      for (const char* flag : {"O_WRONLY", "O_RDWR", "O_CREAT", "O_TRUNC"})
        EXPECT_EQ(line.find(flag), std::string::npos) << line;
    }
  }
  EXPECT_EQ(Differences(made, TakeSnapshot(base_ + "/c")), "");
}

TEST_F(BoardMakerTest, OptionsAndDrivesAreChecked) {
  WriteFileBytes(base_ + "/board.txt", "SysopName = Sam Sysop\n");
  WriteFileBytes(base_ + "/dos.txt", "HostDataPath = C:\\\\SF\\\\\n");
  const std::string usage = "usage: karvo-board [--drive X=DIR]... [--lower-case-names]";
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string err;  // the whole of standard error, or the start of the usage text
  } cases[] = {
      {{"--drive", "C", board_, "board.txt"}, 2, usage},
      {{"--drive", "1=x", board_, "board.txt"}, 2, usage},
      {{"--drive", "C=", board_, "board.txt"}, 2, usage},
      {{"--lower-case", board_, "board.txt"}, 2, usage},
      {{"--drive", "C=a", "--drive", "c=b", board_, "board.txt"},
       2,
       "karvo-board: --drive C is given twice\n"},
      {{board_, "board.txt", "dos.txt"},
       1,
       "dos.txt:1: HostDataPath C:\\SF\\ is on drive C, which has no directory: give --drive "
       "C=DIR\nkarvo-board: refused; nothing was written\n"},
      {{"--read"}, 2, usage},
      {{"--read", "nowhere"}, 1, "karvo-board: cannot enter nowhere: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& arg : c.args) shown += " " + arg;
    SCOPED_TRACE(shown);
    const ChildResult made = Maker(c.args);
    EXPECT_EQ(made.code, c.code);
    EXPECT_EQ(made.out, "");
    if (c.code == 2 && c.err == usage)
      EXPECT_TRUE(made.err.starts_with(usage)) << made.err;
    else
      EXPECT_EQ(made.err, c.err);
    EXPECT_FALSE(FileExists(board_));
  }
}

TEST_F(BoardMakerTest, WritesTheFourFilesTheDescriptionGives) {
  WriteFileBytes(base_ + "/board.txt",
                 "# a two-node private board\n"
                 "HostDataPath = n\n"
                 "DataPath = d\n"
                 "BulletinPath = g/bull\n"
                 "PrivateAccess = 1\n"
                 "SysopAvailable = 0\n"
                 "CallsToday = 65535\n"
                 "MessagesToday = 2\n"
                 "UploadsToday = 3\n"
                 "DownloadsToday = 4\n"
                 "DoorsToday = -5\n"
                 "TotalCalls = 123456789\n"
                 "StartDate = 12-25-89\n"
                 "SysopName = Ole Brine\n"
                 "NodeCount = 2\n"
                 "Users = 7\n");
  WriteFileBytes(base_ + "/caller.txt",
                 "CallerName = Ted Lantern\n"
                 "ConnectSpeed = 2400\n"
                 "ErrorCorrection = FALSE\n"
                 "NodeText = 2\n"
                 "CallerLocation = Port Ellis, NS\n");
  ChildResult made = Make({"board.txt", "caller.txt"});
  EXPECT_EQ(made.code, 0);
  EXPECT_EQ(made.out, "");
  EXPECT_EQ(made.err, "");

  const std::string root = board_ + "/";
  EXPECT_EQ(
      ReadFileBytes(root + "SFDOORS.DAT"),
      board::EncodeDoorFile({"Ted Lantern", "2400", root + "n/", "FALSE", "2", "Port Ellis, NS"}));
  EXPECT_EQ(ReadFileBytes(root + "n/SFNODE.DAT"),
            board::EncodeNodeRecord({1, 0, root + "d/", root + "g/bull/"}));
  EXPECT_EQ(ReadFileBytes(root + "d/SFSYSTEM.DAT"),
            board::EncodeSystemRecord({65535, 2, 3, 4, -5, 123456789, "12-25-89", "Ole Brine", 2}));
  EXPECT_EQ(std::filesystem::file_size(root + "d/SFUSERS.DAT"), 7u * board::kUserRecordSize);
  EXPECT_EQ(ListDir(root + "g/bull"), std::vector<std::string>{});
}

TEST_F(BoardMakerTest, RefusedDescriptionWritesNothing) {
  WriteFileBytes(base_ + "/board.txt",
                 "# too many nodes\n"
                 "SysopName = Sam Sysop\n"
                 "NodeCount = 300\n");
  ChildResult made = Make({"board.txt"});
  EXPECT_EQ(made.code, 1);
  EXPECT_EQ(made.out, "");
  EXPECT_EQ(made.err,
            "board.txt:3: NodeCount 300 is out of range 0-255\n"
            "karvo-board: refused; nothing was written\n");
  EXPECT_FALSE(FileExists(board_));
}

TEST_F(BoardMakerTest, UnreadableDescriptionIsRefused) {
  WriteFileBytes(base_ + "/board.txt", "SysopName = Sam Sysop\n");
  ASSERT_EQ(mkdir((base_ + "/descriptions").c_str(), 0755), 0);
  for (const std::string unreadable : {"descriptions", "missing.txt"}) {
    SCOPED_TRACE(unreadable);
    ChildResult made = Make({"board.txt", unreadable});
    EXPECT_EQ(made.code, 1);
    EXPECT_EQ(made.out, "");
    EXPECT_EQ(made.err, "karvo-board: cannot read " + unreadable +
                            "\n"
                            "karvo-board: refused; nothing was written\n");
    EXPECT_FALSE(FileExists(board_));
    std::filesystem::remove_all(board_);
  }
}

// The demo's emulator-style board: --read finds every file KARVO needs, in lower case.
TEST_F(BoardMakerTest, SampleBoardOnDriveCIsFoundThroughItsMapping) {
  const std::string door = base_ + "/c/sf/doors";
  ChildResult made = Maker({"--drive", "C=c", "--lower-case-names", door, kDemo + "board.txt",
                            kDemo + "drive-c.txt", kDemo + "caller-1.txt"});
  ASSERT_EQ(made.code, 0) << made.err;
  const ChildResult read = Read(door, base_ + "/c");
  EXPECT_EQ(read.code, 0) << read.out;
  for (const std::string& line : {std::string("DataPath        = C:\\\\SF\\\\DATA\\\\"),
                                  "# SFNODE.DAT: found as " + base_ + "/c/sf/sfnode.dat",
                                  "# SFSYSTEM.DAT: found as " + base_ + "/c/sf/data/sfsystem.dat"})
    EXPECT_NE(read.out.find(line + "\n"), std::string::npos) << line << "\nin:\n" << read.out;
}

TEST_F(BoardMakerTest, SampleBoardShowsTheFirstCallerToTheSecond) {
  const std::string plain = board_ + "/gen/ALL.BBS";
  ASSERT_EQ(Make({kDemo + "board.txt", kDemo + "caller-1.txt"}).code, 0);
  ChildResult first = RunChild(kDoorCommand, {.directory = board_});
  EXPECT_EQ(first.code, 0) << first.out;
  EXPECT_NE(ReadFileBytes(plain).find("Node 1\xC4] Unknown "), std::string::npos);

  ASSERT_EQ(Make({kDemo + "board.txt", kDemo + "caller-2.txt"}).code, 0);
  ChildResult second = RunChild(kDoorCommand, {.directory = board_});
  EXPECT_EQ(second.code, 0) << second.out;
  EXPECT_NE(ReadFileBytes(plain).find("Node 1\xC4] Mara Quill "), std::string::npos);
  EXPECT_EQ(ReadFileBytes(board_ + "/data/KARVO.DAT"),
            "Ted Lantern\r\nQuay Street, Port Ellis, NS\r\n2\r\n");
}

}  // namespace
}  // namespace karvo
