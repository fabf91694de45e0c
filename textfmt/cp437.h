// Code page 437 literals written in UTF-8 source: "──┬"_cp is the bytes C4 C4 C2, built at
// compile time. A character outside the table below does not compile.
#pragma once

#include <string_view>

#include "platform/short_text.h"

namespace karvo {

namespace cp437_detail {

struct Mapping {
  char32_t unicode;
  unsigned char byte;
};

// The characters of code page 437 that the program writes beyond ASCII.
inline constexpr Mapping kTable[] = {
    {U'─', 0xC4}, {U'│', 0xB3}, {U'┌', 0xDA}, {U'┐', 0xBF}, {U'└', 0xC0}, {U'┘', 0xD9},
    {U'├', 0xC3}, {U'┤', 0xB4}, {U'┬', 0xC2}, {U'┴', 0xC1}, {U'┼', 0xC5}, {U'█', 0xDB},
    {U'▀', 0xDF}, {U'▄', 0xDC}, {U'▌', 0xDD}, {U'▐', 0xDE}, {U'·', 0xFA}, {U'«', 0xAE},
    {U'»', 0xAF}, {U'÷', 0xF6}, {U'ä', 0x84},
};

// Not constexpr: a compile-time conversion that reaches one of these does not compile.
inline void CharacterMissingFromTheTable() {}
inline void UnsupportedUtf8Sequence() {}

consteval unsigned char ByteOf(char32_t unicode) {
  if (unicode < 0x80) return static_cast<unsigned char>(unicode);
  for (const Mapping& m : kTable)
    if (m.unicode == unicode) return m.byte;
  CharacterMissingFromTheTable();
  return 0;
}

}  // namespace cp437_detail

// Converts UTF-8 source text to code page 437 bytes.
consteval ShortText Cp437(std::string_view utf8) {
  ShortText text;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char lead = static_cast<unsigned char>(utf8[i]);
    char32_t unicode = 0;
    int extra = 0;
    if (lead < 0x80) {
      unicode = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      unicode = lead & 0x1F;
      extra = 1;
    } else if ((lead & 0xF0) == 0xE0) {
      unicode = lead & 0x0F;
      extra = 2;
    } else {
      cp437_detail::UnsupportedUtf8Sequence();
    }
    for (int k = 1; k <= extra; ++k)
      unicode = (unicode << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += 1 + extra;
    text.Append(static_cast<char>(cp437_detail::ByteOf(unicode)));
  }
  return text;
}

inline namespace literals {
consteval ShortText operator""_cp(const char* utf8, size_t length) {
  return Cp437(std::string_view(utf8, length));
}
}  // namespace literals

}  // namespace karvo
