// The colour lines of the statistics table, each written out whole: every form of the speed cell
// and of the last-caller cell, and every label, with the blanks between the cells and the right
// cell's value.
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

// One run of the composer: four settings laid over the default board, then the line to look at and
// the two cells it must consist of.
struct Case {
  const char* name;
  // "0" stands for a local log-on, text that is no number gives the "Unable" wording, and a number
  // is shown as the speed.
  const char* connect_speed;
  // "TRUE" adds " /EC" behind a numeric speed; it has no effect on the other two forms.
  const char* error_correction;
  int node_count;
  // Shown only when node_count is not 1, which is why the single-node case has no node in its
  // label.
  const char* last_caller_node;
  int line;
  const char* left;  // the left cell, UTF-8
  // In these cases 29 less the visible width of the left value, colour sequences not counted:
  // "123,456" has 7 characters and gets 22, "Joe Caller" has 10 and gets 19. With a 24-column
  // label the right cell then starts at column 54.
  int blanks;        // between the cells
  const char* right;
};

// The default board: 123,456 calls, 1,234 callers, 42 calls, 7 doors, 12 messages, 3 downloads
// and 1 upload today; the last caller Joe Caller of Seaside, ZZ.
const Case kCases[] = {
    {"row 1", "14400", "TRUE", 1, "1", testing::kRow1,
     "\x1b[1;32m   TOTAL Calls\x1b[0;32m────────\x1b[1;32m] \x1b[0;1m123,456", 22,
     "\x1b[1;35mCalls Today\x1b[0;35m───────\x1b[1;35m] \x1b[0;1m42"},
    {"row 2", "14400", "TRUE", 1, "1", testing::kRow2,
     "\x1b[1;32m   TOTAL Callers\x1b[0;32m──────\x1b[1;32m] \x1b[0;1m1,234", 24,
     "\x1b[1;35mDoors Today\x1b[0;35m───────\x1b[1;35m] \x1b[0;1m7"},
    {"speed not a number", "LOCAL", "TRUE", 1, "1", testing::kRow3,
     "\x1b[1;32m   Current Baud Rate\x1b[0;32m──\x1b[1;32m] \x1b[0;1mUnable to report baud rate", 3,
     "\x1b[1;35mMessages Today\x1b[0;35m────\x1b[1;35m] \x1b[0;1m12"},
    {"speed 0", "0", "TRUE", 1, "1", testing::kRow3,
     "\x1b[1;32m   Current Baud Rate\x1b[0;32m──\x1b[1;32m] \x1b[0;1;5;34mLocal Log On\x1b[0m", 17,
     "\x1b[1;35mMessages Today\x1b[0;35m────\x1b[1;35m] \x1b[0;1m12"},
    {"speed with TRUE", "14400", "TRUE", 1, "1", testing::kRow3,
     "\x1b[1;32m   Current Baud Rate\x1b[0;32m──\x1b[1;32m] \x1b[0;1m14,400\x1b[1;33m /EC", 19,
     "\x1b[1;35mMessages Today\x1b[0;35m────\x1b[1;35m] \x1b[0;1m12"},
    {"speed without TRUE", "2400", "FALSE", 1, "1", testing::kRow3,
     "\x1b[1;32m   Current Baud Rate\x1b[0;32m──\x1b[1;32m] \x1b[0;1m2400\x1b[1;33m", 25,
     "\x1b[1;35mMessages Today\x1b[0;35m────\x1b[1;35m] \x1b[0;1m12"},
    {"single node", "14400", "TRUE", 1, "1", testing::kRow4,
     "\x1b[1;31m   Last Caller\x1b[0;31m────────\x1b[1;31m] \x1b[0;1mJoe Caller", 19,
     "\x1b[1;35mDownloads Today\x1b[0;35m───\x1b[1;35m] \x1b[0;1m3"},
    {"one-byte node", "14400", "TRUE", 4, "3", testing::kRow4,
     "\x1b[1;31m   Last Caller\x1b[0;31m-\x1b[0;36mNode\x1b[1;36m 3\x1b[0;31m─\x1b[1;31m] "
     "\x1b[0;1mJoe Caller",
     19, "\x1b[1;35mDownloads Today\x1b[0;35m───\x1b[1;35m] \x1b[0;1m3"},
    {"two-byte node", "14400", "TRUE", 16, "15", testing::kRow4,
     "\x1b[1;31m   Last Caller\x1b[0;31m-\x1b[0;36mNode\x1b[1;36m 15\x1b[1;31m] \x1b[0;1mJoe "
     "Caller",
     19, "\x1b[1;35mDownloads Today\x1b[0;35m───\x1b[1;35m] \x1b[0;1m3"},
    {"row 5", "14400", "TRUE", 1, "1", testing::kRow5,
     "\x1b[1;31m   Calling From\x1b[0;31m───────\x1b[1;31m] \x1b[0;1mSeaside, ZZ", 18,
     "\x1b[1;35mUploads Today\x1b[0;35m─────\x1b[1;35m] \x1b[0;1m1"},
};

TEST(ColourCellsTest, EachCellIsWrittenAsItsLiteral) {
  // One directory serves all cases; each run leaves its bulletins there under the same two names.
  ScratchDir dir;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Host is global, so without this reset a case would inherit the speed or node of the case
    // before it.
    SetDefaultBoard();
    Host.Door.ConnectSpeed = ShortText(c.connect_speed);
    Host.Door.ErrorCorrection = ShortText(c.error_correction);
    Host.System.NodeCount = static_cast<uint8_t>(c.node_count);
    Host.Last.LastCallerNode = ShortText(c.last_caller_node);
    Bulletins b = Compose();
    // A failed run ends the whole test here, and the remaining cases are not tried.
    ASSERT_EQ(b.code, 0);
    // Guards the index below: a shorter bulletin would otherwise be read past its end.
    ASSERT_EQ(b.colour_lines.size(), static_cast<size_t>(testing::kLineCount));
    // The whole line is compared, so stray blanks or a colour sequence behind the right cell would
    // fail too. Cp makes each "─" a single byte, as in the file.
    EXPECT_EQ(b.colour_lines[c.line], Cp(c.left) + Sp(c.blanks) + Cp(c.right));
  }
}

}  // namespace
}  // namespace karvo
