// The run's names as Windows' wide calls take them, and back. The run's paths are bytes of the
// OEM code page, as the board wrote them, with "/X:" for drive X (windows_env.h); Windows keeps
// its names in UTF-16. So every file call goes through the wide functions, its names turned into
// UTF-16 through the OEM code page, whatever code page the process's ANSI calls use; and a name
// Windows gives back (a directory's entry, the current directory, a variable) is turned into the
// OEM code page with no "best fit": a character that has no OEM form fails instead of becoming a
// similar one, which would name another file.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstring>
#include <cwchar>

namespace karvo {

// The most UTF-16 units of a path a wide call is given, with a "\\?\UNC\" before it.
inline constexpr size_t kWidePathSize = 1024;

// Paths from this long on are given as "\\?\" paths, which Windows takes up to 32767 units long,
// where it takes other paths up to MAX_PATH with their NUL, and a directory's up to 12 fewer.
inline constexpr size_t kLongPathFrom = MAX_PATH - 12;

// A character of a name Windows gives that the OEM code page lacks stands in the run's paths as
// this byte and its UTF-16 unit in four hex digits (kept in the paths of a drive variable and
// of the current directory, so that a board in D:\Boards\Łódź is found). No
// name on a Windows disk holds the byte 0x01.
inline constexpr char kUnitMark = '\x01';
inline constexpr size_t kUnitMarkLength = 5;

inline int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// `text` of the OEM code page in UTF-16, in `out` (room for kWidePathSize units), each
// kUnitMark and its four digits the unit they give. False when it does not fit.
inline bool WideText(const char* text, wchar_t* out) {
  size_t at = 0;
  while (*text != '\0') {
    if (text[0] == kUnitMark) {
      int unit = 0;
      bool digits = true;
      for (size_t i = 1; i < kUnitMarkLength && digits; ++i) {
        const int digit = HexDigit(text[i]);
        digits = digit >= 0;
        unit = unit * 16 + digit;
      }
      if (digits) {
        if (at + 1 >= kWidePathSize) return false;
        out[at++] = static_cast<wchar_t>(unit);
        text += kUnitMarkLength;
        continue;
      }
    }
    // The bytes up to the next mark, as one run: a DBCS code page's pairs stay together.
    size_t run = 1;
    while (text[run] != '\0' && text[run] != kUnitMark) ++run;
    const int units =
        MultiByteToWideChar(CP_OEMCP, MB_ERR_INVALID_CHARS, text, static_cast<int>(run), out + at,
                            static_cast<int>(kWidePathSize - at - 1));
    if (units <= 0) return false;
    at += static_cast<size_t>(units);
    text += run;
  }
  out[at] = L'\0';
  return true;
}

// `path` of the run in UTF-16, in `out` (room for kWidePathSize units): the "/" before a drive
// left off, and a long path made absolute as a "\\?\" path (GetFullPathNameW first does what
// Windows does for other paths and "\\?\" turns off: '/' made '\', "." and ".." followed). False
// when it does not fit.
inline bool WidePath(const char* path, wchar_t* out) {
  const bool drive = path[0] == '/' && ((path[1] | 0x20) >= 'a' && (path[1] | 0x20) <= 'z') &&
                     path[2] == ':' && (path[3] == '/' || path[3] == '\0');
  if (drive) ++path;
  if (!WideText(path, out)) return false;
  if (std::wcslen(out) < kLongPathFrom) return true;
  if (std::wcsncmp(out, L"\\\\?\\", 4) == 0) return true;
  wchar_t full[kWidePathSize];
  const DWORD length = GetFullPathNameW(out, kWidePathSize, full, nullptr);
  if (length == 0 || length >= kWidePathSize) return false;
  // "\\server\share\..." is "\\?\UNC\server\share\...".
  const bool unc = full[0] == L'\\' && full[1] == L'\\';
  const wchar_t* lead = unc ? L"\\\\?\\UNC" : L"\\\\?\\";
  const size_t lead_length = std::wcslen(lead);
  const wchar_t* rest = unc ? full + 1 : full;
  const size_t rest_length = length - (unc ? 1 : 0);
  if (lead_length + rest_length >= kWidePathSize) return false;
  std::wmemcpy(out, lead, lead_length);
  std::wmemcpy(out + lead_length, rest, rest_length + 1);
  return true;
}

// `wide` in the OEM code page, in `out` (room for `capacity` bytes). False when a character has
// no OEM form or it does not fit.
inline bool OemText(const wchar_t* wide, char* out, size_t capacity) {
  BOOL lost = FALSE;
  const int bytes = WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, wide, -1, out,
                                        static_cast<int>(capacity), nullptr, &lost);
  if (bytes <= 0 || lost) {
    if (capacity > 0) out[0] = '\0';
    return false;
  }
  return true;
}

// `wide` in the OEM code page, in `out` (room for `capacity` bytes), each character the OEM
// code page lacks as kUnitMark and its four digits. False when it does not fit.
inline bool OemPath(const wchar_t* wide, char* out, size_t capacity) {
  size_t at = 0;
  for (; *wide != L'\0'; ++wide) {
    char bytes[8];
    BOOL lost = FALSE;
    int count = WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, wide, 1, bytes, sizeof bytes,
                                    nullptr, &lost);
    if (count <= 0 || lost) {
      constexpr char kDigits[] = "0123456789ABCDEF";
      const unsigned unit = static_cast<unsigned>(*wide);
      bytes[0] = kUnitMark;
      for (int i = 0; i < 4; ++i) bytes[1 + i] = kDigits[(unit >> (12 - 4 * i)) & 0xF];
      count = static_cast<int>(kUnitMarkLength);
    }
    if (at + static_cast<size_t>(count) >= capacity) {
      if (capacity > 0) out[0] = '\0';
      return false;
    }
    std::memcpy(out + at, bytes, static_cast<size_t>(count));
    at += static_cast<size_t>(count);
  }
  out[at] = '\0';
  return true;
}

}  // namespace karvo
