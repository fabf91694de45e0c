// Case, trimming, padding and centring of texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "textfmt/text.h"

namespace karvo {
namespace {

std::string Str(const ShortText& text) {
  return std::string(text.View());
}
// Going through a string_view keeps the length, so texts with a NUL inside arrive whole; a plain C
// string would end at the first NUL.
ShortText Text(const std::string& bytes) {
  return ShortText(std::string_view(bytes));
}
std::string Blanks(int n) {
  return std::string(n, ' ');
}

// Only "a" to "z" may change. The neighbours of the letter ranges, such as "`", "{", "@" and "[",
// guard against an off-by-one in the range check, and the bytes from 0x80 up guard against folding
// accented letters.
TEST(UpperTextTest, OnlySmallAsciiLettersChange) {
  EXPECT_EQ(Str(UpperText("Joe Caller")), "JOE CALLER");
  EXPECT_EQ(Str(UpperText("az{`@[09-!~")), "AZ{`@[09-!~");
  EXPECT_EQ(Str(UpperText("\x84\xA0\xE1\xFF")), "\x84\xA0\xE1\xFF");
  EXPECT_EQ(Str(UpperText("")), "");
  // Every byte keeps its place: no byte is dropped or added, NUL included.
  std::string all;
  // The loop ends at 254 to give 255 bytes, the longest text these tests expect a ShortText to
  // hold. The byte it leaves out, 0xFF, is checked above.
  for (int b = 0; b < 255; ++b) all += static_cast<char>(b);
  std::string expected = all;
  // The expected text is worked out apart from UpperText: small letters lie 0x20 above their
  // capitals, so 0x61 becomes 0x41.
  for (char& c : expected)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
  EXPECT_EQ(Str(UpperText(Text(all))), expected);
}

// Only the byte 0x20 counts as a blank. A tab, a NUL or 0xFF at an end stops the trimming and
// shields the blanks behind it, and blanks between words stay as they are.
TEST(TrimTextTest, BlanksOnlyAtBothEnds) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"  Night Harbor  ", "Night Harbor"},
      {"Night  Harbor", "Night  Harbor"},
      {"\tNight ", "\tNight"},
      {" Night\t", "Night\t"},
      {"\xFF x \xFF", "\xFF x \xFF"},
      {"", ""},
      {" ", ""},
      {Blanks(255), ""},
      {"x", "x"},
      {std::string("\0 x", 3), std::string("\0 x", 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("[" + c.in + "]");
    EXPECT_EQ(Str(TrimText(Text(c.in))), c.out);
  }
}

// A negative width acts as 0 and a width above 255 as 255, so "abc" gets at most 255 - 3 = 252
// blanks. When the text is too long, both functions keep its front: "abc" at width 2 is "ab" for
// PadLeft as well.
TEST(PadTest, FitsOrCutsToTheWidth) {
  const struct {
    std::string text;
    int16_t width;
    std::string left, right;
  } cases[] = {
      {"abc", 5, "  abc", "abc  "},
      {"abc", 4, " abc", "abc "},
      {"abc", 3, "abc", "abc"},
      {"abc", 2, "ab", "ab"},
      {"abc", 1, "a", "a"},
      {"abc", 0, "", ""},
      {"abc", -1, "", ""},
      {"abc", INT16_MIN, "", ""},
      {"", 0, "", ""},
      {"", 3, "   ", "   "},
      {" a ", 5, "   a ", " a   "},
      {"abc", 255, Blanks(252) + "abc", "abc" + Blanks(252)},
      {"abc", 256, Blanks(252) + "abc", "abc" + Blanks(252)},
      {"abc", 300, Blanks(252) + "abc", "abc" + Blanks(252)},
      {"abc", INT16_MAX, Blanks(252) + "abc", "abc" + Blanks(252)},
      {std::string(255, 'x'), 300, std::string(255, 'x'), std::string(255, 'x')},
      {std::string(255, 'x'), 254, std::string(254, 'x'), std::string(254, 'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("[" + c.text + "] to " + std::to_string(c.width));
    EXPECT_EQ(Str(PadLeft(Text(c.text), c.width)), c.left);
    EXPECT_EQ(Str(PadRight(Text(c.text), c.width)), c.right);
  }
}

// The text is trimmed first, then the blanks left over are halved with the front half rounded
// down: "Night Harbor" is 12 bytes, 79 - 12 = 67, so 33 go in front and 34 behind. Trimming has to
// come before cutting, or "  abc  " at width 1 would give a blank instead of "a".
TEST(CenterTextTest, TrimsThenCentresWithTheOddBlankBehind) {
  const struct {
    std::string text;
    int16_t width;
    std::string out;
  } cases[] = {
      {"  abc  ", 9, "   abc   "},
      {"abcd", 9, "  abcd   "},
      {"  abc", 9, "   abc   "},
      {"abc  ", 9, "   abc   "},
      {" a b ", 6, " a b  "},
      {"abc", 3, "abc"},
      {"abc", 4, "abc "},
      {"abc", 2, "ab"},
      {"  abc  ", 1, "a"},
      {"abc", 0, ""},
      {"abc", -5, ""},
      {"abc", INT16_MIN, ""},
      {"Night Harbor", 79, Blanks(33) + "Night Harbor" + Blanks(34)},
      {"Night Harbo", 79, Blanks(34) + "Night Harbo" + Blanks(34)},
      {"", 79, Blanks(79)},
      {Blanks(10), 79, Blanks(79)},
      {"", 0, ""},
      {" " + std::string(85, 'x') + " ", 79, std::string(79, 'x')},
      {"\t" + std::string(84, 'x'), 79, "\t" + std::string(78, 'x')},
      // Past 255 the two pads clamp separately: W - pad = 151 places the text, then 255 ends it.
      {"abc", 300, Blanks(148) + "abc" + Blanks(104)},
      {"abc", INT16_MAX, Blanks(252) + "abc"},
      {"", INT16_MAX, Blanks(255)},
      {std::string(255, 'x'), INT16_MAX, std::string(255, 'x')},
  };
  // At width INT16_MAX the front pad alone already fills the 255 bytes, so "abc" ends up at the
  // very end with nothing behind it, unlike at width 300, where 148 blanks in front leave room for
  // 104 behind.
  for (const auto& c : cases) {
    SCOPED_TRACE("[" + c.text + "] in " + std::to_string(c.width));
    EXPECT_EQ(Str(CenterText(Text(c.text), c.width)), c.out);
  }
}

}  // namespace
}  // namespace karvo
