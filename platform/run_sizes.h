// The sizes of the run-time services' buffers on each system, chosen by the build. A DOS program's
// data, its .bss and its stack share one 64 KiB segment, and the whole program must fit the 96 KiB
// a board leaves a door: there a read takes one sector (a door file's 32 lines fit it), a
// replacement is written in blocks of 1 KiB, and the console is written out every 1 KiB. Elsewhere
// a host file is read in one call and a replacement's whole text goes to its file in one write.
#pragma once

#include <cstddef>

namespace karvo::run_state {

#ifdef KARVO_DOS
inline constexpr size_t kReadBlock = 512;
inline constexpr int kWriteBlock = 1024;
inline constexpr int kConsoleCapacity = 1024;
#else
inline constexpr size_t kReadBlock = 64 * 1024;
inline constexpr int kWriteBlock = 16 * 1024;
inline constexpr int kConsoleCapacity = 4096;
#endif

}  // namespace karvo::run_state
