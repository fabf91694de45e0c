# BREAK.COM: puts a Ctrl-C into the BIOS keyboard buffer (INT 16h 05h, the C key's scan code and
# the byte 03h), as a user who pressed it at once would, then starts D:\KARVO.EXE with this
# program's own command tail (INT 21h 4Bh) and ends with KARVO's exit code (INT 21h 4Dh). The
# console is the one BREAK.COM was given, so a batch line's redirection reaches KARVO too.
#
# Assembled with --defsym SCREEN=1 it is SCREEN.COM: no Ctrl-C, and once KARVO has ended on the
# screen it ends with the attribute of the third cell of the line above the cursor (INT 10h 08h),
# the colour KARVO's last console line was written in through the BIOS.
        .code16
        .text
        .globl  _start
_start:
.ifndef SCREEN
        movw    $0x0500, %ax
        movw    $0x2E03, %cx
        int     $0x16
.endif
        # A .COM program has all memory; it keeps 64 KiB, so that KARVO.EXE gets the rest.
        movw    $0x4A00, %ax
        movw    $0x1000, %bx
        int     $0x21
        movw    %cs, %ax
        movw    %ax, tail_segment
        movw    %ax, fcb1_segment
        movw    %ax, fcb2_segment
        movw    %sp, saved_sp
        movw    $0x4B00, %ax
        movw    $program, %dx
        movw    $parameters, %bx
        int     $0x21
        # DOS before 3.0 loses SS:SP across an EXEC.
        movw    %cs, %bx
        movw    %bx, %ss
        movw    %cs:saved_sp, %sp
        movw    %bx, %ds
        jc      failed
.ifdef SCREEN
        movb    $0x0F, %ah
        int     $0x10           # BH: the page shown
        movb    $0x03, %ah
        int     $0x10           # DH, DL: the cursor's row and column
        decb    %dh
        movb    $2, %dl
        movb    $0x02, %ah
        int     $0x10
        movb    $0x08, %ah
        int     $0x10           # AH: the attribute there
        movb    %ah, %al
.else
        movw    $0x4D00, %ax
        int     $0x21
.endif
        movb    $0x4C, %ah
        int     $0x21
failed:
        movw    $0x4CFE, %ax
        int     $0x21

program:
        .asciz  "D:\\KARVO.EXE"
parameters:
        .word   0               # the environment: a copy of this program's
        .word   0x80            # the command tail: this program's own
tail_segment:
        .word   0
        .word   0x5C            # the two file control blocks: this program's own
fcb1_segment:
        .word   0
        .word   0x6C
fcb2_segment:
        .word   0
saved_sp:
        .word   0
