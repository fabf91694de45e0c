// The few DOS calls the run-time itself makes, as INT 21h with the registers DOS documents. The
// DOS env is built on the same calls. Each gives DOS's error number where DOS sets the carry
// flag, else 0.
#pragma once

#include <stdint.h>

extern "C" {
// The program segment prefix's segment, kept by the start-up code (the command tail lies at
// offset 80h in it).
extern uint16_t DosPspSegment;
// The program's entry, called by the start-up code once the .bss is clear and the static
// constructors have run; its result is the exit code.
int DosMain();
// Called, when set, before the run-time ends the program on a path a sound run never takes (an
// abort): the DOS env sets it to put back the BIOS break vector and silence the speaker, which
// DOS would not do.
extern void (*DosBeforeAbort)();
}

namespace karvo::dos {

// INT 21h AH=40h: writes count bytes at bytes (an offset in the data segment) to the handle;
// *written is what DOS wrote.
inline uint16_t WriteHandle(uint16_t handle, const void* bytes, uint16_t count, uint16_t* written) {
  uint16_t result;
  bool failed;
  asm volatile("int $0x21"
               : "=a"(result), "=@ccc"(failed)
               : "a"(uint16_t{0x4000}), "b"(handle), "c"(count), "d"(bytes)
               : "memory");
  *written = failed ? 0 : result;
  return failed ? result : 0;
}

// The offset of `pointer` in the data segment (DS = ES = SS in the small model).
inline uint16_t Offset(const void* pointer) {
  return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(pointer));
}

inline uint16_t CodeSegment() {
  uint16_t segment;
  asm volatile("movw %%cs, %0" : "=r"(segment));
  return segment;
}

inline uint16_t DataSegment() {
  uint16_t segment;
  asm volatile("movw %%ds, %0" : "=r"(segment));
  return segment;
}

// The byte at segment:offset, anywhere in memory (the program segment prefix, the BIOS data).
inline uint8_t FarByte(uint16_t segment, uint16_t offset) {
  uint8_t value;
  asm volatile("pushw %%es\n\tmovw %1, %%es\n\tmovb %%es:(%%bx), %0\n\tpopw %%es"
               : "=q"(value)
               : "r"(segment), "b"(offset)
               : "memory");
  return value;
}

// INT 21h AH=4Ch: ends the program with the exit code.
[[noreturn]] inline void Exit(uint8_t code) {
  asm volatile("int $0x21" : : "a"(static_cast<uint16_t>(0x4C00 | code)));
  __builtin_unreachable();
}

}  // namespace karvo::dos
