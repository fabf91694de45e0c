// SFNODE.DAT, SFSYSTEM.DAT and SFUSERS.DAT: fields at their offsets, path joining, the not-found
// messages, short records and the caller count.
#include <gtest/gtest.h>

#include <cstdint>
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

// Copies the text into a std::string, which can be compared with literals and prints readably when
// a check fails.
std::string Str(const ShortText& text) {
  return std::string(text.View());
}

int RunRecords(TestEnv& env) {
  return RunInProcess(env, [] {
    LoadHostFiles(true);
    EndRun(kExitSuccess);
  });
}

// The paths in the order they were tried. Attempts that failed are among them, which the
// missing-file tests rely on.
std::vector<std::string> OpenedPaths(const TestEnv& env) {
  std::vector<std::string> paths;
  for (const auto& open : env.opens) paths.push_back(open.path);
  return paths;
}

class HostRecordsTest : public ::testing::Test {
 protected:
  // Only fills in the description of the board. Nothing is on disk until a test calls WriteBoard,
  // so changes to board_ must come before that call.
  HostRecordsTest() {
    board_.door.HostDataPath = "host/";
    board_.node.DataPath = "data/";
    board_.node.BulletinPath = "bull/";
    board_.users = 3;
  }

  ScratchDir dir_;
  TestEnv env_;
  Board board_;
};

TEST_F(HostRecordsTest, DecodesTheFirstRecordOfEachFile) {
  // Every byte outside the fields is 0xAA, and a second record follows the first, so a field
  // read at the wrong offset or width, or from the wrong record, shows.
  board_.door.NodeText = "2";
  // Must come before the WriteFileBytes calls below: it lays out the directories and a complete
  // board, of which two files are then replaced.
  WriteBoard(dir_.path(), board_);
  NodeFields node{
      .PrivateAccess = 0x81, .SysopAvailable = 0x02, .DataPath = "data/", .BulletinPath = "bull/"};
  NodeFields node2{
      .PrivateAccess = 0, .SysopAvailable = 0, .DataPath = "other/", .BulletinPath = "other/"};
  WriteFileBytes("host/SFNODE.DAT", EncodeNodeRecord(node, '\xAA') + EncodeNodeRecord(node2));
  // The two bytes of each 16-bit count differ, and so do the four of TotalCalls, so a swapped byte
  // order shows: 0x1234 would come back as 0x3412. UploadsToday has its top bit set, and must not
  // turn negative.
  SystemFields system{.CallsToday = 0x1234,
                      .MessagesToday = 0x0201,
                      .UploadsToday = 0x8003,
                      .DownloadsToday = 0x0405,
                      .DoorsToday = 0x0506,
                      .TotalCalls = 0x01020304,
                      .StartDate = "06-14-93",
                      .SysopName = "Sam Sysop",
                      .NodeCount = 0xC4};
  WriteFileBytes("data/SFSYSTEM.DAT",
                 EncodeSystemRecord(system, '\xAA') + EncodeSystemRecord(SystemFields{}));

  EXPECT_EQ(RunRecords(env_), 0);
  EXPECT_EQ(env_.console, "");
  // The flag bytes are expected as stored. 0x81 must not be reduced to 1.
  EXPECT_EQ(Host.Node.PrivateAccess, 0x81);
  EXPECT_EQ(Host.Node.SysopAvailable, 0x02);
  EXPECT_EQ(Str(Host.Node.DataPath), "data/");
  EXPECT_EQ(Str(Host.Node.BulletinPath), "bull/");
  EXPECT_EQ(Host.System.CallsToday, 0x1234);
  EXPECT_EQ(Host.System.MessagesToday, 0x0201);
  EXPECT_EQ(Host.System.UploadsToday, 0x8003);
  EXPECT_EQ(Host.System.DownloadsToday, 0x0405);
  EXPECT_EQ(Host.System.DoorsToday, 0x0506);
  EXPECT_EQ(Host.System.TotalCalls, 0x01020304);
  EXPECT_EQ(Str(Host.System.StartDate), "06-14-93");
  EXPECT_EQ(Str(Host.System.SysopName), "Sam Sysop");
  EXPECT_EQ(Host.System.NodeCount, 0xC4);
  EXPECT_EQ(Host.TotalCallers, 3);
}

