/*
 * Parses decimal and "$" hex text into 32-bit values and writes values back as decimal text, with
 * or without commas between groups of three digits. Parsing reports failure through the position
 * in its result. Formatting starts from the plain digits of NumberText, and GroupedNumber then
 * sets the sign aside so that Grouped sees digits alone.
 */
#include "textfmt/numbers.h"

namespace karvo {

namespace {

int HexDigit(unsigned char byte) {
  if (byte >= '0' && byte <= '9') return byte - '0';
  if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
  if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
  return -1;
}

ParsedNumber ParseFailure(int position) {
  return ParsedNumber{0, position};
}

// `digits` with a comma in front of every group of three counted from the right, never at the
// front.
ShortText Grouped(const ShortText& digits) {
  // Appending only works at the end, so the text is built back to front and then turned round:
  // 1234567 becomes "765,432,1" and then "1,234,567".
  ShortText reversed;
  for (int i = digits.Length() - 1; i >= 0; --i) {
    reversed.Append(static_cast<char>(digits[i]));
    const int done = digits.Length() - i;
    // The test on i drops the comma after the last digit, so 123456 gives "123,456" without one in
    // front.
    if (done % 3 == 0 && i > 0) reversed.Append(',');
  }
  ShortText grouped;
  for (int i = reversed.Length() - 1; i >= 0; --i) grouped.Append(static_cast<char>(reversed[i]));
  return grouped;
}

// The sign stays in front; only the digits behind it are grouped, so "-123" gets no comma.
ShortText GroupedNumber(const ShortText& decimal) {
  if (!decimal.Empty() && decimal[0] == '-')
    return ShortText("-") + Grouped(decimal.Slice(1, decimal.Length()));
  return Grouped(decimal);
}

}  // namespace

ParsedNumber ParseNumber(const ShortText& text) {
  int length = text.Length();
  int i = 0;
  while (i < length && text[i] == ' ') ++i;
  bool negative = false;
  if (i < length && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i < length && text[i] == '$') {
    ++i;
    if (i == length) return ParseFailure(length + 1);
    uint32_t value = 0;
    for (; i < length; ++i) {
      int digit = HexDigit(text[i]);
      // Checked before the shift: 0x0FFFFFFF * 16 + 15 is exactly 0xFFFFFFFF, and a larger value
      // would lose its top bits. Leading zeros do not count towards this.
      if (digit < 0 || value > 0x0FFFFFFFu) return ParseFailure(i + 1);
      value = value * 16 + static_cast<uint32_t>(digit);
    }
    // Negation wraps in unsigned, so "-$1" becomes 0xFFFFFFFF, which is -1.
    if (negative) value = 0u - value;
    return ParsedNumber{static_cast<int32_t>(value), 0};
  }
  if (i == length) return ParseFailure(length + 1);
  const int64_t limit = negative ? int64_t{2147483648} : int64_t{2147483647};
  int64_t value = 0;
  for (; i < length; ++i) {
    if (text[i] < '0' || text[i] > '9') return ParseFailure(i + 1);
    value = value * 10 + (text[i] - '0');
    // Tested after each digit, so the 64-bit value cannot overflow: "2147483648" fails at position
    // 10, while "-2147483648" passes.
    if (value > limit) return ParseFailure(i + 1);
  }
  return ParsedNumber{static_cast<int32_t>(negative ? -value : value), 0};
}

ShortText NumberText(int32_t value) {
  // The sign goes straight into the text, so at most ten digits land here.
  char digits[11];
  int count = 0;
  // Counted in unsigned so that INT32_MIN has a magnitude.
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  ShortText text;
  if (value < 0) text.Append('-');
  while (count > 0) text.Append(digits[--count]);
  return text;
}

ShortText GroupThousands(int32_t value) {
  return GroupedNumber(NumberText(value));
}

ShortText FormatBaud(int32_t value) {
  const ShortText decimal = NumberText(value);
  return value > 9600 ? GroupedNumber(decimal) : decimal;
}

}  // namespace karvo
