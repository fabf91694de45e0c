/* The DOS executable, small model: an MZ header, the code at offset 0 of its own segment, then
   the data segment (constants, data, .bss, stack) at offset 0 of the next, SS = DS = ES. The
   header needs no relocation: the loader relocates CS and SS by the load segment itself. The
   program asks for exactly the memory it uses (the most it accepts is the least it needs), so
   the rest stays free for the board. KARVO_DOS_STACK sets the stack's size.
   The link writes an ELF file, whose loaded bytes (objcopy -O binary) are the executable: ld
   resolves a reference to an inline variable or function, whose copies in several objects are
   one COMDAT group, to the copy it keeps only in an ELF output; writing binary output directly,
   it resolves a dropped copy's references to address 0. */
OUTPUT_FORMAT(elf32-i386)
ENTRY(_start)

PROVIDE(KARVO_DOS_STACK = 8192);
__header_size = 32;

SECTIONS {
  .header 0 : AT(0) {
    SHORT(0x5A4D)                                /* "MZ" */
    SHORT(__file_size % 512)                     /* bytes in the last 512-byte page, 0 if whole */
    SHORT((__file_size + 511) / 512)             /* pages in the file, the last one counted */
    SHORT(0)                                     /* relocations */
    SHORT(__header_size / 16)                    /* header paragraphs */
    SHORT(__extra_paragraphs)                    /* the least memory beyond the file's image */
    SHORT(__extra_paragraphs)                    /* the most */
    SHORT(__code_paragraphs)                     /* SS, from the image's start */
    SHORT(__stack_top)                           /* SP */
    SHORT(0)                                     /* checksum, not checked by DOS */
    SHORT(_start)                                /* IP */
    SHORT(0)                                     /* CS, from the image's start */
    SHORT(0x1C)                                  /* where the relocations would be */
    SHORT(0)                                     /* overlay */
    LONG(0)
  }

  .text 0 : AT(__header_size) {
    KEEP(*(.text.start))
    *(.text.startup .text.startup.*)
    *(.text .text.*)
    /* The data follow at the next paragraph, also when they are empty: the file's size is the
       header's, whatever the segments hold. */
    . = ALIGN(16);
  }
  __code_size = SIZEOF(.text);
  __code_paragraphs = (__code_size + 15) / 16;

  .data 0 : AT(__header_size + __code_paragraphs * 16) {
    *(.rodata .rodata.*)
    *(.data.rel.ro .data.rel.ro.*)
    *(.data .data.*)
    . = ALIGN(4);
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array))
    __init_array_end = .;
  }
  __data_size = SIZEOF(.data);

  .bss __data_size (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    __bss_end = .;
  }
  __stack_bottom = ALIGN(__bss_end, 16);
  __stack_top = __stack_bottom + KARVO_DOS_STACK;

  __file_size = __header_size + __code_paragraphs * 16 + __data_size;
  __extra_paragraphs = (__stack_top - __data_size + 15) / 16;

  /DISCARD/ : {
    *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.fini_array .fini_array.*)
    *(.group) *(.debug*)
    /* The ELF link's own tables, empty in a static link without position-independent code. */
    *(.got .got.plt .igot.plt .iplt .rel.* .rela.*)
  }
}

/* Each segment holds at most 64 KiB: the code at offsets 0 to FFFFh of CS, the data, the .bss
   and the stack (SP starts at its top and is a 16-bit register) of DS. */
ASSERT(__code_size <= 0x10000, "the DOS code segment is over 64 KiB")
ASSERT(__stack_top <= 0xFFFE, "the DOS data segment (data, .bss and stack) is over 64 KiB")