// The same bytes FF FF must load as 65535 in CallsToday but as -1 in DoorsToday, and four FF bytes
// as -1 in TotalCalls. The bytes are patched into an encoded record so that the test does not
// depend on how SystemFields converts numbers.
TEST_F(HostRecordsTest, SignedAndUnsignedFields) {
  WriteBoard(dir_.path(), board_);
  std::string record = EncodeSystemRecord(SystemFields{});
  record.replace(kCallsTodayAt, 2, "\xFF\xFF");
  record.replace(kDoorsTodayAt, 2, "\xFF\xFF");
  record.replace(kTotalCallsAt, 4, "\xFF\xFF\xFF\xFF");
  // The length is given because the first byte is zero: without it the string would be empty. The
  // low byte comes first, so 00 80 is 0x8000, or 32768.
  record.replace(kMessagesTodayAt, 2, std::string("\x00\x80", 2));
  WriteFileBytes("data/SFSYSTEM.DAT", record);

  EXPECT_EQ(RunRecords(env_), 0);
  EXPECT_EQ(Host.System.CallsToday, 65535);
  EXPECT_EQ(Host.System.DoorsToday, -1);
  EXPECT_EQ(Host.System.TotalCalls, -1);
  EXPECT_EQ(Host.System.MessagesToday, 32768);
}

// A stored length may claim more than the 256-byte record can hold. The length byte at 47 leaves
// offsets 48 to 255 for text, which is 208 bytes, and the one at 92 leaves 93 to 255, which is
// 163. More data follows the first record in both files, so a reader that trusted the length would
// return a longer text.
TEST_F(HostRecordsTest, TextsAreCutAtTheEndOfTheRecord) {
  WriteBoard(dir_.path(), board_);
  NodeFields node = board_.node;
  node.BulletinPath = std::string(255, 'B');  // 208 bytes fit after offset 47
  WriteFileBytes("host/SFNODE.DAT", EncodeNodeRecord(node) + EncodeNodeRecord(node, 'N'));
  std::string system = EncodeSystemRecord(SystemFields{});
  PutLengthPrefixed(system, kSysopNameAt, std::string(200, 'S'));  // 163 bytes fit after 92
  WriteFileBytes("data/SFSYSTEM.DAT", system + std::string(256, 'X'));

  EXPECT_EQ(RunRecords(env_), 0);
  EXPECT_EQ(Str(Host.Node.BulletinPath), std::string(208, 'B'));
  EXPECT_EQ(Str(Host.System.SysopName), std::string(163, 'S'));
  EXPECT_EQ(Str(Host.Node.DataPath), "data/");
}

