// Single lines of the bulletins at the edges of their rules: centring, dates, node words, the
// clock, the speed and last-caller cells, blank fills, 255-byte cuts and callers' control bytes.
#include <gtest/gtest.h>

#include <string>

#include "intake/host_data.h"
#include "tests/bulletin/bulletin_support.h"
#include "tests/support/scratch_dir.h"

namespace karvo {
namespace {

using testing::Bulletins;
using testing::Compose;
using testing::Cp;
using testing::Host;
using testing::ScratchDir;
using testing::SetDefaultBoard;
using testing::Sp;
using testing::VisibleText;

// 0xFA is the middle dot in code page 437. It is already a file byte and must not go through Cp,
// which would read it as the start of a UTF-8 sequence.
std::string Dots(int count) {
  return std::string(count, '\xFA');
}

// Text of blanks only becomes empty: the first erase removes everything, and npos + 1 wraps to 0
// for the second.
std::string TrimBlanks(std::string text) {
  text.erase(0, text.find_first_not_of(' '));
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

class LinesTest : public ::testing::Test {
 protected:
  // Runs once per test, not per case: what a case sets in Host stays for the following cases
  // unless they set it again.
  void SetUp() override { SetDefaultBoard(); }

  // Composes the bulletins of the current board and gives both forms of one line.
  void ComposeLine(int line, std::string* plain, std::string* colour, TestEnv* env = nullptr) {
    // Used when the test does not bring its own environment, so each such call starts from the
    // default clock.
    TestEnv own;
    Bulletins b = Compose(env ? *env : own);
    // An ASSERT in a helper leaves only the helper. The calling test goes on with its strings
    // unset, and its own comparisons fail as well.
    ASSERT_EQ(b.code, 0);
    ASSERT_EQ(b.plain_lines.size(), static_cast<size_t>(testing::kLineCount));
    *plain = b.plain_lines[line];
    *colour = b.colour_lines[line];
  }

  // Lives as long as the fixture, so all runs of one test write to the same directory.
  ScratchDir dir_;
};

// The text is centred in 79 columns with the odd blank behind it: 38 characters leave 41, split
// into 20 before and 21 after. From 78 characters on, the lead is 0.
TEST_F(LinesTest, SysopLineIsCentredAndUnderlinedFromItsFirstColumn) {
  struct Case {
    int name_length;
    bool available;
    int lead;      // blanks before the text in both files
    int trailing;  // blanks after it in ALL.BBS (-1: the text is cut to 79)
  };
  const Case cases[] = {
      {2, true, 20, 21},   // 38 characters
      {2, false, 18, 19},  // 42
      {41, true, 1, 1},    // 77
      {42, true, 0, 1},    // 78: no lead blanks from here on
      {43, true, 0, 0},    // 79
      {38, false, 0, 1},   // 78
      {50, true, 0, -1},   // 86: ALL.BBS shows its first 79 characters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("name of " + std::to_string(c.name_length) + (c.available ? ", available" : ""));
    std::string name(c.name_length, 'n');
    Host.System.SysopName = ShortText(name);
    // The default board uses 1 for available; 255 must count as available just the same.
    Host.Node.SysopAvailable = c.available ? 255 : 0;
    std::string text = "Your SysOp, " + name +
                       (c.available ? ", is available for chat." : ", is NOT available for chat.");
    // Shows the same characters as `text`. The lead is worked out from those alone, so the escape
    // bytes do not shift the line.
    std::string colour_text =
        "\x1b[0mYour SysOp, " + name +
        (c.available ? ",\x1b[1m is available\x1b[0m for chat.\x1b[1;32m"
                     : ", is \x1b[1;5;31mNOT\x1b[0m available for chat.\x1b[1;32m");
    std::string plain, colour, plain_under, colour_under;
    ComposeLine(testing::kSysopLine, &plain, &colour);
    ComposeLine(testing::kUnderline, &plain_under, &colour_under);
    if (c.trailing >= 0) {
      EXPECT_EQ(plain, Sp(c.lead) + text + Sp(c.trailing));
    } else {
      // Only the plain line is cut. The 86-character text still stands whole in colour, and its
      // underline has 86 dots in both files.
      EXPECT_EQ(plain, text.substr(0, 79));
    }
    // The colour line ends with its text; the blanks that fill up to 79 columns belong to the
    // plain form.
    EXPECT_EQ(colour, Sp(c.lead) + colour_text);
    EXPECT_EQ(plain_under, Sp(c.lead) + Dots(static_cast<int>(text.size())));
    EXPECT_EQ(colour_under, plain_under);
  }
}

// Month, day and year are taken from bytes 1-2, 4-5 and 7-8, whatever stands there. "3-04-92"
// gives "3-", "4-" and "2": no month name, the day as it is, and "2" behind "19", so "4-, 192".
TEST_F(LinesTest, StartDateIsCutByPosition) {
  struct Case {
    const char* start_date;
    const char* shown;  // between "started on " and ".  We are"
  };
  // A month outside 1 to 12, or one that is no number, leaves the name out together with its
  // blank. A numeric day loses its leading zero, so "02" shows as 2, and is not checked for range:
  // "00" shows as 0.
  const Case cases[] = {
      {"01-05-93", "January 5, 1993"},
      {"12-25-89", "December 25, 1989"},
      {"09-10-90", "September 10, 1990"},
      {"07-00-91", "July 0, 1991"},
      {"13-02-92", "2, 1992"},
      {"00-02-92", "2, 1992"},
      {"AB-02-92", "2, 1992"},
      {" 6-30-95", "June 30, 1995"},
      {"3-04-92", "4-, 192"},
      {"", ", 19"},
      // Two-digit years below 78 are of the 2000s; anything else stays after "19".
      {"01-15-01", "January 15, 2001"},
      {"06-30-00", "June 30, 2000"},
      {"06-30-77", "June 30, 2077"},
      {"06-30-78", "June 30, 1978"},
      {"06-30-99", "June 30, 1999"},
      {"06-30-951", "June 30, 1995"},
      {"06-30-7", "June 30, 197"},
      {"06-30-7x", "June 30, 197x"},
      {"06-30- 5", "June 30, 19 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("StartDate \"") + c.start_date + "\"");
    Host.System.StartDate = ShortText(c.start_date);
    std::string plain, colour;
    ComposeLine(testing::kStartDateLine, &plain, &colour);
    std::string rest = std::string(" was started on ") + c.shown + ".  We are";
    // The blanks of the centring change with the date's length and are not the subject here, so
    // they are trimmed before comparing.
    EXPECT_EQ(TrimBlanks(plain), "The Night Harbor BBS" + rest);
    EXPECT_EQ(TrimBlanks(colour), "\x1b[0;1m The \x1b[1;33mNight Harbor BBS\x1b[0;1m" + rest);
  }
}

// The colour text begins with a blank of its own. The columns fit centring in 79 with that blank
// counted: 61 characters get 9 blanks and "The" follows the tenth, while 62 get 8 and "The"
// follows the ninth. The plain text, one shorter, gets 9 blanks both times.
TEST_F(LinesTest, OddStartDateTextStandsOneColumnFurtherRightInColour) {
  struct Case {
    const char* board;
    int plain_column, colour_column;  // of the word The
  };
  const Case cases[] = {
      {"Night Harbor", 10, 11},   // a 61-character text
      {"Night Harbors", 10, 10},  // 62
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.board);
    Host.BoardName = ShortText(c.board);
    std::string plain, colour, error;
    ComposeLine(testing::kStartDateLine, &plain, &colour);
    // find counts from 0 and columns from 1. A missing word gives -1 + 1 = 0, which matches no
    // expected column.
    EXPECT_EQ(static_cast<int>(plain.find("The ")) + 1, c.plain_column);
    // Escape sequences take no column on screen, so the position is measured in the visible text.
    EXPECT_EQ(static_cast<int>(VisibleText(colour, &error).find("The ")) + 1, c.colour_column);
  }
}

// NodeCount 0 puts no number word before "Node", the word for the count is used up to 25, and from
// 26 on it is "Multi-". The line is centred in 79 columns: 58 characters leave 21, so 10 go in
// front.
TEST_F(LinesTest, AccessLineNamesTheNodes) {
  struct Case {
    int node_count;
    int private_access;
    const char* text;
    int lead;
  };
  const Case cases[] = {
      {0, 0, "currently a Public Access BBS configured as a Node System.", 10},
      {1, 0, "currently a Public Access BBS configured as a Single Node System.", 7},
      {2, 1, "currently a Private Access BBS configured as a Dual Node System.", 7},
      {6, 0, "currently a Public Access BBS configured as a Six Node System.", 8},
      {8, 0, "currently a Public Access BBS configured as a Eight Node System.", 7},
      {23, 0, "currently a Public Access BBS configured as a Twenty-Three Node System.", 4},
      {25, 255, "currently a Private Access BBS configured as a Twenty-Five Node System.", 4},
      {26, 0, "currently a Public Access BBS configured as a Multi-Node System.", 7},
      {255, 0, "currently a Public Access BBS configured as a Multi-Node System.", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("NodeCount " + std::to_string(c.node_count));
    Host.System.NodeCount = static_cast<uint8_t>(c.node_count);
    Host.Node.PrivateAccess = static_cast<uint8_t>(c.private_access);
    std::string plain, colour;
    ComposeLine(testing::kAccessLine, &plain, &colour);
    std::string text = c.text;
    EXPECT_EQ(plain, Sp(c.lead) + text + Sp(79 - c.lead - static_cast<int>(text.size())));
    // 17 is the length of " configured as a ", so `word` is where the count's name begins. With 0
    // nodes `word` and `node` are equal and the yellow part before "Node " is empty.
    size_t word = text.find(" configured as a ") + 17;
    size_t node = text.find("Node System.");
    EXPECT_EQ(colour, Sp(c.lead) + text.substr(0, word) + "\x1b[1;33m" +
                          text.substr(word, node - word) + "Node \x1b[0;1mSystem.");
  }
}

// Hours run on a 12-hour clock: 0 shows as 12 A.M., 12 as 12 P.M. and 13 as 1 P.M. Minutes keep
// two digits, hours and days have no leading zero, and seconds are dropped without rounding.
TEST_F(LinesTest, TitleShowsTheClock) {
  struct Case {
    DateTime now;
    const char* when;  // after "'s Stats for "
  };
  const Case cases[] = {
      {{2026, 3, 7, 0, 5, 0}, "March 7, 2026 at 12:05 A.M."},
      {{2026, 3, 7, 9, 30, 0}, "March 7, 2026 at 9:30 A.M."},
      {{2026, 3, 7, 11, 59, 59}, "March 7, 2026 at 11:59 A.M."},
      {{2026, 3, 7, 12, 0, 0}, "March 7, 2026 at 12:00 P.M."},
      {{2026, 3, 7, 13, 7, 0}, "March 7, 2026 at 1:07 P.M."},
      {{2026, 3, 7, 23, 59, 0}, "March 7, 2026 at 11:59 P.M."},
      {{2027, 5, 1, 8, 0, 0}, "May 1, 2027 at 8:00 A.M."},
      {{2026, 9, 30, 8, 0, 0}, "September 30, 2026 at 8:00 A.M."},
      {{2026, 1, 31, 8, 0, 0}, "January 31, 2026 at 8:00 A.M."},
      {{2026, 12, 1, 8, 0, 0}, "December 1, 2026 at 8:00 A.M."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    TestEnv env;
    // Must be set before ComposeLine, since the title takes its date and time during the run.
    env.now = c.now;
    std::string plain, colour;
    ComposeLine(testing::kTitleLine, &plain, &colour, &env);
    std::string title = std::string(" Night Harbor's Stats for ") + c.when;
    // Dots fill the title to 78 columns with the odd one behind. The 12:05 A.M. title has 53
    // characters and leaves 25: 12 in front, 13 behind.
    int fill = 78 - static_cast<int>(title.size());
    EXPECT_EQ(plain, Dots(fill / 2) + title + Dots(fill - fill / 2));
    // 39 is the total of the line's six colour sequences, five of 7 bytes and one of 4; the next
    // test spells them out.
    EXPECT_EQ(colour.size(), plain.size() + 39);
  }
}

TEST_F(LinesTest, TitleDotsFillTo78Columns) {
  // On 7 March at 1:07 P.M. the title is 40 characters plus the board's name.
  struct Case {
    int name_length;
    int front, behind;
  };
  // A name of 21 makes 61 characters and leaves 17 dots, 8 and 9. At 38 the title fills the 78
  // columns exactly; a name of 60 makes it 100 long, and it then stands uncut without dots.
  const Case cases[] = {{21, 8, 9}, {36, 1, 1}, {37, 0, 1}, {38, 0, 0}, {60, 0, 0}, {0, 19, 19}};
  for (const Case& c : cases) {
    SCOPED_TRACE("name of " + std::to_string(c.name_length));
    std::string name(c.name_length, 'b');
    Host.BoardName = ShortText(name);
    std::string plain, colour;
    ComposeLine(testing::kTitleLine, &plain, &colour);
    EXPECT_EQ(plain, Dots(c.front) + " " + name + "'s Stats for March 7, 2026 at 1:07 P.M." +
                         Dots(c.behind));
    EXPECT_EQ(colour, "\x1b[1;34m" + Dots(c.front) + "\x1b[0m " + name +
                          "'s \x1b[1;36mStats for \x1b[0;36mMarch 7, 2026\x1b[1;36m at 1:07 "
                          "P.M.\x1b[1;34m" +
                          Dots(c.behind));
  }
}

TEST_F(LinesTest, SpeedCellHasThreeFormsAndKeepsTheRightCellInPlace) {
  struct Case {
    const char* speed;
    const char* error_correction;
    const char* plain_value;
    const char* colour_value;
    int blanks;
  };
  // The speed must be a number to its last byte: a leading blank is accepted, a trailing blank or
  // letter is not. Only upper-case "TRUE" adds " /EC". 9600 is shown without a comma and 9601 with
  // one, and the largest 32-bit value still leaves 12 blanks.
  const Case cases[] = {
      {"0", "TRUE", "Local Log On", "\x1b[0;1;5;34mLocal Log On\x1b[0m", 17},
      {"", "TRUE", "Unable to report baud rate", "\x1b[0;1mUnable to report baud rate", 3},
      {"LOCAL", "", "Unable to report baud rate", "\x1b[0;1mUnable to report baud rate", 3},
      {"2400x", "", "Unable to report baud rate", "\x1b[0;1mUnable to report baud rate", 3},
      {"2400 ", "", "Unable to report baud rate", "\x1b[0;1mUnable to report baud rate", 3},
      {" 2400", "", "2400", "\x1b[0;1m2400\x1b[1;33m", 25},
      {"9600", "true", "9600", "\x1b[0;1m9600\x1b[1;33m", 25},
      {"9601", "TRUE", "9,601 /EC", "\x1b[0;1m9,601\x1b[1;33m /EC", 20},
      {"14400", "TRUE", "14,400 /EC", "\x1b[0;1m14,400\x1b[1;33m /EC", 19},
      {"-300", "TRUE", "-300 /EC", "\x1b[0;1m-300\x1b[1;33m /EC", 21},
      {"2147483647", "TRUE", "2,147,483,647 /EC", "\x1b[0;1m2,147,483,647\x1b[1;33m /EC", 12},
  };
  const std::string plain_label = Cp("   Current Baud Rate──] ");
  const std::string colour_label = Cp("\x1b[1;32m   Current Baud Rate\x1b[0;32m──\x1b[1;32m] ");
  const std::string plain_right = Cp("Messages Today────] 12");
  const std::string colour_right =
      Cp("\x1b[1;35mMessages Today\x1b[0;35m────\x1b[1;35m] \x1b[0;1m12");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("speed \"") + c.speed + "\", " + c.error_correction);
    Host.Door.ConnectSpeed = ShortText(c.speed);
    Host.Door.ErrorCorrection = ShortText(c.error_correction);
    std::string plain, colour;
    ComposeLine(testing::kRow3, &plain, &colour);
    EXPECT_EQ(plain, plain_label + c.plain_value + Sp(c.blanks) + plain_right);
    EXPECT_EQ(colour, colour_label + c.colour_value + Sp(c.blanks) + colour_right);
    // 24 columns of label plus 29 for value and blanks: "14,400 /EC" is 10 + 19, "2,147,483,647
    // /EC" is 17 + 12.
    EXPECT_EQ(plain.find(plain_right), 53u);
  }
}

// The node joins the label whenever NodeCount is not 1, so for 0 as well. One "─" follows a node
// of at most one byte and none follows a longer one. The label is thus 24 columns wide for one or
// two bytes, 23 for an empty node and 25 for three, and the right cell moves with it.
TEST_F(LinesTest, LastCallerLabelJoinsTheNode) {
  struct Case {
    int node_count;
    const char* node;
    const char* plain_label;
    const char* colour_label;  // after "\x1b[1;31m   Last Caller\x1b[0;31m"
  };
  const Case cases[] = {
      {1, "7", "   Last Caller────────] ", "────────\x1b[1;31m] \x1b[0;1m"},
      {2, "", "   Last Caller-Node ─] ",
       "-\x1b[0;36mNode\x1b[1;36m \x1b[0;31m─\x1b[1;31m] \x1b[0;1m"},
      {2, "1", "   Last Caller-Node 1─] ",
       "-\x1b[0;36mNode\x1b[1;36m 1\x1b[0;31m─\x1b[1;31m] \x1b[0;1m"},
      {0, "12", "   Last Caller-Node 12] ", "-\x1b[0;36mNode\x1b[1;36m 12\x1b[1;31m] \x1b[0;1m"},
      {255, "123", "   Last Caller-Node 123] ",
       "-\x1b[0;36mNode\x1b[1;36m 123\x1b[1;31m] \x1b[0;1m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("node \"") + c.node + "\"");
    Host.System.NodeCount = static_cast<uint8_t>(c.node_count);
    Host.Last.LastCallerNode = ShortText(c.node);
    std::string plain, colour;
    ComposeLine(testing::kRow4, &plain, &colour);
    // The blanks count from the name alone, whatever the label's width.
    EXPECT_EQ(plain, Cp(c.plain_label) + "Joe Caller" + Sp(19) + Cp("Downloads Today───] 3"));
    EXPECT_EQ(colour, Cp(std::string("\x1b[1;31m   Last Caller\x1b[0;31m") + c.colour_label) +
                          "Joe Caller" + Sp(19) +
                          Cp("\x1b[1;35mDownloads Today\x1b[0;35m───\x1b[1;35m] \x1b[0;1m3"));
  }
}

