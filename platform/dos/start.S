// The start-up of the DOS executable (small model: the code in one segment, the data, the .bss
// and the stack in the next). DOS loads the image after the program segment prefix, sets CS:IP
// and SS:SP from the MZ header (SS is the data segment, SP the top of the stack) and DS = ES =
// the prefix's segment. The compiled code is 32-bit code run in 16-bit segments: it takes DS, ES
// and SS to be the one data segment, the direction flag clear and the high half of ESP zero.
        .code16
        .section .text.start, "ax"
        .globl  _start
_start:
        movw    %ds, %bx                // the program segment prefix
        movw    %ss, %ax
        movw    %ax, %ds
        movw    %ax, %es
        movl    $__stack_top, %esp
        cld
        // DOS does not clear the memory it gives a program.
        movw    $__bss_start, %di
        movw    $__bss_end, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb
#ifdef KARVO_DOS_STACK_FILL
        // A test build's: the stack filled with A5h, from its bottom up to the top, so that a
        // look at it afterwards shows how deep the run went (tests/dos/loader.cc, /STACK).
        movw    $__stack_bottom, %di
        movw    $__stack_top, %cx
        subw    %di, %cx
        movb    $0xA5, %al
        rep stosb
#endif
        // Kept once the .bss, where it lives, is clear.
        movw    %bx, DosPspSegment
        // Static constructors, in the order the linker put them; each entry is a 32-bit offset
        // in the code segment.
        movw    $__init_array_start, %si
1:      cmpw    $__init_array_end, %si
        jae     2f
        calll   *(%si)
        addw    $4, %si
        jmp     1b
2:      calll   DosMain
        // The exit code is DosMain's result; DOS frees the program's memory.
        movb    $0x4c, %ah
        int     $0x21

        // The stack holds no code.
        .section .note.GNU-stack, "", @progbits
