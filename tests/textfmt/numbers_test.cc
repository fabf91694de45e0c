// Grouped number texts and connection speeds.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "textfmt/numbers.h"

namespace karvo {
namespace {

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