// The blanks are 29 less the name's length, held between 0 and 28: an empty name gets 28 and not
// 29, and from 29 characters on the cells touch. The left cell is cut at 255 bytes, which leaves
// 255 - 24 = 231 for the name in plain and 255 - 51 = 204 in colour.
TEST_F(LinesTest, LeftValuesAreFilledToTwentyEightBlanksAtMostAndCutAt255Bytes) {
  // A single-node board's last-caller cell: a 24-character label of 51 bytes in colour.
  struct Case {
    int length;
    int blanks;
    int plain_kept, colour_kept;  // bytes of the name left in each cell
  };
  const Case cases[] = {
      {0, 28, 0, 0},      {1, 28, 1, 1},      {28, 1, 28, 28},    {29, 0, 29, 29},
      {204, 0, 204, 204}, {205, 0, 205, 204}, {231, 0, 231, 204}, {240, 0, 231, 204},
  };
  const std::string plain_label = Cp("   Last Caller────────] ");
  const std::string colour_label =
      Cp("\x1b[1;31m   Last Caller\x1b[0;31m────────\x1b[1;31m] \x1b[0;1m");
  const std::string plain_right = Cp("Downloads Today───] 3");
  const std::string colour_right =
      Cp("\x1b[1;35mDownloads Today\x1b[0;35m───\x1b[1;35m] \x1b[0;1m3");
  for (const Case& c : cases) {
    SCOPED_TRACE("name of " + std::to_string(c.length));
    std::string name;
    // Running letters make the kept part recognisable: a cut that dropped bytes from the front or
    // the middle would not match the prefix.
    for (int i = 0; i < c.length; ++i) name += static_cast<char>('a' + i % 26);
    Host.Last.LastCallerName = ShortText(name);
    std::string plain, colour;
    ComposeLine(testing::kRow4, &plain, &colour);
    // The right cell is expected whole after a cut name, so the 255-byte limit applies to the left
    // cell and not to the line.
    EXPECT_EQ(plain, plain_label + name.substr(0, c.plain_kept) + Sp(c.blanks) + plain_right);
    EXPECT_EQ(colour, colour_label + name.substr(0, c.colour_kept) + Sp(c.blanks) + colour_right);
  }
}

