// The 64-bit division helpers the compiler calls for 64-bit divisions in 32-bit code. libgcc has
// them, but built as 32-bit code, which does not run in the 16-bit segments of the DOS build; these
// are built with the rest of it. The quotient is found one bit at a time, with shifts,
// comparisons and subtractions only, so that nothing here calls a helper itself. A division by
// zero gives all ones and the dividend as the remainder (the run divides by no zero; the CPU's
// trap is not wanted in a door). The host's tests build this file with other names, as
// rt_string.cc.
#include <stdint.h>

#ifndef KARVO_DOS_NAME
#define KARVO_DOS_NAME(name) name
#endif

extern "C" {

uint64_t KARVO_DOS_NAME(__udivmoddi4)(uint64_t dividend, uint64_t divisor, uint64_t* remainder) {
  uint64_t quotient = 0;
  uint64_t rest = 0;
  if (divisor == 0) {
    if (remainder != nullptr) *remainder = dividend;
    return ~uint64_t{0};
  }
  if ((divisor >> 32) == 0 && (dividend >> 32) == 0) {
    // Both fit 32 bits: the CPU's own division.
    uint32_t low_divisor = static_cast<uint32_t>(divisor);
    uint32_t low_dividend = static_cast<uint32_t>(dividend);
    if (remainder != nullptr) *remainder = low_dividend % low_divisor;
    return low_dividend / low_divisor;
  }
  for (int bit = 63; bit >= 0; --bit) {
    rest = (rest << 1) | ((dividend >> bit) & 1);
    if (rest >= divisor) {
      rest -= divisor;
      quotient |= uint64_t{1} << bit;
    }
  }
  if (remainder != nullptr) *remainder = rest;
  return quotient;
}

uint64_t KARVO_DOS_NAME(__udivdi3)(uint64_t dividend, uint64_t divisor) {
  return KARVO_DOS_NAME(__udivmoddi4)(dividend, divisor, nullptr);
}

uint64_t KARVO_DOS_NAME(__umoddi3)(uint64_t dividend, uint64_t divisor) {
  uint64_t rest = 0;
  KARVO_DOS_NAME(__udivmoddi4)(dividend, divisor, &rest);
  return rest;
}

// Signed: the quotient rounds towards zero and the remainder takes the dividend's sign, as C++
// divides. The magnitudes are taken as unsigned, so the smallest int64_t needs no special case.
int64_t KARVO_DOS_NAME(__divmoddi4)(int64_t dividend, int64_t divisor, int64_t* remainder) {
  uint64_t top = dividend < 0 ? 0 - static_cast<uint64_t>(dividend) : dividend;
  uint64_t bottom = divisor < 0 ? 0 - static_cast<uint64_t>(divisor) : divisor;
  uint64_t rest = 0;
  uint64_t quotient = KARVO_DOS_NAME(__udivmoddi4)(top, bottom, &rest);
  if ((dividend < 0) != (divisor < 0)) quotient = 0 - quotient;
  if (dividend < 0) rest = 0 - rest;
  if (remainder != nullptr) *remainder = static_cast<int64_t>(rest);
  return static_cast<int64_t>(quotient);
}

int64_t KARVO_DOS_NAME(__divdi3)(int64_t dividend, int64_t divisor) {
  return KARVO_DOS_NAME(__divmoddi4)(dividend, divisor, nullptr);
}

int64_t KARVO_DOS_NAME(__moddi3)(int64_t dividend, int64_t divisor) {
  int64_t rest = 0;
  KARVO_DOS_NAME(__divmoddi4)(dividend, divisor, &rest);
  return rest;
}

}  // extern "C"
