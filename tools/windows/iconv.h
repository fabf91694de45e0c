// The part of iconv(3) the board maker uses, for the Windows build, where the C library has
// none: code page 437 to and from UTF-8, through Windows' own converters. A text is converted
// whole: on EILSEQ (a character with no byte in the other set, or no valid UTF-8) or E2BIG
// nothing is converted.
#pragma once

#include <cstddef>

using iconv_t = void*;

// `to` and `from` are "CP437" or "UTF-8"; (iconv_t)-1 with errno EINVAL for any other pair.
iconv_t iconv_open(const char* to, const char* from);
size_t iconv(iconv_t converter, char** in, size_t* in_left, char** out, size_t* out_left);
int iconv_close(iconv_t converter);
