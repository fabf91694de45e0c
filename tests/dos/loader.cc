// LOADER.EXE: starts a DOS program with only so much free conventional memory, as a board leaves
// a door what it leaves, and ends with the program's exit code:
//
//   LOADER [/COUNT] [/STACK:OFFSET] KIB PROGRAM [TAIL]
//
// It allocates every free block's bytes beyond KIB KiB (its own block is only what its MZ header
// asks for), starts PROGRAM with INT 21h 4B00h and the rest of its own command tail, from the
// blank after PROGRAM on, as the program's command tail (what COMMAND.COM would have given it),
// and ends with the program's exit code (4Dh). When the program cannot be started, it writes
// "LOADER: PROGRAM not started: DOS error N" and ends with N (8: not enough memory).
//
// /COUNT hooks INT 21h while the program runs and, once it has ended, writes how many calls it
// made of each function (AH), after a line "LOADER: DOS calls", then its first 256 calls in order
// with their AX, BX, CX and DX. /STACK:OFFSET takes the program's
// stack, from OFFSET in its stack segment up, to have been filled with A5h before the program ran
// (a test build's start-up does that); at the program's INT 21h 4Ch the hook finds the lowest
// byte that is no longer A5h, and the loader writes it as "LOADER: stack reached offset N".
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "platform/dos/dos_calls.h"

// The INT 21h hook, in the code segment, where it finds its table: it runs with the program's
// registers and stack. The loader's own calls (the EXEC, the vector set back) are not counted.
asm(R"(
        .section .text.loader_hook, "ax"
        .code16
        .globl  loader_int21
loader_int21:
        pushw   %bp
        movw    %sp, %bp
        pushw   %bx                     # -2(%bp): the caller's BX
        pushw   %si
        movw    %cs, %bx
        cmpw    %bx, 4(%bp)             # the caller's CS, under its IP
        je      2f
        movb    %ah, %bl
        xorb    %bh, %bh
        shlw    $2, %bx
        addl    $1, %cs:loader_counts(%bx)
        movw    %cs:loader_trace_length, %si
        cmpw    $LOADER_TRACE_MOST, %si
        jae     4f
        incw    %cs:loader_trace_length
        shlw    $3, %si
        movw    %ax, %cs:loader_trace(%si)
        movw    -2(%bp), %bx
        movw    %bx, %cs:loader_trace+2(%si)
        movw    %cx, %cs:loader_trace+4(%si)
        movw    %dx, %cs:loader_trace+6(%si)
4:      cmpb    $0x4C, %ah
        jne     2f
        movw    %cs:loader_stack_bottom, %bx
        testw   %bx, %bx
        jz      2f
1:      cmpb    $0xA5, %ss:(%bx)        # the stack holds this call's own words, so this ends
        jne     3f
        incw    %bx
        jmp     1b
3:      movw    %bx, %cs:loader_stack_low
2:      popw    %si
        popw    %bx
        popw    %bp
        ljmp    *%cs:loader_old21
        .globl  loader_old21, loader_stack_bottom, loader_stack_low, loader_saved_esp
        .globl  loader_saved_ss, loader_counts, loader_trace_length, loader_trace
loader_old21:           .word 0, 0
loader_stack_bottom:    .word 0
loader_stack_low:       .word 0
loader_saved_ss:        .word 0
        .p2align 2
loader_saved_esp:       .long 0
loader_counts:          .fill 256, 4, 0
        .set    LOADER_TRACE_MOST, 256
loader_trace_length:    .word 0
loader_trace:           .fill LOADER_TRACE_MOST, 8, 0
        .code16gcc
        .previous
)");

extern "C" {
void loader_int21();
}

