// The DOS run-time's pure pieces, built for the host under other names and checked against the
// host's own C library and 64-bit arithmetic: the division helpers over a table of edge values
// and a spread of operands of every width, and the memory and string functions over overlapping
// ranges, high bytes and missing bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#define KARVO_DOS_NAME(name) dos_##name
#include "platform/dos/rt_divide.cc"
#include "platform/dos/rt_string.cc"

namespace {

// Operands of every bit width with the bits that make long division go wrong: all ones, one bit,
// a high bit set, the 32-bit boundary on either side.
std::vector<uint64_t> Operands() {
  std::vector<uint64_t> values = {0,
                                  1,
                                  2,
                                  3,
                                  7,
                                  10,
                                  0xFFFF,
                                  0x10000,
                                  0xFFFFFFFFu,
                                  0x100000000u,
                                  0x100000001u,
                                  0x7FFFFFFFFFFFFFFFu,
                                  0x8000000000000000u,
                                  0xFFFFFFFFFFFFFFFFu,
                                  0xFFFFFFFF00000000u};
  uint64_t state = 0x9E3779B97F4A7C15u;
  for (int width = 1; width <= 64; ++width) {
    for (int i = 0; i < 4; ++i) {
      state = state * 6364136223846793005u + 1442695040888963407u;
      uint64_t mask = width == 64 ? ~uint64_t{0} : (uint64_t{1} << width) - 1;
      values.push_back((state & mask) | (uint64_t{1} << (width - 1)));
    }
  }
  return values;
}

TEST(DosDivision, UnsignedQuotientAndRemainderAsTheHostsForEveryPair) {
  std::vector<uint64_t> values = Operands();
  for (uint64_t dividend : values) {
    for (uint64_t divisor : values) {
      if (divisor == 0) continue;
      uint64_t rest = 1234;
      uint64_t quotient = dos___udivmoddi4(dividend, divisor, &rest);
      ASSERT_EQ(quotient, dividend / divisor) << dividend << " / " << divisor;
      ASSERT_EQ(rest, dividend % divisor) << dividend << " % " << divisor;
      ASSERT_EQ(dos___udivdi3(dividend, divisor), dividend / divisor);
      ASSERT_EQ(dos___umoddi3(dividend, divisor), dividend % divisor);
    }
  }
}

TEST(DosDivision, SignedRoundsTowardsZeroWithTheDividendsSign) {
  std::vector<int64_t> values;
  for (uint64_t value : Operands()) {
    values.push_back(static_cast<int64_t>(value));
    values.push_back(static_cast<int64_t>(0 - value));
  }
  for (int64_t dividend : values) {
    for (int64_t divisor : values) {
      if (divisor == 0 || (dividend == INT64_MIN && divisor == -1)) continue;
      int64_t rest = 1234;
      int64_t quotient = dos___divmoddi4(dividend, divisor, &rest);
      ASSERT_EQ(quotient, dividend / divisor) << dividend << " / " << divisor;
      ASSERT_EQ(rest, dividend % divisor) << dividend << " % " << divisor;
      ASSERT_EQ(dos___divdi3(dividend, divisor), dividend / divisor);
      ASSERT_EQ(dos___moddi3(dividend, divisor), dividend % divisor);
    }
  }
}

TEST(DosDivision, ByZeroGivesAllOnesAndTheDividendBack) {
  for (uint64_t dividend : {uint64_t{0}, uint64_t{5}, uint64_t{0x123456789u}}) {
    uint64_t rest = 0;
    EXPECT_EQ(dos___udivmoddi4(dividend, 0, &rest), ~uint64_t{0});
    EXPECT_EQ(rest, dividend);
  }
}

int Sign(int value) {
  return (value > 0) - (value < 0);
}

TEST(DosMemory, MovesOfEveryOverlapComeOutAsTheHosts) {
  for (int from = 0; from < 24; ++from) {
    for (int to = 0; to < 24; ++to) {
      for (int count = 0; count <= 16; ++count) {
        unsigned char ours[48], host[48];
        for (int i = 0; i < 48; ++i) ours[i] = host[i] = static_cast<unsigned char>(i * 7 + 1);
        EXPECT_EQ(dos_memmove(ours + to, ours + from, count), ours + to);
        std::memmove(host + to, host + from, count);
        ASSERT_EQ(std::memcmp(ours, host, sizeof ours), 0)
            << "from " << from << " to " << to << " count " << count;
      }
    }
  }
}

TEST(DosMemory, CopySetCompareAndFind) {
  unsigned char bytes[16];
  EXPECT_EQ(dos_memset(bytes, 0x1A5, sizeof bytes), bytes);
  for (unsigned char byte : bytes) EXPECT_EQ(byte, 0xA5);  // the low byte of the int only
  const char source[] = "KARVO.DAT\xFA\0tail";
  char copy[sizeof source] = {};
  EXPECT_EQ(dos_memcpy(copy, source, sizeof source), copy);
  EXPECT_EQ(std::memcmp(copy, source, sizeof source), 0);

  // The sign as the host's, bytes above 7Fh counting as large.
  const unsigned char cases[][2] = {{0x80, 0x7F}, {0x7F, 0x80}, {0xFF, 0x00}, {0x41, 0x41}};
  for (const auto& pair : cases) {
    unsigned char left[3] = {'A', pair[0], 0};
    unsigned char right[3] = {'A', pair[1], 9};
    EXPECT_EQ(Sign(dos_memcmp(left, right, 3)), Sign(std::memcmp(left, right, 3)))
        << int{pair[0]} << " " << int{pair[1]};
    EXPECT_EQ(dos_memcmp(left, right, 1), 0);  // only the bytes asked for
  }

  EXPECT_EQ(dos_memchr(source, '\xFA', sizeof source), source + 9);
  EXPECT_EQ(dos_memchr(source, 't', sizeof source), source + 11);  // past a NUL
  EXPECT_EQ(dos_memchr(source, 't', 11), nullptr);                 // not past the count
  EXPECT_EQ(dos_memchr(source, 'K' + 256, 1), source);             // the byte of the int
}

TEST(DosStrings, LengthCopyCompareAndLastPlace) {
  const char* texts[] = {"", "A", "C:\\SF\\DATA\\", "ALL.BBS.karvo-new-k3Xz9Q", "\xFA\xFA"};
  for (const char* text : texts) {
    EXPECT_EQ(dos_strlen(text), std::strlen(text)) << text;
    char copy[32];
    std::memset(copy, 'x', sizeof copy);
    EXPECT_EQ(dos_strcpy(copy, text), copy);
    EXPECT_STREQ(copy, text);
    EXPECT_EQ(copy[std::strlen(text) + 1], 'x');  // nothing written past the NUL
    for (int byte : {'\\', '.', 'A', '\xFA', '\0', 'q'}) {
      EXPECT_EQ(dos_strrchr(text, byte), std::strrchr(text, byte)) << text << " " << byte;
    }
    for (const char* other : texts) {
      EXPECT_EQ(Sign(dos_strcmp(text, other)), Sign(std::strcmp(text, other)))
          << text << " " << other;
    }
  }
  EXPECT_EQ(Sign(dos_strcmp("AB", "ABC")), -1);
  EXPECT_EQ(Sign(dos_strcmp("\xFA", "A")), 1);
}

}  // namespace
