#include "textfmt/text.h"

namespace karvo {

namespace {

constexpr char kBlank = ' ';

// Widths past a text's capacity count as the capacity.
int16_t ClampWidth(int16_t width) {
  return width > ShortText::kMaxLength ? static_cast<int16_t>(ShortText::kMaxLength) : width;
}

}  // namespace

ShortText UpperText(ShortText text) {
  ShortText upper;
  for (int i = 0; i < text.Length(); ++i) {
    const unsigned char byte = text[i];
    upper.Append(static_cast<char>(byte >= 'a' && byte <= 'z' ? byte - 0x20 : byte));
  }
  return upper;
}

ShortText TrimText(ShortText text) {
  int first = 0;
  int end = text.Length();
  while (first < end && text[first] == kBlank) ++first;
  while (end > first && text[end - 1] == kBlank) --end;
  return text.Slice(first, end - first);
}

ShortText PadLeft(ShortText text, int16_t width) {
  width = ClampWidth(width);
  if (text.Length() > width) return text.Slice(0, width);  // empty for a width of 0 or less
  return ShortText::Repeat(kBlank, width - text.Length()) + text;
}

ShortText PadRight(ShortText text, int16_t width) {
  width = ClampWidth(width);
  if (text.Length() > width) return text.Slice(0, width);
  return text + ShortText::Repeat(kBlank, width - text.Length());
}

ShortText CenterText(ShortText text, int16_t width) {
  const ShortText trimmed = TrimText(text);
  // (width - length + 1) / 2 truncates toward zero, so an odd spare blank goes behind. In int
  // every step fits 16 bits except width 32767 with an empty text, where 16-bit wrapping would
  // give the same result: 255 blanks.
  const int pad = (width - trimmed.Length() + 1) / 2;
  const ShortText shifted = PadLeft(trimmed, static_cast<int16_t>(width - pad));
  return PadRight(shifted, width);
}

}  // namespace karvo
