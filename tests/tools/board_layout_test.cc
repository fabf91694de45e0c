// Where the board maker puts a board's files: DOS-form prefixes under the directories that stand
// for their drives, names in lower case on request, and names that exist in another case written
// over under their own names, so that KARVO reads what was written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"
#include "tools/board_files.h"

namespace karvo::board {
namespace {

using testing::ReadFileBytes;
using testing::ScratchDir;
using testing::WriteFileBytes;

// Every file and every empty directory (with a "/" at its end) under `root`, sorted.
std::vector<std::string> Leaves(const std::string& root) {
  std::vector<std::string> leaves;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string path = entry.path().lexically_relative(root).generic_string();
    if (!entry.is_directory())
      leaves.push_back(path);
    else if (std::filesystem::is_empty(entry.path()))
      leaves.push_back(path + "/");
  }
  std::sort(leaves.begin(), leaves.end());
  return leaves;
}

Board BoardWith(const std::string& host, const std::string& data, const std::string& bulletin) {
  Board board;
  board.door.HostDataPath = host;
  board.node.DataPath = data;
  board.node.BulletinPath = bulletin;
  board.users = 2;
  return board;
}

// The board directory is c/doors, on drive C, which is the directory c.
Layout DriveC(const ScratchDir& dir, bool lower_case) {
  Layout layout;
  layout.drives['C' - 'A'] = dir.Path("c");
  layout.lower_case_names = lower_case;
  return layout;
}

TEST(BoardLayoutTest, FilesGoWherePrefixesNameThem) {
  struct Case {
    const char* what;
    std::string host, data, bulletin;
    bool lower_case;
    std::vector<std::string> leaves;
  };
  const Case cases[] = {
      {"DOS form",
       "C:\\SF\\",
       "C:\\SF\\DATA\\",
       "C:\\SF\\GEN\\",
       false,
       {"c/SF/DATA/SFSYSTEM.DAT", "c/SF/DATA/SFUSERS.DAT", "c/SF/GEN/", "c/SF/SFNODE.DAT",
        "c/doors/SFDOORS.DAT"}},
      {"DOS form, lower-case names",
       "C:\\SF\\",
       "C:\\SF\\DATA\\",
       "C:\\SF\\GEN\\",
       true,
       {"c/doors/sfdoors.dat", "c/sf/data/sfsystem.dat", "c/sf/data/sfusers.dat", "c/sf/gen/",
        "c/sf/sfnode.dat"}},
      {"drive letter in lower case, .. above the root, rooted without a drive, relative",
       "c:\\..\\..\\SF\\",
       "\\SF\\.\\DATA\\",
       "GEN\\",
       true,
       {"c/doors/gen/", "c/doors/sfdoors.dat", "c/sf/data/sfsystem.dat", "c/sf/data/sfusers.dat",
        "c/sf/sfnode.dat"}},
      {"no separator at the end: the name joins the last component",
       "C:\\SF\\",
       "C:\\SF\\DATA",
       "C:\\SF\\",
       true,
       {"c/doors/sfdoors.dat", "c/sf/datasfsystem.dat", "c/sf/datasfusers.dat", "c/sf/sfnode.dat"}},
      {"Linux prefixes: the directories as given, the names in lower case",
       "Node/",
       "data/",
       "Gen/",
       true,
       {"c/doors/Gen/", "c/doors/Node/sfnode.dat", "c/doors/data/sfsystem.dat",
        "c/doors/data/sfusers.dat", "c/doors/sfdoors.dat"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    const Board board = BoardWith(c.host, c.data, c.bulletin);
    EXPECT_EQ(TryWriteBoard(dir.Path("c/doors"), board, DriveC(dir, c.lower_case)), "");
    EXPECT_EQ(Leaves(dir.path()), c.leaves);
  }
}

TEST(BoardLayoutTest, NamesThatExistInAnotherCaseAreWrittenOver) {
  ScratchDir dir;
  std::filesystem::create_directories(dir.Path("c/Sf"));
  std::filesystem::create_directories(dir.Path("c/doors"));
  WriteFileBytes(dir.Path("c/Sf/SfNode.Dat"), "old");
  WriteFileBytes(dir.Path("c/doors/SfDoors.Dat"), "old");
  const Board board = BoardWith("C:\\SF\\", "C:\\SF\\DATA\\", "C:\\SF\\");
  EXPECT_EQ(TryWriteBoard(dir.Path("c/doors"), board, DriveC(dir, true)), "");
  EXPECT_EQ(Leaves(dir.path()),
            (std::vector<std::string>{"c/Sf/SfNode.Dat", "c/Sf/data/sfsystem.dat",
                                      "c/Sf/data/sfusers.dat", "c/doors/SfDoors.Dat"}));
  EXPECT_EQ(ReadFileBytes(dir.Path("c/Sf/SfNode.Dat")), EncodeNodeRecord(board.node));
  EXPECT_EQ(ReadFileBytes(dir.Path("c/doors/SfDoors.Dat")), EncodeDoorFile(board.door));
}

// A board one of whose files has no place is refused before anything is written, whichever file
// it is: no SFDOORS.DAT, no directory.
TEST(BoardLayoutTest, ADriveWithoutADirectoryIsAFailureBeforeAnyWrite) {
  const struct {
    Board board;
    const char* failed;
  } cases[] = {
      {BoardWith("D:\\SF\\", "", ""), "D:\\SF\\SFNODE.DAT"},
      {BoardWith("", "D:\\SF\\", ""), "D:\\SF\\SFSYSTEM.DAT"},
      {BoardWith("", "", "D:\\GEN\\"), "D:\\GEN\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failed);
    ScratchDir dir;
    EXPECT_EQ(
        TryWriteBoard(dir.Path("door"), c.board, DriveC(dir, false)),
        std::string(c.failed) + " names no file: its drive has no directory, or it is too long");
    EXPECT_EQ(Leaves(dir.path()), std::vector<std::string>{});
  }
}

// A drive's directory given with a drive of its own, as on Windows (D:/BBS), holds the drive's
// files, as a Linux path does: it is not taken as relative to the board directory.
TEST(BoardLayoutTest, ADrivesDirectoryIsUsedAsItStands) {
  ScratchDir dir;
  Layout layout;
  layout.drives['C' - 'A'] = std::filesystem::absolute(dir.Path("c")).generic_string();
  EXPECT_EQ(TryWriteBoard(dir.Path("door"), BoardWith("C:\\SF\\", "C:\\SF\\", "C:\\GEN\\"), layout),
            "");
  EXPECT_EQ(Leaves(dir.path()),
            (std::vector<std::string>{"c/GEN/", "c/SF/SFNODE.DAT", "c/SF/SFSYSTEM.DAT",
                                      "c/SF/SFUSERS.DAT", "door/SFDOORS.DAT"}));
}

}  // namespace
}  // namespace karvo::board
