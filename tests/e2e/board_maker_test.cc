// The board maker karvo-board as a sysop runs it, and the sample board under demo/ run through
// karvo.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/child.h"
#include "tests/support/scratch_dir.h"
#include "tools/board_files.h"

namespace karvo {
namespace {

using testing::ChildResult;
using testing::FileExists;
using testing::ListDir;
using testing::ReadFileBytes;
using testing::RunChild;
using testing::WriteFileBytes;

const std::string kKarvo = KARVO_EXECUTABLE;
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

  std::string base_;   // holds the descriptions
  std::string board_;  // the board directory, made by the tool
};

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

TEST_F(BoardMakerTest, SampleBoardShowsTheFirstCallerToTheSecond) {
  const std::vector<std::string> door = {kKarvo, "/B\"Night Harbor ][\"", "/N\"Sam Sysop\""};
  const std::string plain = board_ + "/gen/ALL.BBS";
  ASSERT_EQ(Make({kDemo + "board.txt", kDemo + "caller-1.txt"}).code, 0);
  ChildResult first = RunChild(door, {.directory = board_});
  EXPECT_EQ(first.code, 0) << first.out;
  EXPECT_NE(ReadFileBytes(plain).find("Node 1\xC4] Unknown "), std::string::npos);

  ASSERT_EQ(Make({kDemo + "board.txt", kDemo + "caller-2.txt"}).code, 0);
  ChildResult second = RunChild(door, {.directory = board_});
  EXPECT_EQ(second.code, 0) << second.out;
  EXPECT_NE(ReadFileBytes(plain).find("Node 1\xC4] Mara Quill "), std::string::npos);
  EXPECT_EQ(ReadFileBytes(board_ + "/data/KARVO.DAT"),
            "Ted Lantern\r\nQuay Street, Port Ellis, NS\r\n2\r\n");
}

}  // namespace
}  // namespace karvo
