// Number parsing, decimal texts, grouped number texts and connection speeds.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "textfmt/numbers.h"

namespace karvo {
namespace {

// ParseNumber reports success as position 0. On failure the value is 0 and the position, counted
// from 1, points at the byte that stopped it, or one past the end when the text ran out: "12x"
// gives 3, "-" gives 2 and the empty text gives 1.
TEST(NumberTest, ParseNumber) {
  struct Case {
    std::string text;
    int32_t value;
    int position;
  };
  // Decimal overflow is blamed on the digit that goes too far, so "99999999999" stops at 10, not
  // 11. Hex digits fill the 32 bits directly, which is why "$FFFFFFFF" is -1 rather than an
  // overflow; a ninth significant digit fails, at position 10 because the "$" counts too.
  const std::vector<Case> cases = {
      {"0", 0, 0},
      {"42", 42, 0},
      {"   42", 42, 0},
      {"+7", 7, 0},
      {"-7", -7, 0},
      {"007", 7, 0},
      {"2147483647", 2147483647, 0},
      {"-2147483648", INT32_MIN, 0},
      {"2147483648", 0, 10},
      {"-2147483649", 0, 11},
      {"99999999999", 0, 10},
      {"$ff", 255, 0},
      {"$Ff", 255, 0},
      {"-$10", -16, 0},
      {"$7FFFFFFF", 2147483647, 0},
      {"$80000000", INT32_MIN, 0},
      {"$FFFFFFFF", -1, 0},
      {"$000000001", 1, 0},  // leading zeros are not significant
      {"$100000000", 0, 10},
      {"$fg", 0, 3},
      {"", 0, 1},
      {"   ", 0, 4},
      {"-", 0, 2},
      {"+-1", 0, 2},
      {"$", 0, 2},
      {"12x", 0, 3},
      {"12 ", 0, 3},  // trailing blanks fail
      {" 1 2", 0, 3},
      {"\t1", 0, 1},  // only 0x20 is a blank
      {"1.5", 0, 2},
      {"- 1", 0, 2},
  };
  for (const Case& c : cases) {
    ParsedNumber parsed = ParseNumber(ShortText(c.text));
    // The quotes in the failure message make leading and trailing blanks visible, as several cases
    // differ only in those.
    EXPECT_EQ(parsed.value, c.value) << '"' << c.text << '"';
    EXPECT_EQ(parsed.position, c.position) << '"' << c.text << '"';
  }
}

// INT32_MIN is the edge here: its magnitude, 2147483648, does not fit an int32_t, so a conversion
// that simply negates the value first would overflow.
TEST(NumberTest, NumberText) {
  const std::vector<std::pair<int32_t, std::string>> cases = {{0, "0"},
                                                              {7, "7"},
                                                              {-1, "-1"},
                                                              {1000, "1000"},
                                                              {INT32_MAX, "2147483647"},
                                                              {INT32_MIN, "-2147483648"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(NumberText(value).View(), text);
}

// Groups are counted from the right over the digits alone. The sign takes no place in a group, so
// -123456 gives "-123,456" and -123 gets no comma after its sign.
TEST(GroupThousandsTest, CommaBeforeEveryGroupOfThree) {
  const struct {
    int32_t value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {7, "7"},
      {99, "99"},
      {999, "999"},
      {1000, "1,000"},
      {9600, "9,600"},
      {65535, "65,535"},
      {100000, "100,000"},
      {999999, "999,999"},
      {1000000, "1,000,000"},
      {12345678, "12,345,678"},
      {999999999, "999,999,999"},
      {1000000000, "1,000,000,000"},
      {INT32_MAX, "2,147,483,647"},
      // Below zero the sign stays in front of the grouped digits.
      {-1, "-1"},
      {-123, "-123"},
      {-1000, "-1,000"},
      {-1234, "-1,234"},
      {-123456, "-123,456"},
      {-1234567, "-1,234,567"},
      {-123456789, "-123,456,789"},
      {INT32_MIN, "-2,147,483,648"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(GroupThousands(c.value).View(), c.text);
  }
}

// The limit is exclusive: 9600 stays plain and 9601 is the first grouped value. Negative values
// lie below the limit, so -14400 stays "-14400" here, where the general grouping would put a comma
// in.
TEST(FormatBaudTest, GroupedOnlyAboveNineThousandSixHundred) {
  const struct {
    int32_t value;
    const char* text;
  } cases[] = {
      {300, "300"},
      {2400, "2400"},
      {9599, "9599"},
      {9600, "9600"},
      {9601, "9,601"},
      {14400, "14,400"},
      {115200, "115,200"},
      {1000000, "1,000,000"},
      {INT32_MAX, "2,147,483,647"},
      {0, "0"},
      {-1, "-1"},
      {-14400, "-14400"},
      {INT32_MIN, "-2147483648"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(FormatBaud(c.value).View(), c.text);
  }
}

}  // namespace
}  // namespace karvo
