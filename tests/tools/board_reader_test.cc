// karvo-board --read in process: the values read back as the maker wrote them, and the comment
// lines that say where each file was found or why not.
#include "tools/board_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include "platform/windows/windows_env.h"
#else
#include "platform/posix/posix_env.h"
#endif
#include "tests/support/scratch_dir.h"
#include "tools/board_description.h"
#include "tools/board_files.h"

namespace karvo::board {
namespace {

using testing::ScratchDir;
using testing::WriteFileBytes;

// Values that only come back through the escapes: code page 437 letters, blanks at the ends,
// backslashes, control bytes and, in the records, bytes a door line cannot hold.
Board TrickyBoard(const std::string& host, const std::string& data, const std::string& bulletin) {
  Board board;
  // A hex escape takes every hex digit that follows it: \x94 ends before the r of "rn", but a
  // digit or a letter from a to f there would be read as part of the escape.
  board.door = {" Bj\x94rn \\ \x01", "0", host, "FALSE\n", "", "\xC4\xB3 Gull Rock\x7F "};
  board.node = {255, 0, data, bulletin};
  // The length 4 is needed: without it the string would be built up to the first zero byte, and so
  // be empty, and the bytes after it would never be tested.
  board.system = {65535, 0, 1, 2, -32768, INT32_MIN, std::string("\0\r\x1A\xFF", 4), " Sam ", 255};
  board.users = 7;
  return board;
}

// Every text a board's files are made of: comparing two is comparing the files' bytes.
std::string Bytes(const Board& board) {
  // The users go in as a count alone, so two boards with equally many users compare equal here
  // whatever their user records hold.
  return EncodeDoorFile(board.door) + EncodeNodeRecord(board.node) +
         EncodeSystemRecord(board.system) + std::to_string(board.users);
}

// Reads the board whose door directory is `door`, from there, as `karvo-board --read` does.
BoardReading ReadIn(const std::string& door, const DriveMap& drives) {
  // The working directory belongs to the whole process, so it is kept here and restored below;
  // otherwise later relative paths would start from the board. The checks are EXPECT, since
  // gtest's ASSERT macros cannot be used in a function that returns a value.
  char here[4096];
  EXPECT_NE(getcwd(here, sizeof here), nullptr);
  EXPECT_EQ(chdir(door.c_str()), 0);
#ifdef _WIN32
  WindowsEnv env(false);
#else
  PosixEnv env(0, nullptr, false);
#endif
  // This has to run while the door directory is still the current one: current_path() supplies the
  // directory to read, and relative prefixes such as "host/" start there.
  BoardReading reading = ReadBoard(&env, std::filesystem::current_path().string(), drives);
  EXPECT_EQ(chdir(here), 0);
  return reading;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // getline drops the newline and yields no empty line after a final one, while empty lines in the
  // middle are kept.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
  // The whole line has to match, not a part of it, so a changed word, path or count in a comment
  // line fails the case that expects it.
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A full circle: WriteBoard makes the files, ReadBoard turns them into description text,
// ReadDescription turns that text into a board again, and both boards are compared as encoded
// bytes.
TEST(BoardReaderTest, ValuesReadBackAsTheMakerWroteThem) {
  struct Case {
    const char* what;
    std::string host, data, bulletin;
    bool lower_case;
  };
  // In the first case the prefixes are relative, so "host/" lies under c/doors. In the second they
  // reach drive C in three ways: by C:, by c: and by a root alone, which takes the drive of the
  // board directory. "Data" comes out as data on disk.
  const Case cases[] = {
      {"Linux prefixes", "host/", "data/", "bull/", false},
      {"DOS prefixes, lower-case names", "C:\\SF\\", "c:\\sf\\Data\\", "\\SF\\GEN\\", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    const Board board = TrickyBoard(c.host, c.data, c.bulletin);
    Layout layout;
    layout.drives['C' - 'A'] = dir.Path("c");
    layout.lower_case_names = c.lower_case;
    WriteBoard(dir.Path("c/doors"), board, layout);

    // Kept in a named string because the drive map is given its c_str(), a pointer that is good
    // only while this string lives and is unchanged.
    const std::string drive_c = dir.Path("c");
    DriveMap drives = {};
    drives.drive['C' - 'A'] = drive_c.c_str();
    const BoardReading reading = ReadIn(dir.Path("c/doors"), drives);
    EXPECT_TRUE(reading.complete) << reading.description;
    Description read = BlankDescription();
    std::vector<std::string> errors;
    ReadDescription("read", reading.description, &read, &errors);
    // Compared with an empty list rather than tested for emptiness, so that a failure prints the
    // messages.
    EXPECT_EQ(errors, std::vector<std::string>{});
    EXPECT_EQ(Bytes(read.board), Bytes(board)) << reading.description;
  }
}

// The board of these cases: its door directory c/doors and its files on drive C, the directory
// c, in lower case; the case then takes something away or changes it.
TEST(BoardReaderTest, CommentsSayWhereEachFileIsOrWhyItIsNot) {
  struct Case {
    const char* what;
    std::function<void(const ScratchDir&)> change;
    // Concerns the reading only: the board is written with drive C mapped in every case.
    bool map_drive_c;
    const char* door;  // the directory read, under the scratch directory
    bool complete;
    // {s} stands for the scratch directory itself. The order of the lines is not checked.
    std::vector<std::string> lines;   // comment lines that must be there; {c} is drive C's
    std::vector<std::string> absent;  // the beginnings of lines that must not
  };
  auto none = [](const ScratchDir&) {};
  // The user file's 630 bytes are the 2 users written below at 315 bytes each. The first case is
  // complete although KARVO.DAT and ALL.BBS are not there: KARVO creates those itself, so their
  // absence does not count against the board.
  const Case cases[] = {
      {"every host file found",
       none,
       true,
       "c/doors",
       true,
       {"# drive C: KARVO_DRIVE_C={c}", "# SFDOORS.DAT: found as {c}/doors/sfdoors.dat",
        "# HostDataPath \"C:\\SF\\\" is the directory {c}/sf/",
        "# SFNODE.DAT: found as {c}/sf/sfnode.dat",
        "# DataPath \"C:\\SF\\DATA\\\" is the directory {c}/sf/data/",
        "# SFUSERS.DAT: found as {c}/sf/data/sfusers.dat, 630 bytes: 2 records",
        "# KARVO.DAT: missing (looked for as {c}/sf/data/KARVO.DAT); KARVO creates it on its next "
        "run",
        "# ALL.BBS: not there yet; KARVO creates {c}/sf/gen/ALL.BBS"},
       {}},
      {"drive C without a mapping",
       none,
       false,
       "c/doors",
       false,
       {"# no drive mappings (KARVO_DRIVE_A to KARVO_DRIVE_Z are not set)",
        "# HostDataPath \"C:\\SF\\\" names no directory: drive C has no mapping (KARVO_DRIVE_C is "
        "not set)",
        "# SFNODE.DAT: not looked for, since its prefix names no directory; KARVO stops with \" "
        "SFNODE.DAT not found in C:\\SF\\!!  Halting...\"",
        "# the rest of the board is reached through SFNODE.DAT, so it is left out"},
       {"PrivateAccess", "CallsToday", "Users", "# ALL.BBS"}},
      {"system file missing",
       [](const ScratchDir& d) { std::filesystem::remove(d.Path("c/sf/data/sfsystem.dat")); },
       true,
       "c/doors",
       false,
       {"# SFSYSTEM.DAT: missing (looked for as {c}/sf/data/SFSYSTEM.DAT); KARVO stops with \" "
        "SFSYSTEM.DAT not found in C:\\SF\\DATA\\!!  Halting...\""},
       {"CallsToday", "NodeCount"}},
      {"data directory missing",
       [](const ScratchDir& d) { std::filesystem::remove_all(d.Path("c/sf/data")); },
       true,
       "c/doors",
       false,
       {"# DataPath \"C:\\SF\\DATA\\\" names {c}/sf/DATA/, which does not exist: {c}/sf/ holds no "
        "DATA in any case",
        "# SFUSERS.DAT: missing (looked for as {c}/sf/DATA/SFUSERS.DAT); KARVO counts no callers "
        "then",
        "Users           = none"},
       {}},
      {"door file missing",
       [](const ScratchDir& d) { std::filesystem::remove(d.Path("c/doors/sfdoors.dat")); },
       true,
       "c/doors",
       false,
       {"# SFDOORS.DAT: missing in {c}/doors (KARVO must be run in the directory that holds it)"},
       {"CallerName"}},
      {"a root without a drive, read outside every drive",
       [](const ScratchDir& d) {
         // This directory lies beside c, not under it, so a prefix with a root but no drive has no
         // drive to take from the current directory.
         std::filesystem::create_directories(d.Path("outside"));
         DoorFields door;
         // The blanks show both sides of the trimming: the value line keeps them as \x20, while
         // the comment on the prefix names it without them.
         door.HostDataPath = " \\SF\\ ";  // KARVO trims the door line
         WriteFileBytes(d.Path("outside/SFDOORS.DAT"), EncodeDoorFile(door));
       },
       true,
       "outside",
       false,
       {"HostDataPath    = \\x20\\\\SF\\\\\\x20",
        "# HostDataPath \"\\SF\\\" names no directory: it has a root but no drive, and the current "
        "directory {s}/outside lies under no drive mapping"},
       {}},
      {"a prefix without a separator at its end",
       [](const ScratchDir& d) {
         // Written under the lower-case name the maker used, so that it replaces the record
         // instead of adding a second file. The data files stay in c/sf/data, where the joined
         // name DATASFSYSTEM.DAT does not lead.
         WriteFileBytes(d.Path("c/sf/sfnode.dat"), EncodeNodeRecord({0, 1, "C:\\SF\\DATA", ""}));
       },
       true,
       "c/doors",
       false,
       {"# it does not end in \\, so the file names are joined to its last part: "
        "C:\\SF\\DATASFSYSTEM.DAT",
        "# SFSYSTEM.DAT: missing (looked for as {c}/sf/DATASFSYSTEM.DAT); KARVO stops with \" "
        "SFSYSTEM.DAT not found in C:\\SF\\DATA!!  Halting...\"",
        "# BulletinPath \"\" is the directory {c}/doors/"},
       {}},
      {"a Linux-form prefix whose directory is there only in another case",
       [](const ScratchDir& d) {
         // The maker's directory is c/sf/data. In the DOS form DATA would find it, but a
         // Linux-form prefix is taken with its directories as spelled, so the system file counts
         // as missing.
         WriteFileBytes(d.Path("c/sf/sfnode.dat"),
                        EncodeNodeRecord({0, 1, "../sf/DATA/", "../sf/gen/"}));
       },
       true,
       "c/doors",
       false,
       {"# SFSYSTEM.DAT: missing (looked for as {c}/doors/../sf/DATA/SFSYSTEM.DAT); KARVO stops "
        "with \" SFSYSTEM.DAT not found in ../sf/DATA/!!  Halting...\""},
       {"CallsToday"}},
      {"KARVO.DAT and a bulletin in another case, the user file not whole records",
       [](const ScratchDir& d) {
         WriteFileBytes(d.Path("c/sf/data/Karvo.Dat"), "Ted Lantern\r\nPort Ellis, NS\r\n2\r\n");
         // An empty file is enough, since the line expected for ALL.BBS tells only where it was
         // found.
         WriteFileBytes(d.Path("c/sf/gen/all.bbs"), "");
         // Grows the file from 630 to 955 bytes. The added bytes are zeros, yet the count goes by
         // size alone: 955 / 315 gives 3 records with 10 bytes left over.
         std::filesystem::resize_file(d.Path("c/sf/data/sfusers.dat"), 3 * 315 + 10);
       },
       true,
       "c/doors",
       true,
       {"# KARVO.DAT: found as {c}/sf/data/Karvo.Dat",
        "#   line 1, the last caller: \"Ted Lantern\"",
        "#   line 2, called from: \"Port Ellis, NS\"", "#   line 3, on node: \"2\"",
        "# ALL.BBS: found as {c}/sf/gen/all.bbs",
        "# SFUSERS.DAT: found as {c}/sf/data/sfusers.dat, 955 bytes: 3 records and 10 bytes more, "
        "not counted",
        "Users           = 3"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    const std::string drive_c = dir.Path("c");
    Layout layout;
    layout.drives['C' - 'A'] = drive_c;
    layout.lower_case_names = true;
    Board board;
    board.door.HostDataPath = "C:\\SF\\";
    board.node.DataPath = "C:\\SF\\DATA\\";
    board.node.BulletinPath = "C:\\SF\\GEN\\";
    board.users = 2;
    WriteBoard(dir.Path("c/doors"), board, layout);
    // Runs after the whole board is written and before it is read, so each change starts from the
    // same complete board, in a scratch directory of its own.
    c.change(dir);

    DriveMap drives = {};
    if (c.map_drive_c) drives.drive['C' - 'A'] = drive_c.c_str();
    const BoardReading reading = ReadIn(dir.Path(c.door), drives);
    EXPECT_EQ(reading.complete, c.complete);
    const std::vector<std::string> lines = Lines(reading.description);
    // Taken by value, because the placeholders are replaced in the line itself.
    for (std::string line : c.lines) {
      // Both placeholders are three characters long, which is the 3 given to replace. The search
      // starts from the front each time, so a value that contained its own placeholder would never
      // let the loop end.
      for (const auto& [name, value] : {std::pair{"{c}", drive_c}, std::pair{"{s}", dir.path()}})
        for (size_t at; (at = line.find(name)) != std::string::npos;) line.replace(at, 3, value);
      EXPECT_TRUE(HasLine(lines, line)) << line << "\nin:\n" << reading.description;
    }
    // Only beginnings are compared: a field such as CallsToday must have no value line, but a
    // comment line, which begins with #, may still mention it.
    for (const std::string& start : c.absent)
      for (const std::string& line : lines) EXPECT_FALSE(line.starts_with(start)) << line;
  }
}

}  // namespace
}  // namespace karvo::board
