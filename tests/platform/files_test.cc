// Text and record files through the run-time services, on real files in a scratch directory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/runtime.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_env.h"

namespace karvo {
namespace {

using testing::FileExists;
using testing::ListDir;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

class FilesTest : public ::testing::Test {
 protected:
  int Run(const std::function<void()>& program) { return RunInProcess(env, program); }

  // The first `count` lines of a file holding `bytes`.
  std::vector<std::string> ReadLines(const std::string& bytes, int count) {
    WriteFileBytes("T.TXT", bytes);
    std::vector<std::string> lines;
    int code = Run([&] {
      File file;
      ASSERT_EQ(OpenTextRead("", "T.TXT", kSiteDoorFile, &file), 0);
      for (int i = 0; i < count; ++i) lines.emplace_back(ReadTextLine(file).View());
      CloseFile(file);
    });
    EXPECT_EQ(code, -1) << env.console;
    return lines;
  }

  int FileMode(const std::string& name) {
    struct stat st;
    EXPECT_EQ(stat(name.c_str(), &st), 0);
    return static_cast<int>(st.st_mode & 0777);
  }

  testing::ScratchDir dir;
  TestEnv env;
};

// --- Reading lines -----------------------------------------------------------------------------

TEST_F(FilesTest, ReadTextLineEndsLinesAtCrAndStopsAtCtrlZOrEnd) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  const std::string x300(300, 'x');
  const std::vector<Case> cases = {
      {"AB\rCD\r\nEF", {"AB", "CD", "EF", "", ""}},
      {"A\r\n\r\nB\r\n", {"A", "", "B", "", ""}},
      {"\r\r\n\r", {"", "", "", ""}},
      {"LF\nONLY\n", {"LF\nONLY\n", ""}},  // a lone LF is an ordinary byte
      {"A\n\rB", {"A\n", "B", ""}},        // LF before CR is kept, not passed
      {"AB\x1A"
       "CD\rEF\r",
       {"AB", "", ""}},  // nothing is read past Ctrl-Z
      {"A\r\x1A\rB\r", {"A", "", ""}},
      {x300 + "\r\nNEXT\r\n", {x300.substr(0, 255), "NEXT", ""}},
      {"", {"", ""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadLines(c.bytes, static_cast<int>(c.lines.size())), c.lines)
        << ::testing::PrintToString(c.bytes);
  }
}

// A CR at the last byte of a read block and its LF at the first of the next, whatever the block
// size; the long line before them is also skipped across blocks.
TEST_F(FilesTest, ReadTextLinePassesLfAfterCrAcrossBlockBoundaries) {
  for (size_t boundary = 4096; boundary <= 256 * 1024; boundary *= 2) {
    std::string bytes(boundary - 1, 'a');
    bytes += "\r\nNEXT\r\n";
    EXPECT_EQ(ReadLines(bytes, 3), (std::vector<std::string>{std::string(255, 'a'), "NEXT", ""}))
        << "boundary " << boundary;
  }
}

// A line that runs on past the longest a board's file can need ends the file there: what follows
// is never read, so that a file without line ends cannot hold the run up.
TEST_F(FilesTest, ALineLongerThanAnyRealOneEndsTheFile) {
  for (size_t length : {kLongestLine / 2, 2 * kLongestLine}) {
    std::string bytes(length, 'a');
    bytes += "\r\nNEXT\r\n";
    EXPECT_EQ(
        ReadLines(bytes, 3),
        (std::vector<std::string>{std::string(255, 'a'), length < kLongestLine ? "NEXT" : "", ""}))
        << "length " << length;
  }
}

// --- Writing -----------------------------------------------------------------------------------

TEST_F(FilesTest, OutputReachesTheFileIn128ByteBlocksAndAtClose) {
  WriteFileBytes("LOG.TXT", "old\r\n");
  const ShortText hundred(std::string(100, 'h'));
  int code = Run([&] {
    File file;
    ASSERT_EQ(OpenTextAppend("", "LOG.TXT", kSiteDoorFile, &file), 0);
    WriteText(file, hundred);
    EXPECT_TRUE(env.writes.empty());
    WriteTextLine(file, hundred);  // 202 bytes: one block out
    WriteTextLine(file, hundred);  // 304 bytes: two blocks out
    EXPECT_EQ(env.writes.size(), 2u);
    CloseFile(file);
  });
  ASSERT_EQ(code, -1) << env.console;
  std::string h(100, 'h');
  std::string expected = h + h + "\r\n" + h + "\r\n";
  ASSERT_EQ(env.writes.size(), 3u);
  EXPECT_EQ(env.writes[0].size(), 128u);
  EXPECT_EQ(env.writes[1].size(), 128u);
  EXPECT_EQ(env.writes[2].size(), expected.size() - 256);
  EXPECT_EQ(env.writes[0] + env.writes[1] + env.writes[2], expected);
  EXPECT_EQ(ReadFileBytes("LOG.TXT"), "old\r\n" + expected);
}

// A replacement is never put in place before it is whole, so its text goes out in one write at
// the close, or in blocks of 16 KiB when it is longer.
TEST_F(FilesTest, ReplacementTextIsWrittenWholeAtTheClose) {
  const ShortText line(std::string(200, 'r'));
  int code = Run([&] {
    File small, large;
    ASSERT_EQ(CreateText("", "ALL.BBS", kSitePlainBulletin, &small), 0);
    ASSERT_EQ(CreateText("", "ALL.CLR", kSiteColourBulletin, &large), 0);
    for (int i = 0; i < 10; ++i) WriteTextLine(small, line);
    EXPECT_TRUE(env.writes.empty());
    CloseFile(small);
    EXPECT_EQ(env.writes.size(), 1u);
    for (int i = 0; i < 100; ++i) WriteTextLine(large, line);  // 20,200 bytes
    CloseFile(large);
    const File both[] = {small, large};
    CommitFiles(both, 2);
  });
  ASSERT_EQ(code, -1) << env.console;
  ASSERT_EQ(env.writes.size(), 3u);
  EXPECT_EQ(env.writes[0].size(), 2020u);
  EXPECT_EQ(env.writes[1].size(), 16384u);
  EXPECT_EQ(env.writes[2].size(), 20200u - 16384u);
  EXPECT_EQ(ReadFileBytes("ALL.CLR").size(), 20200u);
}

// --- Replacement -------------------------------------------------------------------------------

TEST_F(FilesTest, ReplacementKeepsOldContentUntilCommitAndTheModeAfter) {
  WriteFileBytes("ALL.BBS", "old");
  chmod("ALL.BBS", 0604);
  int code = Run([&] {
    File file;
    ASSERT_EQ(CreateText("", "ALL.BBS", kSitePlainBulletin, &file), 0);
    WriteTextLine(file, "new");
    CloseFile(file);
    EXPECT_EQ(ReadFileBytes("ALL.BBS"), "old");
    CommitFiles(&file, 1);
  });
  ASSERT_EQ(code, -1) << env.console;
  EXPECT_EQ(ReadFileBytes("ALL.BBS"), "new\r\n");
  EXPECT_EQ(FileMode("ALL.BBS"), 0604);
  EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"ALL.BBS"});
}

