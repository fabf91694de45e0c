// ShortText: the one text type of the program, a length-prefixed byte string of at most 255 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace karvo {

// The byte with "A" to "Z" lowered to "a" to "z"; every other byte as it is. Switch letters and
// file names are compared through it.
constexpr unsigned char LowerByte(unsigned char byte) {
  return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}

class ShortText {
 public:
  static constexpr int kMaxLength = 255;

  constexpr ShortText() = default;
  // Bytes of a NUL-terminated literal; a longer text keeps its first 255 bytes.
  constexpr ShortText(const char* bytes) { Append(std::string_view(bytes)); }
  constexpr explicit ShortText(std::string_view bytes) { Append(bytes); }

  // `count` copies of `byte`, at most 255.
  static constexpr ShortText Repeat(char byte, int count) {
    ShortText text;
    for (int i = 0; i < count && text.length_ < kMaxLength; ++i) text.bytes_[text.length_++] = byte;
    return text;
  }

  constexpr int Length() const { return length_; }
  constexpr bool Empty() const { return length_ == 0; }
  // Byte i, counted from 0; i must be below Length().
  constexpr unsigned char operator[](int i) const { return static_cast<unsigned char>(bytes_[i]); }
  constexpr const char* Data() const { return bytes_; }
  constexpr std::string_view View() const { return std::string_view(bytes_, length_); }

  // Appending keeps the first 255 bytes of the whole.
  constexpr ShortText& Append(std::string_view more) {
    for (char byte : more) {
      if (length_ == kMaxLength) break;
      bytes_[length_++] = byte;
    }
    return *this;
  }
  constexpr ShortText& Append(const ShortText& more) { return Append(more.View()); }
  constexpr ShortText& Append(char byte) { return Append(std::string_view(&byte, 1)); }

  // Up to `count` bytes from byte `start` (from 0); empty when `start` is past the end.
  constexpr ShortText Slice(int start, int count) const {
    ShortText part;
    for (int i = start; i >= 0 && i < length_ && i - start < count; ++i)
      part.bytes_[part.length_++] = bytes_[i];
    return part;
  }

  friend constexpr ShortText operator+(ShortText left, const ShortText& right) {
    return left.Append(right);
  }
  friend constexpr bool operator==(const ShortText& a, const ShortText& b) {
    return a.View() == b.View();
  }

 private:
  uint8_t length_ = 0;
  char bytes_[kMaxLength] = {};
};

}  // namespace karvo