TEST_F(LinesTest, CallersControlBytesShowAsQuestionMarks) {
  // Whatever a caller typed in, only harmless bytes reach the next callers' screens; lengths and
  // so the blank counts stay.
  Host.Last.LastCallerName = ShortText(std::string_view("Eve\x1b[2J\x07\0Z", 10));
  // CR and LF become one question mark each, so the location cannot break the line in two and the
  // bulletin keeps its line count. DEL is replaced like the codes below 32.
  Host.Last.LastCallerLocation = ShortText("Here\r\nThere\x7f\x1f\x10\x0C");
  // Two literals, because in a single one the digit 1 would be read as part of the hex escape.
  Host.Last.LastCallerNode = ShortText(
      "\x1b"
      "1");
  // With the default single node the label would leave out the node, and its control byte would go
  // unchecked.
  Host.System.NodeCount = 2;
  TestEnv env;
  // Calls Compose directly because two rows of the same run are checked, and ComposeLine hands
  // back one.
  Bulletins b = Compose(env);
  ASSERT_EQ(b.code, 0);
  // The ten-byte name still gets 29 - 10 = 19 blanks, as each replaced byte leaves one character.
  // "[2J" stays as plain text, since without its ESC it is no sequence.
  EXPECT_EQ(b.plain_lines[testing::kRow4],
            Cp("   Last Caller-Node ?1] Eve?[2J??Z") + Sp(19) + Cp("Downloads Today───] 3"));
  EXPECT_EQ(b.colour_lines[testing::kRow4],
            Cp("\x1b[1;31m   Last Caller\x1b[0;31m-\x1b[0;36mNode\x1b[1;36m ?1\x1b[1;31m] "
               "\x1b[0;1mEve?[2J??Z") +
                Sp(19) + Cp("\x1b[1;35mDownloads Today\x1b[0;35m───\x1b[1;35m] \x1b[0;1m3"));
  EXPECT_EQ(b.plain_lines[testing::kRow5],
            Cp("   Calling From───────] Here??There????") + Sp(14) + Cp("Uploads Today─────] 1"));
  EXPECT_EQ(b.colour_lines[testing::kRow5],
            Cp("\x1b[1;31m   Calling From\x1b[0;31m───────\x1b[1;31m] \x1b[0;1mHere??There????") +
                Sp(14) + Cp("\x1b[1;35mUploads Today\x1b[0;35m─────\x1b[1;35m] \x1b[0;1m1"));
}

}  // namespace
}  // namespace karvo