// A new file gets the access its directory gives, whatever the umask: a board's directory 2775
// gives its group's nodes files they can replace, and a web server of the board's group
// ALL.BBS to read; a private directory keeps its files private.
TEST_F(FilesTest, NewFileGetsTheAccessOfItsDirectory) {
  const struct {
    mode_t directory;
    int file;
  } cases[] = {{02775, 0664}, {0755, 0644}, {0700, 0600}, {0750, 0640}};
  for (mode_t mask : {mode_t{022}, mode_t{077}}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message()
                   << "umask 0" << std::oct << mask << ", directory 0" << c.directory);
      const std::string sub = dir.Path("d");
      ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
      ASSERT_EQ(chmod(sub.c_str(), c.directory), 0);
      mode_t old_mask = umask(mask);
      TestEnv masked;  // reads the umask when made
      umask(old_mask);
      int code = RunInProcess(masked, [&] {
        File file;
        ASSERT_EQ(CreateText(ShortText(sub + "/"), "KARVO.DAT", kSiteLastCallerFile, &file), 0);
        CloseFile(file);
        CommitFiles(&file, 1);
      });
      ASSERT_EQ(code, -1) << masked.console;
      EXPECT_EQ(ReadFileBytes(sub + "/KARVO.DAT"), "");
      EXPECT_EQ(FileMode(sub + "/KARVO.DAT"), c.file);
      std::remove((sub + "/KARVO.DAT").c_str());
      ASSERT_EQ(rmdir(sub.c_str()), 0);
    }
  }
}

