#include "platform/file_names.h"

#include <cstring>
#include <initializer_list>

namespace karvo {

namespace {

constexpr char kRandomBytes[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr unsigned kRandomChoices = sizeof kRandomBytes - 1;

bool IsRandomByte(char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
         (byte >= '0' && byte <= '9');
}

const char* TagOf(Leftover kind) {
  return kind == Leftover::kTemporary ? kTemporaryTag : kBackupTag;
}

}  // namespace

bool LeftoverName(const char* base, Leftover kind, const char* random, char* out, size_t capacity) {
  const size_t length = std::strlen(base);
  if (length + kLeftoverSuffixLength + 1 > capacity) return false;
  for (size_t i = 0; i < kLeftoverRandomLength; ++i)
    if (!IsRandomByte(random[i])) return false;
  std::memmove(out, base, length);
  std::memcpy(out + length, TagOf(kind), kLeftoverTagLength);
  std::memcpy(out + length + kLeftoverTagLength, random, kLeftoverRandomLength);
  out[length + kLeftoverSuffixLength] = '\0';
  return true;
}

bool ParseLeftoverName(const char* name, size_t* base_length, Leftover* kind) {
  const size_t length = std::strlen(name);
  if (length <= kLeftoverSuffixLength) return false;
  const size_t base = length - kLeftoverSuffixLength;
  const char* tag = name + base;
  for (size_t i = 0; i < kLeftoverRandomLength; ++i)
    if (!IsRandomByte(tag[kLeftoverTagLength + i])) return false;
  for (Leftover each : {Leftover::kTemporary, Leftover::kBackup}) {
    if (std::memcmp(tag, TagOf(each), kLeftoverTagLength) != 0) continue;
    *base_length = base;
    *kind = each;
    return true;
  }
  return false;
}

void LeftoverRandom(unsigned long long bits, char (&random)[kLeftoverRandomLength]) {
  for (char& byte : random) {
    byte = kRandomBytes[bits % kRandomChoices];
    bits /= kRandomChoices;
  }
}

}  // namespace karvo
