// Whole runs of the real karvo executable: a child process on the real POSIX layer, in a board
// laid out in a temporary directory.
#include <gtest/gtest.h>
#include <iconv.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/support/console_texts.h"
#include "tools/board_files.h"

namespace karvo {
namespace {

// UTF-8 text as code page 437 bytes, through the C library's converter rather than the
// program's own table.
std::string Cp437(const std::string& utf8) {
  iconv_t converter = iconv_open("CP437", "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    ADD_FAILURE() << "no UTF-8 to CP437 converter";
    return "";
  }
  std::string in = utf8, out(utf8.size(), '\0');
  char* from = in.data();
  char* to = out.data();
  size_t from_left = in.size(), to_left = out.size();
  if (iconv(converter, &from, &from_left, &to, &to_left) == static_cast<size_t>(-1))
    ADD_FAILURE() << "cannot convert to CP437: " << utf8;
  iconv_close(converter);
  out.resize(out.size() - to_left);
  return out;
}

std::string Sp(int count) {
  return std::string(static_cast<size_t>(count), ' ');
}

std::string Dots(int count) {
  std::string dots;
  for (int i = 0; i < count; ++i) dots += "·";
  return dots;
}

// The sample board of these tests: one node, public, the sysop available; started 06-14-03;
// 40,000 users (more than a signed 16-bit count holds). Host files under node/ and data/,
// bulletins in gen/, all relative to the door directory.
board::Board SampleBoard() {
  board::Board b;
  b.door = {"Mara Quill", "14400", "node/", "TRUE", "1", "Gull Rock\x1b[5m, ZZ"};
  b.node = {0, 1, "data/", "gen/"};
  b.system = {12, 3, 2, 7, 5, 48213, "06-14-03", "Sam Sysop", 1};
  b.users = 40000;
  return b;
}

// --- The expected bulletins -------------------------------------------------------------------

const std::vector<std::string> kBannerPlain = {
    "           ██▀▀▀▀▀▀▀▀▀▀┬▀┬▀▀▀▀▀▀▀▀▀┬▀▀┬▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀██",
    "           ██          │ │ ┌─┐ ┌─┐ │  │ ┌─┐                     ██",
    "           ██    ▐█████│█│█│█│█│█│█│██│█│█│█████████████████████████████████▌",
    "           ██          ├┬┘ │ │ ├┬┘ └┐┌┘ │ │                     ██",
    "  ▐████████████████████││██│█│█││███││██│█│███████████▌         ██",
    "           ██          ││  ┴ ┴ │└─  └┘  └─┘                      ▐",
    "           █▌          │└─                                       .",
    "           ▌",
};

const std::vector<std::string> kBannerColour = {
    "\x1b[11C\x1b[1;32m█\x1b[42m▀▀▀▀▀▀▀▀▀▀▀\x1b[0;35;42m┬\x1b[1;32m▀\x1b[0;35;42m┬\x1b[1;"
    "32m▀▀▀▀▀▀▀▀▀"
    "\x1b[0;35;42m┬\x1b[1;32m▀▀\x1b[0;35;42m┬\x1b[1;32m▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀\x1b[40m█",
    "\x1b[11C█\x1b[0;32m█\x1b[10C\x1b[35m│ │ ┌─┐ ┌─┐ │  │ ┌─┐\x1b[21C\x1b[32m█\x1b[1m█",
    "\x1b[11C█\x1b[0;32m█    "
    "\x1b[1;33m▐\x1b[37;47m▀▀▀▀▀\x1b[35m│\x1b[37m▀\x1b[35m│\x1b[37m▀\x1b[35m│"
    "\x1b[37m▀\x1b[35m│\x1b[37m▀\x1b[35m│\x1b[37m▀\x1b[35m│\x1b[37m▀\x1b[35m│\x1b[37m▀▀\x1b[35m│"
    "\x1b[37m▀\x1b[35m│\x1b[37m▀\x1b[35m│\x1b[37m▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀\x1b[30;40m▌",
    "\x1b[11C\x1b[32m█\x1b[0;32m█\x1b[10C\x1b[1;35m├┬┘ │ │ ├┬┘ └┐┌┘ │ │\x1b[21C\x1b[0;32m█\x1b[1m█",
    "  \x1b[33m▐\x1b[34;44m▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀\x1b[35m││\x1b[34m▀▀\x1b[35m│\x1b[34m▀\x1b[35m│"
    "\x1b[34m▀\x1b[35m││\x1b[34m▀▀▀\x1b[35m││\x1b[34m▀▀\x1b[35m│\x1b[34m▀\x1b[35m│"
    "\x1b[34m▀▀▀▀▀▀▀▀▀▀▀\x1b[30;40m▌\x1b[9C\x1b[0;32m█\x1b[1m█",
    "\x1b[11C█\x1b[0;32m█\x1b[10C\x1b[1;31m││  ┴ ┴ │└─  └┘  └─┘\x1b[22C\x1b[32;42m▐\x1b[40m",
    "\x1b[11C█\x1b[0;32m▌\x1b[10C\x1b[1;31m│└─\x1b[39C\x1b[0;32m.",
    "\x1b[11C\x1b[1;42m▌\x1b[40m",
};

const char* const kMonths[] = {"January",   "February", "March",    "April",
                               "May",       "June",     "July",     "August",
                               "September", "October",  "November", "December"};

struct TitleLines {
  std::string plain, colour;
};

// The title line for the board "Night Harbor ][" at the local time `when`.
TitleLines Title(std::time_t when) {
  std::tm t{};
  localtime_r(&when, &t);
  const std::string date = std::string(kMonths[t.tm_mon]) + " " + std::to_string(t.tm_mday) + ", " +
                           std::to_string(t.tm_year + 1900);
  const int hour = t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12;
  const std::string minute = (t.tm_min < 10 ? "0" : "") + std::to_string(t.tm_min);
  const std::string clock =
      std::to_string(hour) + ":" + minute + (t.tm_hour < 12 ? " A.M." : " P.M.");
  const std::string text = " Night Harbor ]['s Stats for " + date + " at " + clock;
  const int fill = 78 - static_cast<int>(text.size());
  const int left = fill / 2, right = fill - left;
  return {Dots(left) + text + Dots(right),
          "\x1b[1;34m" + Dots(left) + "\x1b[0m Night Harbor ]['s \x1b[1;36mStats for \x1b[0;36m" +
              date + "\x1b[1;36m at " + clock + "\x1b[1;34m" + Dots(right)};
}

// A whole bulletin file: the control line, the banner, `body`, the rule and the credit line,
// CR LF after every line but the last.
std::string BulletinFile(const std::vector<std::string>& banner,
                         const std::vector<std::string>& body, const std::string& rule,
                         const std::string& credit) {
  std::string utf8 = "\x02\x03\x0C\r\n";
  for (const std::string& line : banner) utf8 += line + "\r\n";
  for (const std::string& line : body) utf8 += line + "\r\n";
  return Cp437(utf8 + rule + "\r\n" + credit);
}

// ALL.BBS of the sample board's first run, made at `when`.
std::string ExpectedPlain(std::time_t when) {
  return BulletinFile(
      kBannerPlain,
      {
          Sp(17) + "Your SysOp, Sam Sysop, is available for chat." + Sp(17),
          Sp(17) + Dots(45),
          Sp(9) + "The Night Harbor ][ BBS was started on June 14, 2003.  We are" + Sp(9),
          Sp(7) + "currently a Public Access BBS configured as a Single Node System." + Sp(7),
          "",
          Title(when).plain,
          "",
          "   TOTAL Calls────────] 48,213                       Calls Today───────] 12",
          "   TOTAL Callers──────] 40,000                       Doors Today───────] 5",
          "   Current Baud Rate──] 14,400 /EC                   Messages Today────] 3",
          "   Last Caller────────] Unknown                      Downloads Today───] 7",
          "   Calling From───────] Unknown                      Uploads Today─────] 2",
          "",
      },
      "««────────────*───────────÷────────────────────────÷───────────*────────────»»",
      " FREEWARE!! KARVO Door Works * Harbor Point, ZZ * (555) 010-0199\x10\x0C");
}

// ALL.CLR of the same run.
std::string ExpectedColour(std::time_t when) {
  const std::string value = "\x1b[0;1m";
  return BulletinFile(
      kBannerColour,
      {
          Sp(17) + "\x1b[0mYour SysOp, Sam Sysop,\x1b[1m is available\x1b[0m for chat.\x1b[1;32m",
          Sp(17) + Dots(45),
          Sp(8) + "\x1b[0;1m The \x1b[1;33mNight Harbor ][ BBS\x1b[0;1m was started on June 14, "
                  "2003.  We are",
          Sp(7) + "currently a Public Access BBS configured as a \x1b[1;33mSingle Node "
                  "\x1b[0;1mSystem.",
          "",
          Title(when).colour,
          "",
          "\x1b[1;32m   TOTAL Calls\x1b[0;32m────────\x1b[1;32m] " + value + "48,213" + Sp(23) +
              "\x1b[1;35mCalls Today\x1b[0;35m───────\x1b[1;35m] " + value + "12",
          "\x1b[1;32m   TOTAL Callers\x1b[0;32m──────\x1b[1;32m] " + value + "40,000" + Sp(23) +
              "\x1b[1;35mDoors Today\x1b[0;35m───────\x1b[1;35m] " + value + "5",
          "\x1b[1;32m   Current Baud Rate\x1b[0;32m──\x1b[1;32m] " + value +
              "14,400\x1b[1;33m /EC" + Sp(19) +
              "\x1b[1;35mMessages Today\x1b[0;35m────\x1b[1;35m] " + value + "3",
          "\x1b[1;31m   Last Caller\x1b[0;31m────────\x1b[1;31m] " + value + "Unknown" + Sp(22) +
              "\x1b[1;35mDownloads Today\x1b[0;35m───\x1b[1;35m] " + value + "7",
          "\x1b[1;31m   Calling From\x1b[0;31m───────\x1b[1;31m] " + value + "Unknown" + Sp(22) +
              "\x1b[1;35mUploads Today\x1b[0;35m─────\x1b[1;35m] " + value + "2",
          "",
      },
      "\x1b[0;34m««\x1b[1;37m────────────\x1b[34m*───────────\x1b[37m÷\x1b[0;34m"
      "────────────────────────\x1b[1;37m÷\x1b[34m───────────*\x1b[37m────────────\x1b[0;34m»»",
      "\x1b[1;33m FREEWARE!! \x1b[0;36mKARVO Door Works \x1b[1;33m*\x1b[0;36m Harbor Point, ZZ "
      "\x1b[1;33m*\x1b[0;36m (555) 010-0199\x1b[0m\x10\x0C");
}

// The line of `file` (split at CR LF) that starts with `start`.
std::string LineStarting(const std::string& file, const std::string& start) {
  for (size_t at = 0; at < file.size();) {
    size_t end = file.find("\r\n", at);
    std::string line = file.substr(at, end == std::string::npos ? end : end - at);
    if (line.starts_with(start)) return line;
    if (end == std::string::npos) break;
    at = end + 2;
  }
  return "(no line starting with " + start + ")";
}

// TZ set to `tz` for the life of the object, in this process and so in the children it starts.
class ScopedTz {
 public:
  explicit ScopedTz(const std::string& tz) {
    const char* old = std::getenv("TZ");
    had_tz_ = old != nullptr;
    if (had_tz_) old_tz_ = old;
    setenv("TZ", tz.c_str(), 1);
    tzset();
  }
  ~ScopedTz() {
    if (had_tz_)
      setenv("TZ", old_tz_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  ScopedTz(const ScopedTz&) = delete;
  ScopedTz& operator=(const ScopedTz&) = delete;

 private:
  bool had_tz_ = false;
  std::string old_tz_;
};

// True when this process's local time is UTC now.
bool LocalTimeIsUtc() {
  const std::time_t now = std::time(nullptr);
  std::tm local{}, utc{};
  localtime_r(&now, &local);
  gmtime_r(&now, &utc);
  return local.tm_yday == utc.tm_yday && local.tm_hour == utc.tm_hour && local.tm_min == utc.tm_min;
}

// The 44-byte header of a version 2 zone file with these counts of transitions, local time types
// and abbreviation characters, big-endian as in the file; the other three counts are 0.
std::string ZoneHeader(int32_t transitions, int32_t types, int32_t characters) {
  std::string header = std::string("TZif2") + std::string(15, '\0') + std::string(12, '\0');
  for (int32_t count : {transitions, types, characters})
    for (int shift = 24; shift >= 0; shift -= 8)
      header += static_cast<char>(static_cast<uint32_t>(count) >> shift & 0xFF);
  return header;
}

class WholeRunTest : public ::testing::Test {
 protected:
  ChildResult Run(const std::vector<std::string>& argv = kDoorCommand, ChildOptions options = {}) {
    if (options.directory.empty()) options.directory = dir_.path();
    ChildResult result = RunChild(argv, options);
    EXPECT_EQ(result.err, "") << "nothing goes to standard error";
    EXPECT_EQ(result.signal, 0);
    return result;
  }
  std::string Read(const std::string& name) { return ReadFileBytes(dir_.Path(name)); }

  ScratchDir dir_;
};

TEST_F(WholeRunTest, TwoCallsWriteTheBulletinsAndRememberTheCaller) {
  board::Board b = SampleBoard();
  board::WriteBoard(dir_.path(), b);
  const std::string system_file = Read("data/SFSYSTEM.DAT");

  const std::time_t before = std::time(nullptr);
  ChildResult first = Run();
  const std::time_t after = std::time(nullptr);
  EXPECT_EQ(first.code, 0);
  EXPECT_EQ(first.out, testing::kClosingLines);
  // The title carries the minute of the run: either end of it.
  const std::string plain = Read("gen/ALL.BBS"), colour = Read("gen/ALL.CLR");
  if (plain != ExpectedPlain(after)) {
    EXPECT_EQ(plain, ExpectedPlain(before));
  }
  if (colour != ExpectedColour(after)) {
    EXPECT_EQ(colour, ExpectedColour(before));
  }
  // KARVO.DAT keeps the caller's bytes as they came.
  EXPECT_EQ(Read("data/KARVO.DAT"), "Mara Quill\r\nGull Rock\x1b[5m, ZZ\r\n1\r\n");
  // No temporary file is left, and the host files are as they were.
  EXPECT_EQ(ListDir(dir_.Path("gen")),
            (std::vector<std::string>{"ALL.BBS", "ALL.CLR", "KARVO.LCK"}));
  EXPECT_EQ(ListDir(dir_.Path("data")),
            (std::vector<std::string>{"KARVO.DAT", "KARVO.LCK", "SFSYSTEM.DAT", "SFUSERS.DAT"}));
  EXPECT_EQ(Read("data/SFSYSTEM.DAT"), system_file);

  // The next caller sees the first one as last caller, with the control byte shown as "?".
  b.door.CallerName = "Ted Lantern";
  b.door.CallerLocation = "Port Ellis, NS";
  b.door.NodeText = "2";
  WriteFileBytes(dir_.Path("SFDOORS.DAT"), board::EncodeDoorFile(b.door));
  ChildResult second = Run();
  EXPECT_EQ(second.code, 0);
  EXPECT_EQ(second.out, testing::kClosingLines);
  const std::string plain2 = Read("gen/ALL.BBS"), colour2 = Read("gen/ALL.CLR");
  EXPECT_EQ(LineStarting(plain2, "   Last Caller"),
            Cp437("   Last Caller────────] Mara Quill" + Sp(19) + "Downloads Today───] 7"));
  EXPECT_EQ(LineStarting(plain2, "   Calling From"),
            Cp437("   Calling From───────] Gull Rock?[5m, ZZ" + Sp(12) + "Uploads Today─────] 2"));
  EXPECT_EQ(
      LineStarting(colour2, "\x1b[1;31m   Calling From"),
      Cp437("\x1b[1;31m   Calling From\x1b[0;31m───────\x1b[1;31m] \x1b[0;1mGull Rock?[5m, ZZ" +
            Sp(12) + "\x1b[1;35mUploads Today\x1b[0;35m─────\x1b[1;35m] \x1b[0;1m2"));
  EXPECT_EQ(Read("data/KARVO.DAT"), "Ted Lantern\r\nPort Ellis, NS\r\n2\r\n");
}

// The title's time is what the C library makes of TZ, whatever the zone file holds: a zone file
// it cannot use leaves it at UTC, and the run completes as ever.
TEST_F(WholeRunTest, LocalTimeIsTheCLibrarysForAnyZoneFile) {
  const std::string kolkata = "/usr/share/zoneinfo/Asia/Kolkata";  // 5:30 east of UTC all year
  ASSERT_TRUE(FileExists(kolkata)) << "the tzdata package is needed";
  const std::string zone_file = ReadFileBytes(kolkata);
  // A header, then a second one whose negative count of transitions a huge count of
  // characters balances, so that its data seem to be the 8 bytes that follow: 96 bytes in all.
  WriteFileBytes(dir_.Path("crafted"),
                 ZoneHeader(0, 0, 0) + ZoneHeader(-1000000, 1, 9000002) + std::string(8, '\0'));
  // The real file cut short, two thirds of it kept.
  WriteFileBytes(dir_.Path("truncated"), zone_file.substr(0, zone_file.size() * 2 / 3));
  struct Case {
    std::string tz;
    bool utc;  // the C library cannot use the zone and falls back to UTC
  } cases[] = {
      {"Asia/Kolkata", false},  // the static C library reads zone files as the dynamic one does
      {dir_.Path("crafted"), true},
      {":" + dir_.Path("truncated"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("TZ=" + c.tz);
    ScopedTz tz(c.tz);
    EXPECT_EQ(LocalTimeIsUtc(), c.utc) << "the C library reads this zone otherwise";
    const std::string board = dir_.Path("board");
    ASSERT_EQ(mkdir(board.c_str(), 0755), 0);
    board::WriteBoard(board, SampleBoard());

    const std::time_t before = std::time(nullptr);
    ChildResult run = Run(kDoorCommand, {.directory = board});
    const std::time_t after = std::time(nullptr);
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out, testing::kClosingLines);
    // The two bulletins and nothing else: no temporary file left.
    EXPECT_EQ(ListDir(board), (std::vector<std::string>{"SFDOORS.DAT", "data", "gen", "node"}));
    EXPECT_EQ(ListDir(board + "/data"),
              (std::vector<std::string>{"KARVO.DAT", "KARVO.LCK", "SFSYSTEM.DAT", "SFUSERS.DAT"}));
    ASSERT_EQ(ListDir(board + "/gen"),
              (std::vector<std::string>{"ALL.BBS", "ALL.CLR", "KARVO.LCK"}));
    const std::string plain = ReadFileBytes(board + "/gen/ALL.BBS");
    const std::string colour = ReadFileBytes(board + "/gen/ALL.CLR");
    if (plain != ExpectedPlain(after)) {
      EXPECT_EQ(plain, ExpectedPlain(before));
    }
    if (colour != ExpectedColour(after)) {
      EXPECT_EQ(colour, ExpectedColour(before));
    }
    std::filesystem::remove_all(board);
  }
}

// The alarm follows the two lines, so its length is bounded from their arrival.
TEST_F(WholeRunTest, MissingDoorFileSoundsTheAlarmForItsWholeLength) {
  ChildOptions options;
  options.event_output = testing::kDoorFileMissing;
  ChildResult run = Run(kDoorCommand, options);
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.out, testing::kDoorFileMissing);
  // Five times 325 ms at 300 Hz and 325 ms at 200 Hz, speaker or not: at least that long from
  // the start, and at most a little more from the lines (which this process may see late).
  EXPECT_GE(run.seconds, 3.25);
  EXPECT_LT(run.seconds_after_event, 5.5) << "the alarm would sound twice in 6.5 s";
  EXPECT_EQ(ListDir(dir_.path()), std::vector<std::string>{});
}

TEST_F(WholeRunTest, UsageScreenPlaysItsTuneAndRejects) {
  ChildResult run = Run({kKarvo});
  EXPECT_EQ(run.code, 2);
  EXPECT_EQ(run.out, std::string("\n") + testing::kUsageLines);
  EXPECT_GE(run.seconds, 1.433);  // the usage tune's tones and silences
  EXPECT_EQ(ListDir(dir_.path()), std::vector<std::string>{});
}

// The break comes once the usage lines are out, when the tune has begun: the run ends at once,
// where the rest of the tune would have lasted about 1.4 s, and the tone playing then another
// 400 ms.
TEST_F(WholeRunTest, InterruptDuringTheTuneEndsTheRunAtOnce) {
  ChildOptions options;
  options.event_output = std::string("\n") + testing::kUsageLines;
  options.interrupt_after_ms = 0;
  options.end_output = "^C\n";
  ChildResult run = Run({kKarvo, "/?"}, options);
  EXPECT_EQ(run.code, 255);
  EXPECT_EQ(run.out, std::string("\n") + testing::kUsageLines + "^C\n");
  ASSERT_GE(run.seconds_after_interrupt, 0) << "the usage lines never came";
  EXPECT_LT(run.seconds_after_interrupt, 0.35) << "the tone would have lasted 400 ms";
}

TEST_F(WholeRunTest, MissingBulletinDirectoryEndsSilentlyWithNothingWritten) {
  board::WriteBoard(dir_.path(), SampleBoard());
  ASSERT_EQ(rmdir(dir_.Path("gen").c_str()), 0);
  ChildResult run = Run();
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_FALSE(FileExists(dir_.Path("gen")));
  EXPECT_EQ(ListDir(dir_.path()), (std::vector<std::string>{"SFDOORS.DAT", "data", "node"}));
  // KARVO.DAT is replaced only together with the bulletins, so the caller is not lost.
  EXPECT_EQ(ListDir(dir_.Path("data")),
            (std::vector<std::string>{"KARVO.LCK", "SFSYSTEM.DAT", "SFUSERS.DAT"}));
}

TEST_F(WholeRunTest, LastCallerStoreThatIsADirectoryIsAFailedOpen) {
  board::WriteBoard(dir_.path(), SampleBoard());
  ASSERT_EQ(mkdir(dir_.Path("data/KARVO.DAT").c_str(), 0755), 0);
  ChildResult run = Run();
  EXPECT_EQ(run.code, 5);
  EXPECT_EQ(run.out, "Runtime error 005 at 0005:0010.\n");
  EXPECT_EQ(ListDir(dir_.Path("data/KARVO.DAT")), std::vector<std::string>{});
  EXPECT_EQ(ListDir(dir_.Path("gen")), std::vector<std::string>{"KARVO.LCK"});
}

// What a child that failed said: its standard error on one line, or else how it ended.
std::string FailureOf(const ChildResult& result) {
  std::string said;
  for (char byte : result.err) said += byte == '\n' ? ' ' : byte;
  said.erase(said.find_last_not_of(' ') + 1);
  if (!said.empty()) return said;
  if (result.signal != 0) return "ended by signal " + std::to_string(result.signal);
  return "exit code " + std::to_string(result.code);
}

// The bulletin directory is a tmpfs of three pages in a mount namespace of the run's own; the old
// bulletins take two, so the new ones cannot both be written.
TEST_F(WholeRunTest, FullDiskKeepsTheOldBulletins) {
  board::WriteBoard(dir_.path(), SampleBoard());
  const std::string gen = dir_.Path("gen");
  // unshare first makes the new namespace's mounts private, which fails where "/" is no mount
  // point (in a chroot, where a user namespace is refused as well); the last resort keeps their
  // propagation as it is. A tmpfs may then show in the test's own namespace too, so each script
  // here unmounts what it mounted before it ends.
  std::vector<std::string> unshare;
  std::string failures;
  for (std::vector<std::string> candidate :
       {std::vector<std::string>{"unshare", "-m"}, std::vector<std::string>{"unshare", "-r", "-m"},
        std::vector<std::string>{"unshare", "-m", "--propagation", "unchanged"}}) {
    const size_t command_size = candidate.size();
    candidate.insert(candidate.end(),
                     {"sh", "-c", "mount -t tmpfs -o size=4k tmpfs \"$0\" && umount \"$0\"", gen});
    const ChildResult probe = RunChild(candidate);
    candidate.resize(command_size);
    if (probe.code == 0) {
      unshare = candidate;
      break;
    }
    std::string command;
    for (const std::string& word : candidate) command += (command.empty() ? "" : " ") + word;
    failures += (failures.empty() ? "" : "; ") + command + ": " + FailureOf(probe);
  }
  if (unshare.empty()) {
    std::printf("SKIPPED: cannot mount a tmpfs in a mount namespace of its own: %s\n",
                failures.c_str());
    GTEST_SKIP() << "cannot mount a tmpfs in a mount namespace of its own: " << failures;
  }

  // Inside the namespace: mount, lay the old bulletins, run karvo, then copy out what the
  // bulletin directory holds afterwards (the mount goes with the namespace).
  std::vector<std::string> argv = unshare;
  argv.insert(argv.end(), {"sh", "-c",
                           "mount -t tmpfs -o size=12k tmpfs gen || exit 125\n"
                           "printf OLD-PLAIN > gen/ALL.BBS && printf OLD-COLOUR > gen/ALL.CLR\n"
                           "\"$@\"; code=$?\n"
                           "ls -A gen > listing; cat gen/ALL.BBS > after.bbs; cat gen/ALL.CLR > "
                           "after.clr\n"
                           "umount gen\n"
                           "exit $code",
                           "sh"});
  argv.insert(argv.end(), kDoorCommand.begin(), kDoorCommand.end());
  ChildResult run = Run(argv);
  ASSERT_NE(run.code, 125) << "the tmpfs could be mounted a moment ago";
  EXPECT_EQ(run.code, 101);
  EXPECT_TRUE(std::regex_match(run.out, std::regex("Runtime error 101 at 000[67]:00[346]0\\.\n")))
      << run.out;
  EXPECT_EQ(Read("listing"), "ALL.BBS\nALL.CLR\nKARVO.LCK\n");
  EXPECT_EQ(Read("after.bbs"), "OLD-PLAIN");
  EXPECT_EQ(Read("after.clr"), "OLD-COLOUR");
}

}  // namespace
}  // namespace karvo
