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
#include <cwchar>

namespace karvo {

// The most UTF-16 units of a path a wide call is given, with a "\\?\UNC\" before it.
inline constexpr size_t kWidePathSize = 1024;

// Paths from this long on are given as "\\?\" paths, which Windows takes up to 32767 units long,
// where it takes other paths up to MAX_PATH with their NUL, and a directory's up to 12 fewer.
inline constexpr size_t kLongPathFrom = MAX_PATH - 12;

// `text` of the OEM code page in UTF-16, in `out` (room for kWidePathSize units). False when it
// does not fit.
inline bool WideText(const char* text, wchar_t* out) {
  return MultiByteToWideChar(CP_OEMCP, MB_ERR_INVALID_CHARS, text, -1, out,
                             static_cast<int>(kWidePathSize)) > 0;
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

}  // namespace karvo
