#include "textfmt/numbers.h"

#include "platform/runtime.h"

namespace karvo {

namespace {

// `digits` with a comma in front of every group of three counted from the right, never at the
// front.
ShortText Grouped(const ShortText& digits) {
  ShortText reversed;
  for (int i = digits.Length() - 1; i >= 0; --i) {
    reversed.Append(static_cast<char>(digits[i]));
    const int done = digits.Length() - i;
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

ShortText GroupThousands(int32_t value) {
  return GroupedNumber(NumberText(value));
}

ShortText FormatBaud(int32_t value) {
  const ShortText decimal = NumberText(value);
  return value > 9600 ? GroupedNumber(decimal) : decimal;
}

}  // namespace karvo
