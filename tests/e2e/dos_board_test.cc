// Boards whose host files carry DOS paths, as a board run under dosemu2 or DOSBox writes them:
// the real executable, through KARVO_DRIVE_X mappings, with names on the disk in any case.
#include <stdlib.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "tests/e2e/board_helpers.h"
#include "tests/e2e/e2e_support.h"
#include "tools/board_files.h"

namespace karvo {
namespace {

board::Board SampleBoard() {
  board::Board b;
  b.door = {"Mara Quill", "14400", "node/", "TRUE", "1", "Gull Rock, ZZ"};
  b.node = {0, 1, "data/", "gen/"};
  b.system = {12, 3, 2, 7, 5, 48213, "06-14-03", "Sam Sysop", 1};
  b.users = 40;
  return b;
}

void MakeDirectories(const std::string& root, const std::vector<std::string>& paths) {
  for (const std::string& path : paths) ASSERT_EQ(mkdir((root + "/" + path).c_str(), 0755), 0);
}

// The sample board as an emulator's drive C holds it under `drive`: the host files name their
// directories in DOS form, and the disk has every name in lower case. The door directory, the
// current directory of a run, is `door`.
void WriteDosBoard(const std::string& drive, const std::string& door, board::Board b,
                   const std::string& host_prefix, const std::string& data_prefix,
                   const std::string& bulletin_prefix) {
  MakeDirectories(drive, {"sf", "sf/node", "sf/data", "sf/gen"});
  b.door.HostDataPath = host_prefix;
  b.node.DataPath = data_prefix;
  b.node.BulletinPath = bulletin_prefix;
  WriteFileBytes(door + "/sfdoors.dat", board::EncodeDoorFile(b.door));
  WriteFileBytes(drive + "/sf/node/sfnode.dat", board::EncodeNodeRecord(b.node));
  WriteFileBytes(drive + "/sf/data/sfsystem.dat", board::EncodeSystemRecord(b.system));
  ASSERT_TRUE(board::WriteUserFile(drive + "/sf/data/sfusers.dat", b.users));
}

ChildResult RunKarvo(const std::string& directory) {
  ChildOptions options;
  options.directory = directory;
  ChildResult result = RunChild(kDoorCommand, options);
  EXPECT_EQ(result.err, "");
  return result;
}

// The same board in POSIX form and in DOS form gives the same bulletins and the same KARVO.DAT,
// call after call: the DOS paths reach the same files through the mapping and in any case.
TEST(DosBoardTest, AnEmulatorsBoardGivesWhatThePosixBoardGives) {
  ScratchDir dir;
  const std::string posix = dir.Path("posix"), drive = dir.Path("c");
  MakeDirectories(dir.path(), {"posix", "c", "c/door"});
  const std::string door = drive + "/door";
  ScopedVariable mapping("KARVO_DRIVE_C", drive);
  const board::Board b = SampleBoard();
  board::WriteBoard(posix, b);
  // Every form a prefix may take: drive and root, a drive letter in lower case with "." and
  // "..", and a root without a drive, which is on the drive that holds the door directory.
  WriteDosBoard(drive, door, b, "C:\\SF\\NODE\\", "c:\\sf\\.\\x\\..\\data\\", "\\SF\\GEN\\");
  // A KARVO.DAT already there in lower case is replaced under its own name.
  WriteFileBytes(posix + "/data/KARVO.DAT", "Old Caller\r\nOld Town\r\n2\r\n");
  WriteFileBytes(drive + "/sf/data/karvo.dat", "Old Caller\r\nOld Town\r\n2\r\n");

  for (int call = 0; call < 2; ++call) {
    SCOPED_TRACE("call " + std::to_string(call + 1));
    // Both runs in one minute, so that both titles show the same time.
    for (int attempt = 0; attempt < 3; ++attempt) {
      const std::time_t start = std::time(nullptr);
      ChildResult from_posix = RunKarvo(posix);
      ChildResult from_dos = RunKarvo(door);
      ASSERT_EQ(from_posix.code, 0) << from_posix.out;
      ASSERT_EQ(from_dos.code, 0) << from_dos.out;
      EXPECT_EQ(from_dos.out, from_posix.out);
      if (std::time(nullptr) / 60 == start / 60) break;
    }
    EXPECT_EQ(ReadFileBytes(drive + "/sf/gen/ALL.BBS"), ReadFileBytes(posix + "/gen/ALL.BBS"));
    EXPECT_EQ(ReadFileBytes(drive + "/sf/gen/ALL.CLR"), ReadFileBytes(posix + "/gen/ALL.CLR"));
    EXPECT_EQ(ReadFileBytes(drive + "/sf/data/karvo.dat"),
              ReadFileBytes(posix + "/data/KARVO.DAT"));
  }
  EXPECT_EQ(ReadFileBytes(drive + "/sf/data/karvo.dat"), "Mara Quill\r\nGull Rock, ZZ\r\n1\r\n");
  // New files get KARVO's upper-case names; existing ones keep theirs; nothing is left over.
  EXPECT_EQ(ListDir(drive + "/sf/data"),
            (std::vector<std::string>{"KARVO.LCK", "karvo.dat", "sfsystem.dat", "sfusers.dat"}));
  EXPECT_EQ(ListDir(drive + "/sf/gen"),
            (std::vector<std::string>{"ALL.BBS", "ALL.CLR", "KARVO.LCK"}));
  EXPECT_EQ(ListDir(drive), (std::vector<std::string>{"door", "sf"}));
  EXPECT_EQ(ListDir(door), std::vector<std::string>{"sfdoors.dat"});
}

// Names in any case hold on a board with POSIX prefixes too: a board copied from a DOS disk
// keeps one KARVO.DAT and one pair of bulletins, under the names they have.
TEST(DosBoardTest, LowerCaseNamesOnAPosixBoard) {
  ScratchDir dir;
  MakeDirectories(dir.path(), {"exact", "lower"});
  const std::string exact = dir.Path("exact"), lower = dir.Path("lower");
  board::WriteBoard(exact, SampleBoard());
  board::WriteBoard(lower, SampleBoard());
  for (const std::string& board : {exact, lower}) {
    WriteFileBytes(board + "/data/KARVO.DAT", "Old Caller\r\nOld Town\r\n2\r\n");
    WriteFileBytes(board + "/gen/ALL.BBS", "old");
    WriteFileBytes(board + "/gen/ALL.CLR", "old");
  }
  for (const char* name : {"SFDOORS.DAT", "node/SFNODE.DAT", "data/SFSYSTEM.DAT",
                           "data/SFUSERS.DAT", "data/KARVO.DAT", "gen/ALL.BBS", "gen/ALL.CLR"}) {
    std::string from = lower + "/" + name, to = from;
    for (size_t i = lower.size() + 1; i < to.size(); ++i)
      if (to[i] >= 'A' && to[i] <= 'Z') to[i] = static_cast<char>(to[i] - 'A' + 'a');
    ASSERT_EQ(rename(from.c_str(), to.c_str()), 0) << name;
  }
  for (int attempt = 0; attempt < 3; ++attempt) {
    const std::time_t start = std::time(nullptr);
    ASSERT_EQ(RunKarvo(exact).code, 0);
    ASSERT_EQ(RunKarvo(lower).code, 0);
    if (std::time(nullptr) / 60 == start / 60) break;
  }
  EXPECT_EQ(ReadFileBytes(lower + "/gen/all.bbs"), ReadFileBytes(exact + "/gen/ALL.BBS"));
  EXPECT_EQ(ReadFileBytes(lower + "/gen/all.clr"), ReadFileBytes(exact + "/gen/ALL.CLR"));
  EXPECT_EQ(ReadFileBytes(lower + "/data/karvo.dat"), ReadFileBytes(exact + "/data/KARVO.DAT"));
  EXPECT_EQ(ListDir(lower + "/data"),
            (std::vector<std::string>{"KARVO.LCK", "karvo.dat", "sfsystem.dat", "sfusers.dat"}));
  EXPECT_EQ(ListDir(lower + "/gen"), (std::vector<std::string>{"KARVO.LCK", "all.bbs", "all.clr"}));
}

// A drive with no mapping names no directory: the run halts as for a missing directory, with
// the prefix shown exactly as the host file holds it.
TEST(DosBoardTest, AnUnmappedDriveIsAMissingDirectory) {
  struct Case {
    const char* label;
    std::string host_prefix, data_prefix, bulletin_prefix;
    int code;
    std::string out;
  };
  const Case cases[] = {
      {"node file", "D:\\SF\\NODE\\", "C:\\SF\\DATA\\", "C:\\SF\\GEN\\", 1,
       " SFNODE.DAT not found in D:\\SF\\NODE\\!!  Halting...\n"},
      {"system file", "C:\\SF\\NODE\\", "E:\\SF\\DATA\\", "C:\\SF\\GEN\\", 1,
       " SFSYSTEM.DAT not found in E:\\SF\\DATA\\!!  Halting...\n"},
      {"bulletins", "C:\\SF\\NODE\\", "C:\\SF\\DATA\\", "F:\\SF\\GEN\\", 1, ""},
      // Above the drive's root is still the drive's root, never the directory that holds it.
      {"escape", "C:\\..\\..\\SF\\NODE\\", "C:\\SF\\DATA\\", "C:\\..\\SF\\GEN\\", 0,
       "\nThank you for using KARVO.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    MakeDirectories(dir.path(), {"c", "door"});
    ScopedVariable mapping("KARVO_DRIVE_C", dir.Path("c"));
    WriteDosBoard(dir.Path("c"), dir.Path("door"), SampleBoard(), c.host_prefix, c.data_prefix,
                  c.bulletin_prefix);
    ChildResult run = RunKarvo(dir.Path("door"));
    EXPECT_EQ(run.code, c.code);
    EXPECT_EQ(run.out.substr(0, c.out.size()), c.out);
    EXPECT_EQ(ListDir(dir.Path("c") + "/sf/gen"),
              c.code == 0 ? (std::vector<std::string>{"ALL.BBS", "ALL.CLR", "KARVO.LCK"})
                          : std::vector<std::string>{});
    EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"c", "door"}));
  }
}

}  // namespace
}  // namespace karvo
