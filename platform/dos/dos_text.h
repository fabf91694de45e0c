// The DOS env's text work, without DOS calls, so that the host can test it: the command tail of
// the program segment prefix, and a run path in the form DOS takes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/env.h"

namespace karvo::dos {

// The program segment prefix holds the command tail at offset 80h: its length in a byte, the
// bytes as the command line had them after the program's name (at most 127), and a CR.
inline constexpr size_t kTailOffset = 0x80;
inline constexpr size_t kTailMost = 127;

// Copies the command tail from `tail_field` (the PSP's bytes from offset 80h: the length byte
// first) to `out` (room for kTailMost + 1 bytes): as many bytes as the length byte says, at most
// 127, and none from a CR or a NUL on, which end it. The blanks and tabs that part the program's
// name from the parameters are not the parameters' own and are left out, as on Windows: the tail
// starts as the POSIX build's joined arguments do, and so is cut at the same byte.
void CopyCommandTail(const unsigned char* tail_field, char* out);

// The longest path DOS takes, its NUL included.
inline constexpr size_t kDosPathCapacity = 128;

// The run's path `path` as DOS takes it, in `out` (room for `capacity` bytes): the drive's form
// "/C:/SF/X" of the run's paths (what the drive mapping of DosEnv::DosDrive makes) is C:\SF\X,
// and every '/' is '\'. False when the result does not fit.
bool ToDosPath(const char* path, char* out, size_t capacity);

// A directory entry's time stamp as DOS keeps it (a find block's words at 16h and 18h): the time
// as hours, minutes and two-second steps (bits 11-15, 5-10, 0-4), the date as years from 1980,
// month and day (bits 9-15, 5-8, 0-4).
DateTime DosStamp(uint16_t date, uint16_t time);

}  // namespace karvo::dos