// Creates ALL.BBS and ALL.CLR replacements, writes "new" to both and commits them together.
void CommitTwo() {
  File files[2];
  ASSERT_EQ(CreateText("", "ALL.BBS", kSitePlainBulletin, &files[0]), 0);
  ASSERT_EQ(CreateText("", "ALL.CLR", kSiteColourBulletin, &files[1]), 0);
  for (File file : files) {
    WriteText(file, "new");
    CloseFile(file);
  }
  CommitFiles(files, 2);
}

TEST_F(FilesTest, TwoFileCommitIsAllOrNone) {
  struct Case {
    const char* what;
    bool first_existed;
    FileOp op;
    int nth;
    int number;  // 0: nothing fails
    int code;
    std::string console;
    bool replaced;
  };
  const std::vector<Case> cases = {
      {"second rename fails", true, FileOp::kRename, 2, 5, 5, "Runtime error 005 at 0007:0070.\n",
       false},
      {"second rename fails, first new", false, FileOp::kRename, 2, 5, 5,
       "Runtime error 005 at 0007:0070.\n", false},
      {"backup link fails", true, FileOp::kLink, 1, 101, 101, "Runtime error 101 at 0006:0080.\n",
       false},
      // No hard links on this file system: the files are replaced without a backup.
      {"no hard links", true, FileOp::kLink, 1, 5, -1, "", true},
      {"nothing fails", true, FileOp::kOpen, 0, 0, -1, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ScratchDir scratch;
    TestEnv run;
    if (c.first_existed) WriteFileBytes("ALL.BBS", "old bbs");
    WriteFileBytes("ALL.CLR", "old clr");
    if (c.number != 0) run.FailNth(c.op, c.nth, c.number);
    EXPECT_EQ(RunInProcess(run, CommitTwo), c.code);
    EXPECT_EQ(run.console, c.console);
    if (c.replaced) {
      EXPECT_EQ(ReadFileBytes("ALL.BBS"), "new");
      EXPECT_EQ(ReadFileBytes("ALL.CLR"), "new");
    } else {
      if (c.first_existed)
        EXPECT_EQ(ReadFileBytes("ALL.BBS"), "old bbs");
      else
        EXPECT_FALSE(FileExists("ALL.BBS"));
      EXPECT_EQ(ReadFileBytes("ALL.CLR"), "old clr");
    }
    std::vector<std::string> expected_names = {"ALL.CLR"};
    if (c.first_existed || c.replaced) expected_names.insert(expected_names.begin(), "ALL.BBS");
    EXPECT_EQ(ListDir(scratch.path()), expected_names);
  }
}

// A file another process holds open, on a share that replaces no open file, is waited for: the
// rename is tried every 25 ms until it succeeds, and given up as "denied" after 10 s, with the
// commit undone. Each rename of the commit may be the held one: putting ALL.BBS in place (1), or
// ALL.CLR (2).
TEST_F(FilesTest, ReplacementWaitsABoundedTimeForAFileHeldOpen) {
  const struct {
    const char* what;
    int nth;
    int times;  // how many tries find the file held
    int code;
    std::string console;
    int64_t waited_ms;
  } cases[] = {
      {"ALL.BBS held for three tries", 1, 3, -1, "", 75},
      {"ALL.CLR held for one try", 2, 1, -1, "", 25},
      {"ALL.CLR held until the last try", 2, 400, -1, "", 10000},
      {"ALL.CLR held past the wait", 2, 401, 5, "Runtime error 005 at 0007:0070.\n", 10000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ScratchDir scratch;
    TestEnv run;
    WriteFileBytes("ALL.BBS", "old bbs");
    WriteFileBytes("ALL.CLR", "old clr");
    run.FailNthTimes(FileOp::kRename, c.nth, c.times, kFileHeld);
    EXPECT_EQ(RunInProcess(run, CommitTwo), c.code);
    EXPECT_EQ(run.console, c.console);
    EXPECT_EQ(run.clock_ms, c.waited_ms);
    const bool replaced = c.code == -1;
    EXPECT_EQ(ReadFileBytes("ALL.BBS"), replaced ? "new" : "old bbs");
    EXPECT_EQ(ReadFileBytes("ALL.CLR"), replaced ? "new" : "old clr");
    EXPECT_EQ(ListDir(scratch.path()), (std::vector<std::string>{"ALL.BBS", "ALL.CLR"}));
  }
}

// Undoing a commit waits far longer for a file held open than a step of the commit does: a reader
// that opened the new ALL.BBS while ALL.CLR was waited for would otherwise leave the board with
// the new ALL.BBS beside the old ALL.CLR. Only a hold past that wait leaves it so, with the old
// ALL.BBS kept under its backup name.
TEST_F(FilesTest, UndoingACommitWaitsForTheNewFileToBeLetGo) {
  const struct {
    const char* what;
    int rollback_tries;  // how many tries of putting the old ALL.BBS back find it held
    int64_t waited_ms;
    bool undone;
  } cases[] = {
      {"held for a minute", 2400, 10000 + 60000, true},
      {"held past the wait", 4801, 10000 + 120000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ScratchDir scratch;
    TestEnv run;
    WriteFileBytes("ALL.BBS", "old bbs");
    WriteFileBytes("ALL.CLR", "old clr");
    // The second rename (ALL.CLR) is held past its wait, and so is the third (ALL.BBS put back).
    run.FailNthTimes(FileOp::kRename, 2, 401 + c.rollback_tries, kFileHeld);
    EXPECT_EQ(RunInProcess(run, CommitTwo), 5);
    EXPECT_EQ(run.console, "Runtime error 005 at 0007:0070.\n");
    EXPECT_EQ(run.clock_ms, c.waited_ms);
    EXPECT_EQ(ReadFileBytes("ALL.CLR"), "old clr");
    EXPECT_EQ(ReadFileBytes("ALL.BBS"), c.undone ? "old bbs" : "new");
    const std::vector<std::string> names = ListDir(scratch.path());
    EXPECT_EQ(names.size(), c.undone ? 2u : 3u);
    if (!c.undone) {
      EXPECT_TRUE(names[1].starts_with("ALL.BBS.karvo-old-")) << names[1];
    }
  }
}

// Every checked failure while writing a replacement leaves the old file and no temporary one.
TEST_F(FilesTest, FailedReplacementLeavesOldFileAndNoTemporary) {
  struct Case {
    FileOp op;
    int number;
    std::string console;
  };
  const std::vector<Case> cases = {
      {FileOp::kWrite, 101, "Runtime error 101 at 0005:0030.\n"},
      {FileOp::kSync, 101, "Runtime error 101 at 0005:0060.\n"},
      {FileOp::kClose, 101, "Runtime error 101 at 0005:0040.\n"},
      {FileOp::kRename, 5, "Runtime error 005 at 0005:0070.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(FileOpName(c.op));
    testing::ScratchDir scratch;
    WriteFileBytes("KARVO.DAT", "old");
    TestEnv run;
    run.FailNth(c.op, 1, c.number);
    int code = RunInProcess(run, [] {
      File file;
      ASSERT_EQ(CreateText("", "KARVO.DAT", kSiteLastCallerFile, &file), 0);
      WriteTextLine(file, ShortText(std::string(200, 'n')));
      CloseFile(file);
      CommitFiles(&file, 1);
    });
    EXPECT_EQ(code, c.number);
    EXPECT_EQ(run.console, c.console);
    EXPECT_EQ(ReadFileBytes("KARVO.DAT"), "old");
    EXPECT_EQ(ListDir(scratch.path()), std::vector<std::string>{"KARVO.DAT"});
  }
}

TEST_F(FilesTest, EndRunBeforeCommitRemovesTemporaries) {
  WriteFileBytes("ALL.BBS", "old");
  int code = Run([] {
    File closed, open;
    ASSERT_EQ(CreateText("", "ALL.BBS", kSitePlainBulletin, &closed), 0);
    ASSERT_EQ(CreateText("", "ALL.CLR", kSiteColourBulletin, &open), 0);
    WriteText(closed, "new");
    CloseFile(closed);
    WriteText(open, "dropped");
    EndRun(kExitSuccess);
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadFileBytes("ALL.BBS"), "old");
  EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"ALL.BBS"});
  // The open file's buffer was dropped, never written.
  EXPECT_EQ(env.writes, std::vector<std::string>{"new"});
}

// --- Opening -----------------------------------------------------------------------------------

TEST_F(FilesTest, OpenAndCreateGiveTheFailureNumber) {
  mkdir("DIR.DAT", 0755);
  WriteFileBytes("PLAIN", "x");
  const ShortText long_prefix(std::string(249, 'p'));  // 249 + 7 bytes of name: 256
  struct Case {
    const char* what;
    std::function<int(File*)> open;
    int number;
  };
  const std::vector<Case> cases = {
      {"read a directory", [](File* f) { return OpenTextRead("", "DIR.DAT", kSiteDoorFile, f); },
       5},
      {"records of a directory",
       [](File* f) { return OpenRecordFile("", "DIR.DAT", 256, kSiteNodeFile, f); }, 5},
      {"append a directory",
       [](File* f) { return OpenTextAppend("", "DIR.DAT", kSiteDoorFile, f); }, 5},
      {"create over a directory",
       [](File* f) { return CreateText("", "DIR.DAT", kSitePlainBulletin, f); }, 5},
      {"missing file", [](File* f) { return OpenTextRead("", "NONE.DAT", kSiteDoorFile, f); }, 2},
      {"missing directory",
       [](File* f) { return CreateText("NODIR/", "ALL.BBS", kSitePlainBulletin, f); }, 3},
      {"a file as directory", [](File* f) { return OpenTextRead("PLAIN/", "X", kSiteDoorFile, f); },
       3},
      {"append a missing file",
       [](File* f) { return OpenTextAppend("", "NONE.DAT", kSiteDoorFile, f); }, 2},
      {"name over 255 bytes",
       [&](File* f) { return OpenTextRead(long_prefix, "ALL.BBS", kSiteDoorFile, f); }, 3},
      {"created name over 255 bytes",
       [&](File* f) { return CreateText(long_prefix, "ALL.BBS", kSitePlainBulletin, f); }, 3},
  };
  for (const Case& c : cases) {
    TestEnv run;
    int number = -1;
    EXPECT_EQ(RunInProcess(run,
                           [&] {
                             File file;
                             number = c.open(&file);
                           }),
              -1);
    EXPECT_EQ(number, c.number) << c.what;
    if (std::string(c.what).find("255") != std::string::npos) {
      EXPECT_TRUE(run.opens.empty()) << c.what << ": a name too long is never asked for";
    }
  }
  EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"DIR.DAT", "PLAIN"}));
}

