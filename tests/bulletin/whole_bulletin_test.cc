// Whole bulletins, byte for byte, for three boards. Plain lines are written as the screen shows
// them; colour lines with their SGR sequences.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "intake/host_data.h"
#include "tests/bulletin/bulletin_support.h"
#include "tests/support/scratch_dir.h"

namespace karvo {
namespace {

using testing::Bulletins;
using testing::Compose;
using testing::Cp;
using testing::ExpectedBannerColour;
using testing::ExpectedBannerPlain;
using testing::Host;
using testing::ScratchDir;
using testing::SetDefaultBoard;
using testing::Sp;

// Kept in UTF-8 so that it reads as on the screen; Bulletin passes it through Cp before comparing.
const char kPlainRule[] =
    "««────────────*───────────÷────────────────────────÷───────────*────────────»»";
// A sequence without a leading 0 keeps the bold set before it: \x1b[34m after \x1b[1;37m is bright
// blue, while \x1b[0;34m goes back to normal blue.
const char kColourRule[] =
    "\x1b[0;34m««\x1b[1;37m────────────\x1b[34m*───────────\x1b[37m÷\x1b[0;34m──────────────────"
    "──────\x1b[1;37m÷\x1b[34m───────────*\x1b[37m────────────\x1b[0;34m»»";
// The closing 0x10 0x0C are part of this text and must come through Cp unchanged. No CR LF follows
// them.
const char kPlainCredit[] =
    " FREEWARE!! KARVO Door Works * Harbor Point, ZZ * (555) 010-0199\x10\x0C";
// Attributes are reset before the two closing bytes, so no colour carries on after the bulletin.
const char kColourCredit[] =
    "\x1b[1;33m FREEWARE!! \x1b[0;36mKARVO Door Works \x1b[1;33m*\x1b[0;36m Harbor Point, ZZ "
    "\x1b[1;33m*\x1b[0;36m (555) 010-0199\x1b[0m\x10\x0C";

// The whole file: the control line, the banner, then `body` (UTF-8), the rule and the credit
// line; CR LF after every line but the last.
std::string Bulletin(const std::vector<std::string>& banner, const std::vector<std::string>& body,
                     const char* rule, const char* credit) {
  // Banner lines are added as they are, while body, rule and credit go through Cp. A banner passed
  // in must therefore already hold the bytes of the file.
  std::string bytes = "\x02\x03\x0C\r\n";
  for (const std::string& line : banner) bytes += line + "\r\n";
  for (const std::string& line : body) bytes += Cp(line) + "\r\n";
  return bytes + Cp(rule) + "\r\n" + Cp(credit);
}

// Pairs the plain banner, rule and credit, so a test lists only the lines between banner and rule.
// Each body ends with an empty string, which makes the blank line above the rule.
std::string Plain(const std::vector<std::string>& body) {
  return Bulletin(ExpectedBannerPlain(), body, kPlainRule, kPlainCredit);
}

std::string Colour(const std::vector<std::string>& body) {
  return Bulletin(ExpectedBannerColour(), body, kColourRule, kColourCredit);
}

// The dot takes two bytes in UTF-8, so it is appended as a string and not as a repeated char.
// Dots(44) is 88 bytes here and 44 once Cp has converted it.
std::string Dots(int count) {
  std::string dots;
  for (int i = 0; i < count; ++i) dots += "·";
  return dots;
}

// Colour labels of the table.
const std::string kCalls = "\x1b[1;32m   TOTAL Calls\x1b[0;32m────────\x1b[1;32m] \x1b[0;1m";
// Each complete left label shows 24 columns, whatever its escape sequences add in bytes: 3 blanks,
// 13 letters and blanks, 6 rules and "] " here. The value and its padding normally take 29 more,
// so the right column starts after 53.
const std::string kCallers = "\x1b[1;32m   TOTAL Callers\x1b[0;32m──────\x1b[1;32m] \x1b[0;1m";
const std::string kBaud = "\x1b[1;32m   Current Baud Rate\x1b[0;32m──\x1b[1;32m] \x1b[0;1m";
// The local speed cell, whose text sets its own attributes.
const std::string kLocalBaud =
    "\x1b[1;32m   Current Baud Rate\x1b[0;32m──\x1b[1;32m] \x1b[0;1;5;34mLocal Log On\x1b[0m";
// Stops before the fill, unlike the other labels, because the tests continue it in two ways: with
// rules up to the bracket, or with "-Node" and a node number.
const std::string kLastCaller = "\x1b[1;31m   Last Caller\x1b[0;31m";
const std::string kFrom = "\x1b[1;31m   Calling From\x1b[0;31m───────\x1b[1;31m] \x1b[0;1m";
// In the right column the name and its rules fill 18 columns before the bracket: 11 and 7 here, 15
// and 3 for Downloads Today.
const std::string kCallsToday = "\x1b[1;35mCalls Today\x1b[0;35m───────\x1b[1;35m] \x1b[0;1m";
const std::string kDoors = "\x1b[1;35mDoors Today\x1b[0;35m───────\x1b[1;35m] \x1b[0;1m";
const std::string kMessages = "\x1b[1;35mMessages Today\x1b[0;35m────\x1b[1;35m] \x1b[0;1m";
const std::string kDownloads = "\x1b[1;35mDownloads Today\x1b[0;35m───\x1b[1;35m] \x1b[0;1m";
const std::string kUploads = "\x1b[1;35mUploads Today\x1b[0;35m─────\x1b[1;35m] \x1b[0;1m";

class WholeBulletinTest : public ::testing::Test {
 protected:
  // Host is shared by all tests, so the default board is set again before each one; a test then
  // changes only the fields it is about.
  void SetUp() override { SetDefaultBoard(); }
  ScratchDir dir_;
};

TEST_F(WholeBulletinTest, SingleNodePublicBoard) {
  Bulletins b = Compose();
  ASSERT_EQ(b.code, 0);
  // Centring is in 79 columns with the odd blank on the right: the SysOp text has 44, so 17 go
  // before it and 18 after. The row of dots is as long as that text but gets no blanks behind it.
  // The title has 52 columns, which leaves room for 13 dots on each side.
  EXPECT_EQ(b.plain,
            Plain({
                Sp(17) + "Your SysOp, Ann Keel, is available for chat." + Sp(18),
                Sp(17) + Dots(44),
                Sp(9) + "The Night Harbor BBS was started on January 5, 1993.  We are" + Sp(10),
                Sp(7) + "currently a Public Access BBS configured as a Single Node System." + Sp(7),
                "",
                Dots(13) + " Night Harbor's Stats for March 7, 2026 at 1:07 P.M." + Dots(13),
                "",
                "   TOTAL Calls────────] 123,456                      Calls Today───────] 42",
                "   TOTAL Callers──────] 1,234                        Doors Today───────] 7",
                "   Current Baud Rate──] 14,400 /EC                   Messages Today────] 12",
                "   Last Caller────────] Joe Caller                   Downloads Today───] 3",
                "   Calling From───────] Seaside, ZZ                  Uploads Today─────] 1",
                "",
            }));
  // Colour lines are centred by what shows, not by bytes, and get no blanks at the end. Attributes
  // run on across line ends: the \x1b[1;32m closing the SysOp line colours the dots below it, and
  // the bold of the start-date line still holds for "currently".
  EXPECT_EQ(
      b.colour,
      Colour({
          Sp(17) + "\x1b[0mYour SysOp, Ann Keel,\x1b[1m is available\x1b[0m for chat.\x1b[1;32m",
          Sp(17) + Dots(44),
          Sp(9) + "\x1b[0;1m The \x1b[1;33mNight Harbor BBS\x1b[0;1m was started on January 5, "
                  "1993.  We are",
          Sp(7) + "currently a Public Access BBS configured as a \x1b[1;33mSingle Node "
                  "\x1b[0;1mSystem.",
          "",
          "\x1b[1;34m" + Dots(13) +
              "\x1b[0m Night Harbor's \x1b[1;36mStats for \x1b[0;36mMarch 7, 2026\x1b[1;36m at "
              "1:07 P.M.\x1b[1;34m" +
              Dots(13),
          "",
          kCalls + "123,456" + Sp(22) + kCallsToday + "42",
          kCallers + "1,234" + Sp(24) + kDoors + "7",
          kBaud + "14,400\x1b[1;33m /EC" + Sp(19) + kMessages + "12",
          kLastCaller + "────────\x1b[1;31m] \x1b[0;1mJoe Caller" + Sp(19) + kDownloads + "3",
          kFrom + "Seaside, ZZ" + Sp(18) + kUploads + "1",
          "",
      }));
}

TEST_F(WholeBulletinTest, MultiNodePrivateBoardWithALocalCaller) {
  Host.BoardName = ShortText("The Lantern");
  Host.System.SysopName = ShortText("Ole Brine");
  Host.Node.SysopAvailable = 0;
  Host.Node.PrivateAccess = 1;
  Host.System.NodeCount = 4;
  // The two-digit year is shown after "19", so 89 becomes 1989.
  Host.System.StartDate = ShortText("12-25-89");
  // A speed of "0" gives "Local Log On"; the text "LOCAL" in the next test does not.
  Host.Door.ConnectSpeed = ShortText("0");
  Host.System.TotalCalls = 9876543;
  // The largest 16-bit unsigned count must print as 65,535, while DoorsToday is signed and shows
  // -1 as it stands.
  Host.System.CallsToday = 65535;
  Host.TotalCallers = 0;
  Host.System.DoorsToday = -1;
  Host.System.MessagesToday = 0;
  Host.System.DownloadsToday = 1000;
  Host.System.UploadsToday = 250;
  Host.Last.LastCallerNode = ShortText("12");
  Host.Last.LastCallerLocation = ShortText("Dock 9, ZZ");
  TestEnv env;
  // Hour 0 must appear as 12 A.M., and minute 5 with its leading zero: 12:05 A.M.
  env.now = {2026, 12, 31, 0, 5, 0};

  Bulletins b = Compose(env);
  ASSERT_EQ(b.code, 0);
  EXPECT_EQ(b.plain,
            Plain({
                Sp(15) + "Your SysOp, Ole Brine, is NOT available for chat." + Sp(15),
                Sp(15) + Dots(49),
                Sp(9) + "The The Lantern BBS was started on December 25, 1989.  We are" + Sp(9),
                Sp(7) + "currently a Private Access BBS configured as a Four Node System." + Sp(8),
                "",
                Dots(11) + " The Lantern's Stats for December 31, 2026 at 12:05 A.M." + Dots(11),
                "",
                "   TOTAL Calls────────] 9,876,543                    Calls Today───────] 65,535",
                "   TOTAL Callers──────] 0                            Doors Today───────] -1",
                "   Current Baud Rate──] Local Log On                 Messages Today────] 0",
                "   Last Caller-Node 12] Joe Caller                   Downloads Today───] 1,000",
                "   Calling From───────] Dock 9, ZZ                   Uploads Today─────] 250",
                "",
            }));
  // The start-date line has 8 blanks here against 9 in the plain form. The colour text keeps a
  // blank before "The", making 62 columns instead of 61, and (79 - 62) / 2 rounds down to 8.
  EXPECT_EQ(b.colour,
            Colour({
                Sp(15) + "\x1b[0mYour SysOp, Ole Brine, is \x1b[1;5;31mNOT\x1b[0m available for "
                         "chat.\x1b[1;32m",
                Sp(15) + Dots(49),
                Sp(8) + "\x1b[0;1m The \x1b[1;33mThe Lantern BBS\x1b[0;1m was started on December "
                        "25, 1989.  We are",
                Sp(7) + "currently a Private Access BBS configured as a \x1b[1;33mFour Node "
                        "\x1b[0;1mSystem.",
                "",
                "\x1b[1;34m" + Dots(11) +
                    "\x1b[0m The Lantern's \x1b[1;36mStats for \x1b[0;36mDecember 31, "
                    "2026\x1b[1;36m at 12:05 A.M.\x1b[1;34m" +
                    Dots(11),
                "",
                kCalls + "9,876,543" + Sp(20) + kCallsToday + "65,535",
                kCallers + "0" + Sp(28) + kDoors + "-1",
                kLocalBaud + Sp(17) + kMessages + "0",
                kLastCaller + "-\x1b[0;36mNode\x1b[1;36m 12\x1b[1;31m] \x1b[0;1mJoe Caller" +
                    Sp(19) + kDownloads + "1,000",
                kFrom + "Dock 9, ZZ" + Sp(19) + kUploads + "250",
                "",
            }));
}

TEST_F(WholeBulletinTest, EmptyAndOverLongTexts) {
  const std::string board = "Harbourside Community Board of Lantern Quay X";  // 45 bytes
  std::string far;                                                            // 240 bytes
  // Ten bytes a turn, 24 times: long enough to overrun the location cell in both forms.
  for (int i = 0; i < 24; ++i) far += "Far Shore ";
  Host.BoardName = ShortText(board);
  Host.System.SysopName = ShortText();
  Host.System.StartDate = ShortText();
  // Zero nodes leaves out the number word, so the line reads "configured as a Node System."
  Host.System.NodeCount = 0;
  Host.Door.ConnectSpeed = ShortText("LOCAL");
  // The negative of this value does not fit in 32 bits, so code that groups digits after a plain
  // sign change would fail here.
  Host.System.TotalCalls = INT32_MIN;
  Host.System.CallsToday = 0;
  Host.TotalCallers = INT32_MAX;
  Host.System.DoorsToday = -32768;
  Host.System.MessagesToday = 65535;
  Host.System.DownloadsToday = 0;
  Host.System.UploadsToday = 7;
  Host.Last.LastCallerName = ShortText();
  // With no node number the label shows "-Node " and a single rule before the bracket, and the
  // empty name adds only blanks.
  Host.Last.LastCallerNode = ShortText();
  Host.Last.LastCallerLocation = ShortText(far);

  Bulletins b = Compose();
  ASSERT_EQ(b.code, 0);
  // The start-date text is 83 bytes: its trimmed first 79 fill the plain line. The title has no
  // room for dots. The location cell is cut at 255 bytes: 231 of the location stay in the plain
  // cell and 204 behind the 51 bytes of the colour label.
  std::string date_text = "The " + board + " BBS was started on , 19.  We are";
  // Without its leading blank, date_text is 82 bytes, so the cut at 79 drops "are" and leaves the
  // blank after "We" at the end. The location cell is full at 24 + 231 = 255 bytes, so "Uploads
  // Today" follows it with no padding.
  EXPECT_EQ(b.plain,
            Plain({
                Sp(21) + "Your SysOp, , is available for chat." + Sp(22),
                Sp(21) + Dots(36),
                date_text.substr(0, 79),
                Sp(10) + "currently a Public Access BBS configured as a Node System." + Sp(11),
                "",
                " " + board + "'s Stats for March 7, 2026 at 1:07 P.M.",
                "",
                "   TOTAL Calls────────] -2,147,483,648               Calls Today───────] 0",
                "   TOTAL Callers──────] 2,147,483,647                Doors Today───────] -32,768",
                "   Current Baud Rate──] Unable to report baud rate   Messages Today────] 65,535",
                "   Last Caller-Node ─]                             Downloads Today───] 0",
                "   Calling From───────] " + far.substr(0, 231) + "Uploads Today─────] 7",
                "",
            }));
  // The start-date sentence stays whole here, unlike in the plain form. The title opens with two
  // sequences in a row because zero dots stand between them. Escape bytes count towards the 255 of
  // the location cell, so its text ends 27 bytes earlier than in the plain one.
  EXPECT_EQ(
      b.colour,
      Colour({
          Sp(21) + "\x1b[0mYour SysOp, ,\x1b[1m is available\x1b[0m for chat.\x1b[1;32m",
          Sp(21) + Dots(36),
          "\x1b[0;1m The \x1b[1;33m" + board + " BBS\x1b[0;1m was started on , 19.  We are",
          Sp(10) + "currently a Public Access BBS configured as a \x1b[1;33mNode \x1b[0;1mSystem.",
          "",
          "\x1b[1;34m\x1b[0m " + board +
              "'s \x1b[1;36mStats for \x1b[0;36mMarch 7, 2026\x1b[1;36m at 1:07 P.M.\x1b[1;34m",
          "",
          kCalls + "-2,147,483,648" + Sp(15) + kCallsToday + "0",
          kCallers + "2,147,483,647" + Sp(16) + kDoors + "-32,768",
          kBaud + "Unable to report baud rate" + Sp(3) + kMessages + "65,535",
          kLastCaller + "-\x1b[0;36mNode\x1b[1;36m \x1b[0;31m─\x1b[1;31m] \x1b[0;1m" + Sp(28) +
              kDownloads + "0",
          kFrom + far.substr(0, 204) + kUploads + "7",
          "",
      }));
}

}  // namespace
}  // namespace karvo
