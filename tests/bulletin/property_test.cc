// Over many generated boards: the colour bulletin shows what the plain one shows, line by line;
// both open with the control line and end with 0x10 0x0C; no caller's control byte gets through.
#include <gtest/gtest.h>

#include <climits>
#include <random>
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
using testing::VisibleText;

class Generator {
 public:
  explicit Generator(unsigned seed) : random_(seed) {}

  int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  template <typename T>
  T Pick(std::initializer_list<T> choices) {
    return choices.begin()[Between(0, static_cast<int>(choices.size()) - 1)];
  }
  // Printable bytes, as a sysop types them (blanks, ASCII, code page 437 letters).
  std::string Printable(int max_length) {
    std::string text;
    for (int n = Between(0, max_length); n > 0; --n)
      text += static_cast<char>(Between(0, 9) == 0 ? Between(0x80, 0xFE) : Between(0x20, 0x7E));
    return text;
  }
  // Any bytes at all, as a caller might type them.
  std::string AnyBytes(int max_length) {
    std::string text;
    for (int n = Between(0, max_length); n > 0; --n) text += static_cast<char>(Between(0, 255));
    return text;
  }

 private:
  std::mt19937 random_;
};

// Texts stay short enough that no line is cut at 79 columns or 255 bytes: there the two forms
// part by design (tested on their own).
void GenerateBoard(Generator& g, TestEnv& env) {
  SetDefaultBoard();
  Host.BoardName = ShortText(g.Printable(27));
  Host.System.SysopName = ShortText(g.Printable(39));
  Host.Node.SysopAvailable = static_cast<uint8_t>(g.Pick({0, 1, 255}));
  Host.Node.PrivateAccess = static_cast<uint8_t>(g.Pick({0, 1, 255}));
  Host.System.NodeCount = static_cast<uint8_t>(g.Between(0, 255));
  Host.System.StartDate = ShortText(g.Pick<std::string>(
      {"01-05-93", "12-25-03", "3-04-92", "", "AB-CD-EF", "07-00-7", g.Printable(9)}));
  Host.Door.ConnectSpeed = ShortText(
      g.Pick<std::string>({"0", "", "LOCAL", "2400", "9600", "14400", "-1", "2147483647", "28800 ",
                           " 300", std::to_string(g.Between(INT_MIN, INT_MAX))}));
  Host.Door.ErrorCorrection = ShortText(g.Pick<std::string>({"TRUE", "true", "", "FALSE"}));
  Host.System.TotalCalls = g.Between(INT_MIN, INT_MAX);
  Host.TotalCallers = g.Between(0, INT_MAX);
  Host.System.CallsToday = static_cast<uint16_t>(g.Between(0, 65535));
  Host.System.MessagesToday = static_cast<uint16_t>(g.Between(0, 65535));
  Host.System.UploadsToday = static_cast<uint16_t>(g.Between(0, 65535));
  Host.System.DownloadsToday = static_cast<uint16_t>(g.Between(0, 65535));
  Host.System.DoorsToday = static_cast<int16_t>(g.Between(-32768, 32767));
  Host.Last.LastCallerName = ShortText(g.AnyBytes(40));
  Host.Last.LastCallerLocation = ShortText(g.AnyBytes(40));
  Host.Last.LastCallerNode = ShortText(g.AnyBytes(3));
  env.now = {g.Between(1980, 2099), g.Between(1, 12), g.Between(1, 28),
             g.Between(0, 23),      g.Between(0, 59), g.Between(0, 59)};
}

std::string TrimRight(std::string text) {
  return text.erase(text.find_last_not_of(' ') + 1);
}
std::string Trim(std::string text) {
  text = TrimRight(text);
  return text.erase(0, text.find_first_not_of(' '));
}

// Bytes below 0x20 and 0x7F other than those the bulletin itself writes.
bool HasStrayControl(const std::string& line, bool colour) {
  for (unsigned char byte : line)
    if ((byte < 0x20 || byte == 0x7F) && !(colour && byte == 0x1B)) return true;
  return false;
}

TEST(BulletinPropertyTest, ColourShowsWhatPlainShowsOnEveryBoard) {
  ScratchDir dir;
  Generator g(20260307);
  const char full_block = Cp("█")[0];
  const char upper_half = Cp("▀")[0];
  for (int board = 0; board < 200; ++board) {
    SCOPED_TRACE("board " + std::to_string(board));
    TestEnv env;
    GenerateBoard(g, env);
    Bulletins b = Compose(env);
    ASSERT_EQ(b.code, 0);
    ASSERT_EQ(b.plain_lines.size(), static_cast<size_t>(testing::kLineCount));
    ASSERT_EQ(b.colour_lines.size(), static_cast<size_t>(testing::kLineCount));
    EXPECT_EQ(b.plain_lines[testing::kControlLine], "\x02\x03\x0C");
    EXPECT_EQ(b.colour_lines[testing::kControlLine], "\x02\x03\x0C");
    EXPECT_TRUE(b.plain.ends_with("\x10\x0C"));
    EXPECT_TRUE(b.colour.ends_with("\x10\x0C"));

    for (int i = 1; i < testing::kLineCount; ++i) {
      SCOPED_TRACE("line " + std::to_string(i + 1));
      std::string plain = b.plain_lines[i];
      std::string colour = b.colour_lines[i];
      if (i == testing::kCreditLine) {
        plain.resize(plain.size() - 2);  // the closing 0x10 0x0C
        colour.resize(colour.size() - 2);
      }
      EXPECT_FALSE(HasStrayControl(plain, false));
      EXPECT_FALSE(HasStrayControl(colour, true));
      std::string error;
      std::string visible = VisibleText(colour, &error);
      EXPECT_EQ(error, "");
      bool banner = i >= testing::kBannerFirst && i < testing::kBannerFirst + 8;
      if (banner) {
        // The top edge and the bars draw their full blocks as upper halves.
        ASSERT_EQ(visible.size(), plain.size());
        for (size_t k = 0; k < plain.size(); ++k)
          if (plain[k] == full_block && visible[k] == upper_half) visible[k] = full_block;
        EXPECT_EQ(visible, plain);
      } else if (i == testing::kStartDateLine) {
        // The plain text is trimmed before centring; the colour text keeps its blank.
        EXPECT_EQ(Trim(visible), Trim(plain));
      } else {
        EXPECT_EQ(TrimRight(visible), TrimRight(plain));
      }
    }
    if (::testing::Test::HasFailure()) break;
  }
}

}  // namespace
}  // namespace karvo
