// What the fuzz targets share: reading the fuzzer's bytes as values, a scratch directory reused
// from input to input, independent models of how text lines are read, and the way a broken
// invariant is reported (a message on stderr and abort, which the fuzzer records as a crash).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace karvo::fuzz {

// The fuzzer's bytes, taken in order. Once they run out every byte reads as 0, so any input, the
// empty one included, decodes to some board.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  // Little-endian. (The bytes are taken one statement at a time: the order in which the operands
  // of an expression are evaluated is unspecified.)
  uint16_t Word() {
    uint16_t low = Byte();
    return static_cast<uint16_t>(low | Byte() << 8);
  }
  uint32_t Long() {
    uint32_t low = Word();
    return low | static_cast<uint32_t>(Word()) << 16;
  }
  // Exactly `count` bytes.
  std::string Bytes(size_t count);
  // A length (a byte, or two when `max` passes 255; at most `max`) and that many bytes, fewer
  // when the input runs out first.
  std::string Text(size_t max);
  // Every byte not yet taken.
  std::string Rest();

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// For its lifetime, the current directory is an empty scratch directory: on tmpfs when there is
// one, made once and emptied for every input. The directory the fuzzer was started in comes back
// afterwards, since the fuzzer's own paths may be relative to it.
class ScratchScope {
 public:
  ScratchScope();
  ~ScratchScope();
  ScratchScope(const ScratchScope&) = delete;
  ScratchScope& operator=(const ScratchScope&) = delete;

 private:
  std::string previous_;
};

// A broken invariant: the message goes to stderr, and the process aborts.
[[noreturn]] void Fail(const std::string& what);
inline void Check(bool holds, const char* what) {
  if (!holds) Fail(what);
}

// The first `count` lines of a text file's bytes as the program must read them: a line ends at
// CR (a following LF is passed over), a lone LF is an ordinary byte, at most 255 bytes of a line
// are kept, and from a 0x1A byte or the end of the bytes on every line is empty.
std::vector<std::string> TextLines(const std::string& bytes, int count);
// Without the blanks (0x20 only) at both ends.
std::string Trim(const std::string& text);
// The first `length` bytes.
std::string Cut(const std::string& text, size_t length);
// "a" to "z" raised to "A" to "Z"; every other byte unchanged.
std::string Upper(std::string text);
// A count in decimal with a comma between groups of three digits.
std::string Grouped(int64_t value);

// The length-prefixed text at `offset` of a record: its length byte and that many bytes, cut at
// the end of the record.
std::string TextAt(const std::string& record, size_t offset);

// Writes `bytes` to `path`, which must hold no NUL byte; false when it cannot.
bool PutFile(const std::string& path, const std::string& bytes);
// The bytes of `path`, or false when it is not a readable file.
bool GetFile(const std::string& path, std::string* bytes);

}  // namespace karvo::fuzz
