// The memory and string functions of the DOS build, which has no C library. The compiler calls
// the memory functions for copies and clears of its own, and the shared code calls the rest. Each
// is a plain byte loop: the build is compiled so that the loops do not turn back into calls of
// the functions themselves. The host's tests build this file with KARVO_DOS_NAME giving the
// functions other names, so that they can be set beside the C library's.
#include <stddef.h>

#ifndef KARVO_DOS_NAME
#define KARVO_DOS_NAME(name) name
#endif

extern "C" {

void* KARVO_DOS_NAME(memcpy)(void* to, const void* from, size_t count) {
  unsigned char* out = static_cast<unsigned char*>(to);
  const unsigned char* in = static_cast<const unsigned char*>(from);
  while (count-- > 0) *out++ = *in++;
  return to;
}

// Copies downwards when the target lies above the source, so overlapping ranges come out whole.
void* KARVO_DOS_NAME(memmove)(void* to, const void* from, size_t count) {
  unsigned char* out = static_cast<unsigned char*>(to);
  const unsigned char* in = static_cast<const unsigned char*>(from);
  if (out <= in || out >= in + count) {
    while (count-- > 0) *out++ = *in++;
  } else {
    while (count-- > 0) out[count] = in[count];
  }
  return to;
}

void* KARVO_DOS_NAME(memset)(void* to, int byte, size_t count) {
  unsigned char* out = static_cast<unsigned char*>(to);
  while (count-- > 0) *out++ = static_cast<unsigned char>(byte);
  return to;
}

// Bytes are compared as unsigned char, as the C library does.
int KARVO_DOS_NAME(memcmp)(const void* a, const void* b, size_t count) {
  const unsigned char* left = static_cast<const unsigned char*>(a);
  const unsigned char* right = static_cast<const unsigned char*>(b);
  for (size_t i = 0; i < count; ++i) {
    if (left[i] != right[i]) return left[i] < right[i] ? -1 : 1;
  }
  return 0;
}

void* KARVO_DOS_NAME(memchr)(const void* where, int byte, size_t count) {
  const unsigned char* in = static_cast<const unsigned char*>(where);
  for (size_t i = 0; i < count; ++i) {
    if (in[i] == static_cast<unsigned char>(byte)) return const_cast<unsigned char*>(in + i);
  }
  return nullptr;
}

size_t KARVO_DOS_NAME(strlen)(const char* text) {
  size_t length = 0;
  while (text[length] != '\0') ++length;
  return length;
}

// Bytes are compared as unsigned char, as memcmp does.
int KARVO_DOS_NAME(strcmp)(const char* a, const char* b) {
  const unsigned char* left = reinterpret_cast<const unsigned char*>(a);
  const unsigned char* right = reinterpret_cast<const unsigned char*>(b);
  while (*left != '\0' && *left == *right) {
    ++left;
    ++right;
  }
  return *left == *right ? 0 : *left < *right ? -1 : 1;
}

char* KARVO_DOS_NAME(strcpy)(char* to, const char* from) {
  char* out = to;
  while ((*out++ = *from++) != '\0') {
  }
  return to;
}

// The last place of the byte in the text; the terminating NUL itself can be looked for.
char* KARVO_DOS_NAME(strrchr)(const char* text, int byte) {
  const char* last = nullptr;
  for (;; ++text) {
    if (*text == static_cast<char>(byte)) last = text;
    if (*text == '\0') return const_cast<char*>(last);
  }
}

}  // extern "C"