namespace {

using karvo::dos::CodeSegment;
using karvo::dos::DataSegment;
using karvo::dos::Exit;
using karvo::dos::FarByte;
using karvo::dos::Offset;
using karvo::dos::WriteHandle;

constexpr uint16_t kParagraphsPerKib = 64;
constexpr uint16_t kTailField = 0x80;  // the command tail in the program segment prefix
constexpr int kTailMost = 127;
constexpr int kFunctionCount = 256;
constexpr uint16_t kNotEnoughMemory = 8;

// The registers of an INT 21h call; DS = ES = the data segment.
struct Registers {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
};

// Makes the call; gives DOS's error number when it sets the carry flag, else 0.
uint16_t Call(Registers* r) {
  bool carry;
  asm volatile("int $0x21"
               : "+a"(r->ax), "+b"(r->bx), "+c"(r->cx), "+d"(r->dx), "=@ccc"(carry)
               :
               : "si", "di", "memory");
  return carry ? r->ax : 0;
}

void Out(const char* bytes, size_t count) {
  uint16_t written = 0;
  WriteHandle(1, bytes, static_cast<uint16_t>(count), &written);
}

void Text(const char* text) {
  Out(text, strlen(text));
}

void Number(uint32_t value, uint32_t base = 10, int least_digits = 1) {
  char digits[12];
  int at = sizeof digits;
  do {
    digits[--at] = "0123456789ABCDEF"[value % base];
    value /= base;
  } while (value != 0 || sizeof digits - at < static_cast<size_t>(least_digits));
  Out(digits + at, sizeof digits - at);
}

// The largest free block, in paragraphs: what INT 21h 48h answers for a block it cannot give.
uint16_t LargestFreeBlock() {
  Registers r;
  r.ax = 0x4800;
  r.bx = 0xFFFF;
  return Call(&r) == kNotEnoughMemory ? r.bx : 0xFFFF;
}

// Leaves no free block larger than `paragraphs`: each larger one is taken but for that much.
// False when no block is even that large.
bool LeaveFree(uint16_t paragraphs) {
  uint16_t largest = LargestFreeBlock();
  if (largest < paragraphs) return false;
  while (largest > paragraphs) {
    Registers r;
    r.ax = 0x4800;
    r.bx = static_cast<uint16_t>(largest - paragraphs);
    if (Call(&r) != 0) return false;
    largest = LargestFreeBlock();
  }
  return true;
}

struct [[gnu::packed]] ExecBlock {
  uint16_t environment = 0;  // 0: a copy of the loader's
  uint16_t tail_offset = 0, tail_segment = 0;
  uint16_t fcb1_offset = 0, fcb1_segment = 0;
  uint16_t fcb2_offset = 0, fcb2_segment = 0;
};

// INT 21h 4B00h. DOS 2 keeps no register across it, not even SS:SP, so the stack pointer is
// kept in the code segment and put back.
uint16_t Exec(const char* program, ExecBlock* block) {
  uint16_t ax = 0x4B00;
  bool carry;
  asm volatile(
      "pushw %%ds\n\tpushw %%es\n\tpushw %%bp\n\t"
      "movw %%ss, %%cs:loader_saved_ss\n\tmovl %%esp, %%cs:loader_saved_esp\n\t"
      "int $0x21\n\t"
      "cli\n\tmovw %%cs:loader_saved_ss, %%ss\n\tmovl %%cs:loader_saved_esp, %%esp\n\tsti\n\t"
      "popw %%bp\n\tpopw %%es\n\tpopw %%ds"
      : "+a"(ax), "=@ccc"(carry)
      : "d"(program), "b"(block)
      : "cx", "si", "di", "memory");
  return carry ? ax : 0;
}

void SetVector21(uint16_t segment, uint16_t offset) {
  asm volatile("pushw %%ds\n\tmovw %1, %%ds\n\tint $0x21\n\tpopw %%ds"
               :
               : "a"(uint16_t{0x2521}), "r"(segment), "d"(offset)
               : "memory");
}

void HookInt21() {
  uint16_t segment, offset, ax = 0x3521;
  asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %0\n\tpopw %%es"
               : "=r"(segment), "+a"(ax), "=b"(offset)
               :
               : "memory");
  asm volatile("movw %0, %%cs:loader_old21\n\tmovw %1, %%cs:loader_old21+2"
               :
               : "r"(offset), "r"(segment)
               : "memory");
  SetVector21(CodeSegment(), Offset(reinterpret_cast<const void*>(&loader_int21)));
}

void UnhookInt21() {
  uint16_t segment, offset;
  asm volatile("movw %%cs:loader_old21, %0\n\tmovw %%cs:loader_old21+2, %1"
               : "=r"(offset), "=r"(segment));
  SetVector21(segment, offset);
}

uint16_t TraceWord(int index) {
  uint16_t word;
  asm volatile("movw %%cs:loader_trace(,%1,2), %0" : "=r"(word) : "r"(index));
  return word;
}

uint32_t CountOf(int function) {
  uint32_t count;
  asm volatile("movl %%cs:loader_counts(,%1,4), %0" : "=r"(count) : "r"(function));
  return count;
}

bool IsBlank(char byte) {
  return byte == ' ' || byte == '\t';
}

// The decimal number at *at, which is moved past it; false when there is none.
bool ReadNumber(const char* tail, int length, int* at, uint32_t* value) {
  int start = *at;
  *value = 0;
  while (*at < length && tail[*at] >= '0' && tail[*at] <= '9')
    *value = *value * 10 + static_cast<uint32_t>(tail[(*at)++] - '0');
  return *at > start;
}

