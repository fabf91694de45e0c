#include "platform/dos/dos_text.h"

namespace karvo::dos {

void CopyCommandTail(const unsigned char* tail_field, char* out) {
  size_t length = tail_field[0];
  if (length > kTailMost) length = kTailMost;
  const unsigned char* bytes = tail_field + 1;
  size_t at = 0;
  while (at < length && (bytes[at] == ' ' || bytes[at] == '\t')) ++at;
  size_t i = 0;
  for (; at < length; ++at) {
    const unsigned char byte = bytes[at];
    if (byte == '\r' || byte == '\0') break;
    out[i++] = static_cast<char>(byte);
  }
  out[i] = '\0';
}

bool ToDosPath(const char* path, char* out, size_t capacity) {
  const bool drive_form = path[0] == '/' && path[1] != '\0' && path[2] == ':';
  const char* from = drive_form ? path + 1 : path;
  size_t i = 0;
  for (; from[i] != '\0'; ++i) {
    if (i + 1 >= capacity) return false;
    out[i] = from[i] == '/' ? '\\' : from[i];
  }
  if (capacity == 0) return false;
  out[i] = '\0';
  return true;
}

}  // namespace karvo::dos
