#include "switches/switches.h"

#include "platform/runtime.h"

namespace karvo {

namespace {

struct QuotePair {
  unsigned char opening;
  unsigned char closing;
};

// Indexed by quote kind; kind 0 opens nothing.
constexpr QuotePair QuotePairs[] = {{0, 0}, {'\'', '\''}, {'"', '"'}, {'[', ']'}};
constexpr uint8_t kQuoteKinds = 3;

// The bytes that can open a switch.
constexpr unsigned char SwitchLeadChars[] = {'-', '/'};

bool IsSwitchLead(unsigned char byte) {
  for (unsigned char lead : SwitchLeadChars)
    if (byte == lead) return true;
  return false;
}

// Only the first two bytes decide: a lead character, then the letter in either case.
bool IsSwitch(const ShortText& parameter, unsigned char lowered_letter) {
  return parameter.Length() >= 2 && IsSwitchLead(parameter[0]) &&
         LowerByte(parameter[1]) == lowered_letter;
}

bool Contains(const ShortText& text, unsigned char byte) {
  for (int i = 0; i < text.Length(); ++i)
    if (text[i] == byte) return true;
  return false;
}

ShortText WithoutLastByte(const ShortText& text) {
  return text.Slice(0, text.Length() - 1);
}

}  // namespace

int16_t FindSwitch(unsigned char letter) {
  const unsigned char lowered = LowerByte(letter);
  const int count = ParameterCount();
  for (int i = 1; i <= count; ++i)
    if (IsSwitch(ParameterText(i), lowered)) return static_cast<int16_t>(i);
  return 0;
}

bool SwitchPresent(unsigned char letter) {
  return FindSwitch(letter) != 0;
}

uint8_t QuoteKind(const ShortText& text) {
  if (text.Empty()) return 0;
  for (uint8_t kind = 1; kind <= kQuoteKinds; ++kind)
    if (text[0] == QuotePairs[kind].opening) return kind;
  return 0;
}

ShortText SwitchValue(unsigned char letter) {
  const int16_t index = FindSwitch(letter);
  if (index == 0) return ShortText();

  const ShortText parameter = ParameterText(index);
  const ShortText tail = parameter.Slice(2, parameter.Length());
  const uint8_t kind = QuoteKind(tail);
  if (kind == 0) return tail;  // an unquoted value ends with its parameter

  const unsigned char closing = QuotePairs[kind].closing;
  ShortText value = tail.Slice(1, tail.Length());
  // A closing character anywhere in the first piece ends the value there; the byte removed is
  // always the last one, wherever the closing character stood.
  if (Contains(value, closing)) return WithoutLastByte(value);

  // The command tail was cut at blanks: join the following parameters back with one blank each
  // until one of them ends in the closing character.
  const int count = ParameterCount();
  for (int j = index + 1; j <= count; ++j) {
    const ShortText piece = ParameterText(j);
    value.Append(' ').Append(piece);
    if (!piece.Empty() && piece[piece.Length() - 1] == closing) return WithoutLastByte(value);
  }
  return value;  // never closed: the value runs to the end of the command line
}

}  // namespace karvo