TEST_F(FilesTest, NameOf255BytesIsOpened) {
  std::string prefix = dir.path() + "/";
  std::string name(255 - prefix.size(), 'n');
  WriteFileBytes(name, "line\r\n");
  std::string line;
  EXPECT_EQ(Run([&] {
              File file;
              ASSERT_EQ(OpenTextRead(ShortText(prefix), name.c_str(), kSiteDoorFile, &file), 0);
              line = std::string(ReadTextLine(file).View());
              CloseFile(file);
            }),
            -1);
  EXPECT_EQ(line, "line");
}

TEST_F(FilesTest, HostFilesAreOpenedReadOnly) {
  WriteFileBytes("SFNODE.DAT", std::string(256, 'n'));
  int code = Run([] {
    File file;
    ASSERT_EQ(OpenRecordFile("", "SFNODE.DAT", 256, kSiteNodeFile, &file), 0);
    CloseFile(file);
  });
  EXPECT_EQ(code, -1);
  ASSERT_EQ(env.opens.size(), 1u);
  EXPECT_FALSE(env.opens[0].for_writing);
}

// --- Records -----------------------------------------------------------------------------------

TEST_F(FilesTest, ShortRecordFailsWith100) {
  std::string bytes(300, 'r');
  bytes[256] = 's';
  WriteFileBytes("SFNODE.DAT", bytes);
  unsigned char record[256];
  int code = Run([&] {
    File file;
    ASSERT_EQ(OpenRecordFile("", "SFNODE.DAT", 256, kSiteNodeFile, &file), 0);
    ReadRecord(file, record);
    EXPECT_EQ(record[255], 'r');
    ReadRecord(file, record);
  });
  EXPECT_EQ(code, 100);
  EXPECT_EQ(env.console, "Runtime error 100 at 0002:0020.\n");
}

