// What the compiled C++ code of the DOS build needs from a C++ run-time, which the freestanding
// build does not have. Nothing of this is on the run's path: these are the ends of paths that
// cannot happen in a sound run (a range error of a string_view, a pure virtual call, an env's exit
// that returns), and they end the program with the exit code 255 and a short line, as an abort
// would.
#include <stddef.h>
#include <stdint.h>

#include "platform/dos/dos_calls.h"

namespace {

[[noreturn]] void Abort(const char* line, uint16_t length) {
  if (DosBeforeAbort != nullptr) DosBeforeAbort();
  uint16_t written = 0;
  karvo::dos::WriteHandle(2, line, length, &written);
  karvo::dos::Exit(255);
}

}  // namespace

uint16_t DosPspSegment;
void (*DosBeforeAbort)() = nullptr;

namespace std {
[[noreturn]] void __throw_out_of_range_fmt(const char*, ...) {
  static const char kLine[] = "out of range\r\n";
  Abort(kLine, sizeof kLine - 1);
}
}  // namespace std

extern "C" {
[[noreturn]] void abort() {
  static const char kLine[] = "abort\r\n";
  Abort(kLine, sizeof kLine - 1);
}

[[noreturn]] void __cxa_pure_virtual() {
  static const char kLine[] = "pure virtual call\r\n";
  Abort(kLine, sizeof kLine - 1);
}

// Static objects with destructors register them here; a DOS program ends without running them,
// since DOS closes its files and frees its memory.
void* __dso_handle = nullptr;
int __cxa_atexit(void (*)(void*), void*, void*) {
  return 0;
}
}  // extern "C"

// The deleting destructors of classes with virtual destructors name these; the program
// allocates nothing, so they are never called.
void operator delete(void*) noexcept {}
void operator delete(void*, size_t) noexcept {}
