// The banner: its drawing, where the letters' strokes meet the top edge and cross the bars, and
// the colour lines derived from the plain ones.
#include "bulletin/banner.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/bulletin/bulletin_support.h"

namespace karvo {
namespace {

using testing::Cp;
using testing::ExpectedBannerColour;
using testing::ExpectedBannerPlain;
using testing::VisibleText;

std::string Plain(int line) {
  return std::string(kBanner.lines[line - 1].plain.View());
}

std::string Colour(int line) {
  const BannerLine& banner_line = kBanner.lines[line - 1];
  std::string colour;
  for (int piece = 0; piece < banner_line.pieces; ++piece)
    colour += banner_line.colour[piece].View();
  return colour;
}

unsigned char Cell(int line, int column) {
  std::string text = Plain(line);
  return column <= static_cast<int>(text.size()) ? text[column - 1] : ' ';
}

// The columns of `line` that hold `cell`.
std::set<int> ColumnsOf(int line, const std::string& cell) {
  std::set<int> columns;
  std::string text = Plain(line);
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == Cp(cell)[0]) columns.insert(static_cast<int>(i) + 1);
  return columns;
}

std::set<int> NameColumnsWhere(int line, bool (*arm)(unsigned char)) {
  std::set<int> columns;
  for (int column = kNameFirstColumn; column <= kNameLastColumn; ++column)
    if (arm(Cell(line, column))) columns.insert(column);
  return columns;
}

TEST(BannerTest, PlainLinesAreTheDrawing) {
  const int lengths[kBannerLineCount] = {66, 66, 77, 66, 66, 66, 66, 12};
  std::vector<std::string> expected = ExpectedBannerPlain();
  for (int line = 1; line <= kBannerLineCount; ++line) {
    SCOPED_TRACE("line " + std::to_string(line));
    EXPECT_EQ(Plain(line), expected[line - 1]);
    EXPECT_EQ(static_cast<int>(Plain(line).size()), lengths[line - 1]);
    EXPECT_NE(Plain(line).back(), ' ');
  }
}

TEST(BannerTest, StrokesMeetTheTopEdgeAndCrossTheBarsWhereTheLettersAre) {
  // The top edge: a joint wherever a letter's stroke on line 2 reaches up.
  EXPECT_EQ(ColumnsOf(1, "┬"), (std::set<int>{24, 26, 36, 39}));
  EXPECT_EQ(ColumnsOf(1, "┬"), NameColumnsWhere(2, UpArm));

  // Each bar: a stroke wherever the letters above reach down, and every such stroke arrives in
  // the letters below with an upward arm (and no letter below reaches up anywhere else).
  EXPECT_EQ(ColumnsOf(3, "│"), (std::set<int>{24, 26, 28, 30, 32, 34, 36, 39, 41, 43}));
  EXPECT_EQ(ColumnsOf(5, "│"), (std::set<int>{24, 25, 28, 30, 32, 33, 37, 38, 41, 43}));
  for (int bar : {3, 5}) {
    SCOPED_TRACE("bar on line " + std::to_string(bar));
    EXPECT_EQ(ColumnsOf(bar, "│"), NameColumnsWhere(bar - 1, DownArm));
    EXPECT_EQ(ColumnsOf(bar, "│"), NameColumnsWhere(bar + 1, UpArm));
  }

  // K's lower leg on line 7 hangs from strokes on line 6.
  for (int column : NameColumnsWhere(7, UpArm)) EXPECT_TRUE(DownArm(Cell(6, column))) << column;
  EXPECT_EQ(NameColumnsWhere(7, UpArm), (std::set<int>{24, 25}));
}

TEST(BannerTest, ArmsOfTheBoxCharacters) {
  struct Case {
    const char* cell;
    bool up, down;
  };
  const Case cases[] = {
      {"│", true, true},   {"├", true, true},   {"┬", false, true},  {"┴", true, false},
      {"┌", false, true},  {"┐", false, true},  {"└", true, false},  {"┘", true, false},
      {"─", false, false}, {" ", false, false}, {"█", false, false},
  };
  for (const Case& c : cases) {
    unsigned char cell = Cp(c.cell)[0];
    EXPECT_EQ(UpArm(cell), c.up) << c.cell;
    EXPECT_EQ(DownArm(cell), c.down) << c.cell;
  }
}

TEST(BannerTest, ColourLinesFollowTheColourScheme) {
  std::vector<std::string> expected = ExpectedBannerColour();
  for (int line = 1; line <= kBannerLineCount; ++line) {
    SCOPED_TRACE("line " + std::to_string(line));
    EXPECT_EQ(Colour(line), expected[line - 1]);
    // The bars are written in two pieces, each line otherwise in one.
    EXPECT_EQ(kBanner.lines[line - 1].pieces, line == 3 || line == 5 ? 2 : 1);
  }
}

TEST(BannerTest, ColourLinesShowThePlainCells) {
  // Every column of the plain line, with a full block of the edge and the bars shown as an
  // upper half over a background of its hue.
  const std::string full = Cp("█");
  const std::string upper_half = Cp("▀");
  for (int line = 1; line <= kBannerLineCount; ++line) {
    SCOPED_TRACE("line " + std::to_string(line));
    std::string error;
    std::string visible = VisibleText(Colour(line), &error);
    EXPECT_EQ(error, "");
    std::string plain = Plain(line);
    ASSERT_EQ(visible.size(), plain.size());
    for (size_t i = 0; i < plain.size(); ++i) {
      bool edge_line = line == 1 || line == 3 || line == 5;
      bool shown_as_half = edge_line && plain[i] == full[0] && visible[i] == upper_half[0];
      if (!shown_as_half) {
        EXPECT_EQ(visible[i], plain[i]) << "column " << i + 1;
      }
    }
  }
}

}  // namespace
}  // namespace karvo