TEST_F(FilesTest, RecordCountComesFromTheSizeAlone) {
  struct Case {
    int64_t size;
    int record_size;
    int32_t count;
  };
  const int64_t gib = int64_t{1} << 30;
  const std::vector<Case> cases = {
      {0, 315, 0},
      {314, 315, 0},
      {630, 315, 2},
      {631, 315, 2},
      {5 * gib + 100, 315, static_cast<int32_t>((5 * gib + 100) / 315)},
      {4 * gib, 1, 2147483647},
  };
  for (const Case& c : cases) {
    int fd = open("SFUSERS.DAT", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, c.size), 0);  // sparse: costs no disk
    close(fd);
    TestEnv run;
    int32_t count = -1;
    EXPECT_EQ(RunInProcess(run,
                           [&] {
                             File file;
                             ASSERT_EQ(OpenRecordFile("", "SFUSERS.DAT", c.record_size,
                                                      kSiteUserFile, &file),
                                       0);
                             count = RecordCount(file);
                             CloseFile(file);
                           }),
              -1);
    EXPECT_EQ(count, c.count) << c.size;
    EXPECT_EQ(std::count(run.operations.begin(), run.operations.end(), FileOp::kRead), 0);
  }
}

TEST_F(FilesTest, CheckedFailuresNameSiteAndOperation) {
  WriteFileBytes("SFUSERS.DAT", std::string(630, 'u'));
  struct Case {
    FileOp op;
    int number;
    std::string console;
  };
  const std::vector<Case> cases = {
      {FileOp::kSize, 100, "Runtime error 100 at 0004:0050.\n"},
      {FileOp::kRead, 103, "Runtime error 103 at 0004:0020.\n"},
      {FileOp::kClose, 101, "Runtime error 101 at 0004:0040.\n"},
  };
  for (const Case& c : cases) {
    TestEnv run;
    run.FailNth(c.op, 1, c.number);
    EXPECT_EQ(RunInProcess(run,
                           [] {
                             File file;
                             unsigned char record[315];
                             ASSERT_EQ(OpenRecordFile("", "SFUSERS.DAT", 315, kSiteUserFile, &file),
                                       0);
                             RecordCount(file);
                             ReadRecord(file, record);
                             CloseFile(file);
                             EndRun(kExitSuccess);
                           }),
              c.number);
    EXPECT_EQ(run.console, c.console) << FileOpName(c.op);
  }
}

// A file the caller never opened, or one that is no replacement at the commit, is a fault of the
// caller: failure 103 at a site of its own, not at the console's or another file's.
TEST_F(FilesTest, AFileNotOpenIsReportedAtASiteOfItsOwn) {
  const struct {
    const char* what;
    void (*use)();
    const char* console;
  } cases[] = {
      {"a line read", [] { ReadTextLine(File{}); }, "Runtime error 103 at 0009:0020.\n"},
      {"a close", [] { CloseFile(File{}); }, "Runtime error 103 at 0009:0040.\n"},
      {"a commit",
       [] {
         const File none[] = {File{}};
         CommitFiles(none, 1);
       },
       "Runtime error 103 at 0009:0070.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestEnv run;
    EXPECT_EQ(RunInProcess(run, c.use), kFileNotOpen);
    EXPECT_EQ(run.console, c.console);
  }
}

}  // namespace
}  // namespace karvo