[[noreturn]] void Usage() {
  Text("usage: LOADER [/COUNT] [/STACK:OFFSET] KIB PROGRAM [TAIL]\r\n");
  Exit(2);
}

// Options are upper case, as COMMAND.COM passes them when typed so.
bool StartsWith(const char* tail, int length, int at, const char* word) {
  int n = static_cast<int>(strlen(word));
  return at + n <= length && memcmp(tail + at, word, static_cast<size_t>(n)) == 0;
}

}  // namespace

extern "C" int DosMain() {
  char tail[kTailMost + 1];
  const int length = FarByte(DosPspSegment, kTailField) < kTailMost
                         ? FarByte(DosPspSegment, kTailField)
                         : kTailMost;
  for (int i = 0; i < length; ++i)
    tail[i] = static_cast<char>(FarByte(DosPspSegment, static_cast<uint16_t>(kTailField + 1 + i)));

  bool count = false;
  uint32_t stack_bottom = 0;
  int at = 0;
  for (;;) {
    while (at < length && IsBlank(tail[at])) ++at;
    if (StartsWith(tail, length, at, "/COUNT")) {
      count = true;
      at += 6;
    } else if (StartsWith(tail, length, at, "/STACK:")) {
      at += 7;
      if (!ReadNumber(tail, length, &at, &stack_bottom) || stack_bottom == 0 ||
          stack_bottom > 0xFFFF)
        Usage();
    } else {
      break;
    }
  }
  uint32_t kib = 0;
  if (!ReadNumber(tail, length, &at, &kib) || kib == 0 || kib > 640) Usage();
  while (at < length && IsBlank(tail[at])) ++at;
  char program[kTailMost + 1];
  int name_length = 0;
  while (at < length && !IsBlank(tail[at])) program[name_length++] = tail[at++];
  if (name_length == 0) Usage();
  program[name_length] = '\0';

  // The program's tail: the rest, from the blank after its name, with the CR DOS puts after it.
  static char program_tail[kTailMost + 2];
  const int rest = length - at;
  program_tail[0] = static_cast<char>(rest);
  memcpy(program_tail + 1, tail + at, static_cast<size_t>(rest));
  program_tail[rest + 1] = '\r';
  // No file names to parse for the program: both FCBs blank.
  static char blank_fcb[16] = {0, ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  ExecBlock block;
  const uint16_t data = DataSegment();
  block.tail_offset = Offset(program_tail);
  block.tail_segment = data;
  block.fcb1_offset = block.fcb2_offset = Offset(blank_fcb);
  block.fcb1_segment = block.fcb2_segment = data;

  if (!LeaveFree(static_cast<uint16_t>(kib * kParagraphsPerKib))) {
    Text("LOADER: less than ");
    Number(kib);
    Text(" KiB free\r\n");
    Exit(kNotEnoughMemory);
  }
  asm volatile("movw %0, %%cs:loader_stack_bottom" : : "r"(static_cast<uint16_t>(stack_bottom)));
  if (count || stack_bottom != 0) HookInt21();
  const uint16_t failure = Exec(program, &block);
  if (count || stack_bottom != 0) UnhookInt21();
  if (failure != 0) {
    Text("LOADER: ");
    Text(program);
    Text(" not started: DOS error ");
    Number(failure);
    Text("\r\n");
    Exit(static_cast<uint8_t>(failure));
  }
  Registers r;
  r.ax = 0x4D00;
  Call(&r);
  const uint8_t code = static_cast<uint8_t>(r.ax & 0xFF);

  if (count) {
    Text("LOADER: DOS calls\r\n");
    uint32_t total = 0;
    for (int function = 0; function < kFunctionCount; ++function) {
      uint32_t n = CountOf(function);
      if (n == 0) continue;
      total += n;
      Number(static_cast<uint32_t>(function), 16, 2);
      Text("h ");
      Number(n);
      Text("\r\n");
    }
    Text("total ");
    Number(total);
    Text("\r\n");
    uint16_t length;
    asm volatile("movw %%cs:loader_trace_length, %0" : "=r"(length));
    Text("LOADER: the calls in order (AX BX CX DX)\r\n");
    for (int call = 0; call < length; ++call) {
      for (int word = 0; word < 4; ++word) {
        Number(TraceWord(call * 4 + word), 16, 4);
        Text(word == 3 ? "\r\n" : " ");
      }
    }
  }
  if (stack_bottom != 0) {
    uint16_t low;
    asm volatile("movw %%cs:loader_stack_low, %0" : "=r"(low));
    Text("LOADER: stack reached offset ");
    Number(low);
    Text("\r\n");
  }
  return code;
}
