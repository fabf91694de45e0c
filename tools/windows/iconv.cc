/*
 * Each conversion goes through UTF-16: the input is widened from one code page, then narrowed to
 * the other. The handle from iconv_open only marks the direction, so no state passes between
 * calls. Sizes are measured before the caller's buffer is touched.
 */
#include "iconv.h"

#include <windows.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

constexpr UINT kCodePage437 = 437;

// The two converters, told apart by their address.
char to_cp437;
char to_utf8;

}  // namespace

iconv_t iconv_open(const char* to, const char* from) {
  if (std::strcmp(to, "CP437") == 0 && std::strcmp(from, "UTF-8") == 0) return &to_cp437;
  if (std::strcmp(to, "UTF-8") == 0 && std::strcmp(from, "CP437") == 0) return &to_utf8;
  errno = EINVAL;
  return reinterpret_cast<iconv_t>(-1);
}

size_t iconv(iconv_t converter, char** in, size_t* in_left, char** out, size_t* out_left) {
  // Windows rejects a zero length, so without this an empty text would end as EILSEQ.
  if (in == nullptr || *in == nullptr || *in_left == 0) return 0;
  const bool utf8_in = converter == &to_cp437;
  const UINT from = utf8_in ? CP_UTF8 : kCodePage437;
  const UINT to = utf8_in ? kCodePage437 : CP_UTF8;
  const int in_size = static_cast<int>(*in_left);
  const int wide_size = MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, *in, in_size, nullptr, 0);
  if (wide_size <= 0) {
    errno = EILSEQ;
    return static_cast<size_t>(-1);
  }
  std::wstring wide(static_cast<size_t>(wide_size), L'\0');
  MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, *in, in_size, wide.data(), wide_size);
  // No best fit: a character code page 437 lacks is an error, not a look-alike.
  BOOL defaulted = FALSE;
  const DWORD flags = utf8_in ? WC_NO_BEST_FIT_CHARS : 0;
  // For UTF-8 output Windows requires zero flags and a null pointer here, or the call fails.
  BOOL* used_default = utf8_in ? &defaulted : nullptr;
  const int size =
      WideCharToMultiByte(to, flags, wide.data(), wide_size, nullptr, 0, nullptr, used_default);
  if (size <= 0 || defaulted) {
    errno = EILSEQ;
    return static_cast<size_t>(-1);
  }
  // Output can outgrow input: byte 0x82 (é) becomes two UTF-8 bytes, so one byte of room gives
  // E2BIG. The caller's pointers and counts are still unchanged then.
  if (static_cast<size_t>(size) > *out_left) {
    errno = E2BIG;
    return static_cast<size_t>(-1);
  }
  WideCharToMultiByte(to, flags, wide.data(), wide_size, *out, size, nullptr, used_default);
  *in += *in_left;
  *in_left = 0;
  *out += size;
  *out_left -= static_cast<size_t>(size);
  return 0;
}

int iconv_close(iconv_t) {
  // Handles point at static objects, so there is nothing to release.
  return 0;
}
