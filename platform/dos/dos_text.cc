/*
 * Pure conversions between DOS's raw forms and the run's, each working from its arguments alone,
 * with no shared state or call order.
 */
#include "platform/dos/dos_text.h"

namespace karvo::dos {

void CopyCommandTail(const unsigned char* tail_field, char* out) {
  size_t length = tail_field[0];
  if (length > kTailMost) length = kTailMost;
  const unsigned char* bytes = tail_field + 1;
  size_t at = 0;
  while (at < length && (bytes[at] == ' ' || bytes[at] == '\t')) ++at;
  size_t i = 0;
  // A tail of blanks only leaves nothing to copy, so `out` becomes empty.
  for (; at < length; ++at) {
    const unsigned char byte = bytes[at];
    if (byte == '\r' || byte == '\0') break;
    out[i++] = static_cast<char>(byte);
  }
  out[i] = '\0';
}

bool ToDosPath(const char* path, char* out, size_t capacity) {
  // Tested left to right, so a shorter path stops at its NUL.
  const bool drive_form = path[0] == '/' && path[1] != '\0' && path[2] == ':';
  const char* from = drive_form ? path + 1 : path;
  size_t i = 0;
  for (; from[i] != '\0'; ++i) {
    // Keeps room for the NUL: capacity 4 takes "C:\" but no more. On failure `out` stays
    // unterminated.
    if (i + 1 >= capacity) return false;
    out[i] = from[i] == '/' ? '\\' : from[i];
  }
  if (capacity == 0) return false;
  out[i] = '\0';
  return true;
}

DateTime DosStamp(uint16_t date, uint16_t time) {
  DateTime stamp;
  // 0x5A21 gives 45, 1 and 1: 1 January 2025.
  stamp.year = 1980 + (date >> 9);
  stamp.month = (date >> 5) & 0x0F;
  stamp.day = date & 0x1F;
  stamp.hour = time >> 11;
  stamp.minute = (time >> 5) & 0x3F;
  stamp.second = (time & 0x1F) * 2;
  return stamp;
}

}  // namespace karvo::dos