// The file name is put straight after the prefix and no separator is added: "host" gives
// "hostSFNODE.DAT" in the working directory, and an empty prefix gives the bare name. The last
// case mixes an absolute host prefix, under the fixture's directory, with a relative data prefix
// under the inner one.
TEST_F(HostRecordsTest, PrefixesAreJoinedAsTheyAre) {
  const struct {
    std::string host_prefix, data_prefix;
    std::vector<std::string> opened;
  } cases[] = {
      {"host/",
       "data/",
       {"SFDOORS.DAT", "host/SFNODE.DAT", "data/SFSYSTEM.DAT", "data/SFUSERS.DAT"}},
      {"host", "data", {"SFDOORS.DAT", "hostSFNODE.DAT", "dataSFSYSTEM.DAT", "dataSFUSERS.DAT"}},
      {"", "", {"SFDOORS.DAT", "SFNODE.DAT", "SFSYSTEM.DAT", "SFUSERS.DAT"}},
      {dir_.path() + "/host/",
       "./",
       {"SFDOORS.DAT", dir_.path() + "/host/SFNODE.DAT", "./SFSYSTEM.DAT", "./SFUSERS.DAT"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("host prefix \"" + c.host_prefix + "\", data prefix \"" + c.data_prefix + "\"");
    ScratchDir dir;
    TestEnv env;
    board_.door.HostDataPath = c.host_prefix;
    board_.node.DataPath = c.data_prefix;
    // The name differs from case to case, so a system file picked up from another case's board
    // would be noticed.
    board_.system.SysopName = "Sysop of " + c.host_prefix + c.data_prefix;
    board_.users = 5;
    WriteBoard(dir.path(), board_);
    EXPECT_EQ(RunRecords(env), 0);
    EXPECT_EQ(OpenedPaths(env), c.opened);
    EXPECT_EQ(Str(Host.Node.DataPath), c.data_prefix);
    EXPECT_EQ(Str(Host.System.SysopName), board_.system.SysopName);
    EXPECT_EQ(Host.TotalCallers, 5);
  }
}

// The not-found lines are the driver's; the intake says which file is missing and stops there.
TEST_F(HostRecordsTest, MissingNodeOrSystemFileIsReportedAndStopsTheIntake) {
  const struct {
    const char* remove;  // the file taken away, under the scratch directory
    MissingHostFile missing;
    size_t opens;  // the door file, the node file, and the system file when the node file opened
  } cases[] = {
      {"host/SFNODE.DAT", MissingHostFile::kNodeFile, 2},
      {"data/SFSYSTEM.DAT", MissingHostFile::kSystemFile, 3},
  };
  // Each case builds a full board and then takes one file away, so the files before it still open
  // and the count of opens shows where the intake stopped.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.remove);
    ScratchDir dir;
    TestEnv env;
    WriteBoard(dir.path(), board_);
    std::filesystem::remove(c.remove);
    // Starts as kNone, which neither case expects, so a body that ends early fails the check.
    MissingHostFile missing = MissingHostFile::kNone;
    EXPECT_EQ(RunInProcess(env,
                           [&] {
                             Host = HostData();
                             // Inside the lambda a failed ASSERT leaves just the lambda, not the
                             // test. ReadHostRecords is then not reached and missing keeps its
                             // starting value.
                             ASSERT_TRUE(ReadDoorFile(&Host));
                             missing = ReadHostRecords(&Host);
                             EndRun(kExitSuccess);
                           }),
              0);
    EXPECT_EQ(missing, c.missing);
    EXPECT_EQ(env.console, "");
    EXPECT_EQ(env.opens.size(), c.opens);
  }
}

// A file that opens but holds less than one 256-byte record is a run error, not a missing file.
// The sizes are the two ends of that range: one byte short, and empty.
TEST_F(HostRecordsTest, ShortRecordIsADiskReadError) {
  const struct {
    const char* path;
    size_t size;
    const char* line;
  } cases[] = {
      {"host/SFNODE.DAT", 255, "Runtime error 100 at 0002:0020.\n"},
      {"host/SFNODE.DAT", 0, "Runtime error 100 at 0002:0020.\n"},
      {"data/SFSYSTEM.DAT", 255, "Runtime error 100 at 0003:0020.\n"},
      {"data/SFSYSTEM.DAT", 0, "Runtime error 100 at 0003:0020.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " of " + std::to_string(c.size) + " bytes");
    ScratchDir dir;
    TestEnv env;
    WriteBoard(dir.path(), board_);
    // Cuts down the file that WriteBoard has just written, so the length is the one thing wrong
    // with it.
    WriteFileBytes(c.path, ReadFileBytes(c.path).substr(0, c.size));
    EXPECT_EQ(RunRecords(env), 100);
    EXPECT_EQ(env.console, c.line);
  }
}

// The count comes from the file size, and an incomplete record at the end is dropped: 314 bytes
// alone give 0, and 5,000,000 records plus 314 bytes give 5,000,000. The cases of 32768 and 65536
// would come out as -32768 and 0 if the count passed through a signed 16-bit value.
TEST_F(HostRecordsTest, TotalCallersIsTheWholeNumberOfUserRecords) {
  const struct {
    int64_t records;
    int extra_bytes;
    int32_t expected;
  } cases[] = {
      {0, 0, 0}, {0, 314, 0},       {1, 0, 1},         {2, 0, 2},
      {2, 1, 2}, {32768, 0, 32768}, {65536, 0, 65536}, {5'000'000, 314, 5'000'000},
  };
  WriteBoard(dir_.path(), board_);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.records * kUserRecordSize + c.extra_bytes) + " bytes");
    TestEnv env;
    ASSERT_TRUE(WriteUserFile("data/SFUSERS.DAT", c.records, c.extra_bytes));
    EXPECT_EQ(RunRecords(env), 0);
    EXPECT_EQ(Host.TotalCallers, c.expected);
  }
}

// Unlike the node and system files, this one may be absent: the run still succeeds with a count of
// 0. A users value of -1 makes WriteBoard leave the file out, whereas 0 writes an empty one. The
// last check shows that the file was looked for.
TEST_F(HostRecordsTest, MissingUserFileGivesNoCallersAndNoMessage) {
  board_.users = -1;
  WriteBoard(dir_.path(), board_);
  EXPECT_EQ(RunRecords(env_), 0);
  EXPECT_EQ(Host.TotalCallers, 0);
  EXPECT_EQ(env_.console, "");
  EXPECT_EQ(OpenedPaths(env_).back(), "data/SFUSERS.DAT");
}

// The count must stop at the largest signed 32-bit value. Plain truncation of 2^31 + 3 would give
// -2147483645.
TEST_F(HostRecordsTest, HugeUserFileCountsUpToTheLargestNumber) {
  WriteBoard(dir_.path(), board_);
  // 2^31 + 3 records: about 676 GB, all of it a hole.
  if (!WriteUserFile("data/SFUSERS.DAT", (int64_t{1} << 31) + 3))
    GTEST_SKIP() << "this file system refuses a sparse file of 676 GB";
  EXPECT_EQ(RunRecords(env_), 0);
  EXPECT_EQ(Host.TotalCallers, 2147483647);
}

}  // namespace
}  // namespace karvo
