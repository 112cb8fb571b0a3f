/* Tiny-model MZ executable: a 32-byte header, then the load image linked at 0x100
   so that offsets 0 to 0xFF are the program segment prefix. STUB_IMAGE_LENGTH and
   READ_BUFFER_OFFSET come from the memory plan by --defsym. */
OUTPUT_FORMAT(binary)
OUTPUT_ARCH(i386)
ENTRY(_start)

SECTIONS
{
    .header 0 : AT(0)
    {
        SHORT(0x5A4D)                                   /* "MZ" */
        SHORT((32 + STUB_IMAGE_LENGTH) % 512)           /* bytes in the last page */
        SHORT((32 + STUB_IMAGE_LENGTH + 511) / 512)     /* pages */
        SHORT(0)                                        /* relocations */
        SHORT(2)                                        /* header paragraphs */
        SHORT((READ_BUFFER_OFFSET - 0x100 - STUB_IMAGE_LENGTH) / 16) /* least extra: work area and stack */
        SHORT(0xFFFF)                                   /* most extra: all memory */
        SHORT(0xFFF0)                                   /* SS: the prefix's segment */
        SHORT(READ_BUFFER_OFFSET)                       /* SP: the end of the stack region */
        SHORT(0)                                        /* checksum, unused */
        SHORT(0x100)                                    /* IP */
        SHORT(0xFFF0)                                   /* CS */
        SHORT(0x1C)                                     /* relocation table */
        SHORT(0)                                        /* overlay */
        LONG(0)
    }

    .image 0x100 : AT(0x20)
    {
        KEEP(*(.text.entry))
        *(.text .text.*)
        *(.rodata .rodata.*)
        *(.data .data.*)
        __checked_end = .;
        *(.bss .bss.* COMMON)
        __image_used = .;
        . = STUB_IMAGE_LENGTH; /* inside a section, . counts from its start */
    }

    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.debug*) }
}

ASSERT(__image_used <= 0x100 + STUB_IMAGE_LENGTH, "the stub's image outgrew StubImageLength")
DecoderWorkArea = 0x100 + STUB_IMAGE_LENGTH;
ReadBuffer = READ_BUFFER_OFFSET;
__stack_top = READ_BUFFER_OFFSET;
