// A probe of the DOS run-time: the start-up (a cleared .bss, a static constructor, a data segment
// apart from the code), the link (an inline table and function shared with a second object), the
// memory and string functions and the 64-bit division, each result
// written as a line. The same source is built for the host with its own C library and libgcc, and
// scripts/build-dos's DOSBox check compares the two consoles and exit codes byte for byte, so
// each line's expectation comes from the host, not from the code under test.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "tests/dos/rt_probe_shared.h"

#ifdef KARVO_DOS_PROBE_HOST
#include <unistd.h>
namespace {
void Out(const char* bytes, size_t count) {
  if (write(1, bytes, count) != static_cast<ssize_t>(count)) _exit(3);
}
}  // namespace
extern "C" int DosMain();
int main() {
  return DosMain();
}
#else
#include "platform/dos/dos_calls.h"
namespace {
void Out(const char* bytes, size_t count) {
  uint16_t written = 0;
  if (karvo::dos::WriteHandle(1, bytes, static_cast<uint16_t>(count), &written) != 0 ||
      written != count)
    karvo::dos::Exit(3);
}
}  // namespace
#endif

namespace {

void Text(const char* text) {
  Out(text, strlen(text));
}

// Decimal digits through 64-bit division, so that printing tests the helpers too.
void Unsigned(uint64_t value) {
  char digits[21];
  int at = sizeof digits;
  do {
    digits[--at] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  Out(digits + at, sizeof digits - at);
}

void Signed(int64_t value) {
  if (value < 0) {
    Text("-");
    Unsigned(0 - static_cast<uint64_t>(value));
  } else {
    Unsigned(static_cast<uint64_t>(value));
  }
}

void Line(const char* label, int64_t value) {
  Text(label);
  Text(" ");
  Signed(value);
  Text("\r\n");
}

// Kept from folding: the divisions must happen at run time, in the helpers.
template <typename T>
T Opaque(T value) {
  asm volatile("" : "+m"(value));
  return value;
}

// A static constructor: the start-up must have run it before DosMain.
struct Constructed {
  Constructed() : mark(Opaque(4242)) {}
  int mark;
};
Constructed constructed;

// Must be all zero at the start, although DOS does not clear a program's memory.
unsigned char cleared[4000];

// A virtual call and a switch's jump table: code offsets held in the data segment.
struct Shape {
  virtual int Sides() const = 0;
};
struct Triangle : Shape {
  int Sides() const override { return 3; }
};
struct Hexagon : Shape {
  int Sides() const override { return 6; }
};

int Spread(int which) {
  switch (which) {
    case 0:
      return 11;
    case 1:
      return 23;
    case 2:
      return 37;
    case 3:
      return 41;
    case 4:
      return 59;
    case 5:
      return 67;
    case 6:
      return 73;
    case 7:
      return 89;
    default:
      return -1;
  }
}

const uint64_t kDividends[] = {0,
                               1,
                               9,
                               10,
                               4294967295u,
                               4294967296u,
                               0x123456789ABCDEF0u,
                               0xFFFFFFFFFFFFFFFFu,
                               0x8000000000000000u,
                               1000000000000000000u};
const uint64_t kDivisors[] = {1,
                              3,
                              10,
                              65535,
                              4294967295u,
                              4294967296u,
                              0x100000001u,
                              0xFFFFFFFFFFFFFFFFu,
                              1000000007u,
                              0x8000000000000000u};
const int64_t kSignedDividends[] = {-1, -7, 7, -1000000000000000000, INT64_MIN, INT64_MAX};
const int64_t kSignedDivisors[] = {1, -1, 2, -3, 1000000007, -4294967296, INT64_MAX};

void DivisionLines() {
  for (uint64_t dividend : kDividends) {
    for (uint64_t divisor : kDivisors) {
      Unsigned(dividend);
      Text(" / ");
      Unsigned(divisor);
      Text(" = ");
      Unsigned(Opaque(dividend) / Opaque(divisor));
      Text(" r ");
      Unsigned(Opaque(dividend) % Opaque(divisor));
      Text("\r\n");
    }
  }
  for (int64_t dividend : kSignedDividends) {
    for (int64_t divisor : kSignedDivisors) {
      if (dividend == INT64_MIN && divisor == -1) continue;  // overflows in C++ too
      Signed(dividend);
      Text(" / ");
      Signed(divisor);
      Text(" = ");
      Signed(Opaque(dividend) / Opaque(divisor));
      Text(" r ");
      Signed(Opaque(dividend) % Opaque(divisor));
      Text("\r\n");
    }
  }
}

void StringLines() {
  char buffer[32];
  strcpy(buffer, Opaque("C:\\SF\\DATA\\ALL.BBS"));
  Line("strlen", static_cast<int64_t>(strlen(buffer)));
  Line("strrchr", strrchr(buffer, '\\') - buffer);
  Line("strrchr-nul", strrchr(buffer, '\0') - buffer);
  Line("strrchr-none", strrchr(buffer, '/') == nullptr ? -1 : 0);
  const char* found = static_cast<const char*>(memchr(buffer, 'A', strlen(buffer)));
  Line("memchr", found - buffer);
  Line("memchr-none", memchr(buffer, 'Z', strlen(buffer)) == nullptr ? -1 : 0);
  // Overlapping moves both ways.
  char moved[16] = "0123456789";
  memmove(moved + 2, moved, 6);
  Text(moved);
  Text("\r\n");
  memmove(moved, moved + 3, 7);
  Text(moved);
  Text("\r\n");
  unsigned char high[2] = {0x80, 0x01};
  unsigned char low[2] = {0x7F, 0x01};
  Line("memcmp-high", memcmp(Opaque(high), Opaque(low), 2) > 0 ? 1 : -1);
  Line("memcmp-same", memcmp(buffer, buffer, 8));
  memset(buffer, 'x', 5);
  buffer[5] = '\0';
  Text(buffer);
  Text("\r\n");
}

// The inline table and function as each object reaches them: the same object, the same texts.
void SharedLines() {
  const probe::Word* other = probe::OtherWords();
  Line("shared-table-same", other == probe::kWords ? 1 : 0);
  for (size_t i = 0; i < probe::kWordCount; ++i) {
    Out(other[i].text, other[i].length);
    Text(" ");
    Unsigned(probe::OtherWeight(i));
    Text(" ");
    Unsigned(probe::WordWeight(i));
    Text("\r\n");
  }
}

}  // namespace

extern "C" int DosMain() {
  Text("KARVO DOS run-time probe\r\n");
  Line("constructor", constructed.mark);
  int dirty = 0;
  for (unsigned char byte : cleared) dirty += byte != 0;
  Line("bss-dirty", dirty);
  Triangle triangle;
  Hexagon hexagon;
  const Shape* shapes[] = {Opaque<const Shape*>(&triangle), Opaque<const Shape*>(&hexagon)};
  Line("sides", shapes[0]->Sides() * 10 + shapes[1]->Sides());
  int spread = 0;
  for (int i = 0; i < 9; ++i) spread = spread * 3 + Spread(Opaque(i));
  Line("switch", spread);
  StringLines();
  SharedLines();
  DivisionLines();
  // The exit code comes from the results too: 100 plus the last byte of a long division.
  return 100 + static_cast<int>(Opaque(0xFEDCBA9876543210u) / Opaque(uint64_t{1000003}) % 100);
}
