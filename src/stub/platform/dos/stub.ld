/* Tiny-model MZ executable: a 32-byte header, then the load image linked at 0x100
   so that offsets 0 to 0xFF are the program segment prefix. STUB_IMAGE_LENGTH (the
   image on disk, packed), IMAGE_BYTES (its room in memory) and READ_BUFFER_OFFSET
   come from the memory plan by --defsym.

   The link gives the header and the image unpacked, padded to IMAGE_BYTES, then two
   words for the packer: the length of the head, which stays as it is on disk, and
   the length of the image in use. The packer writes SELFX.EXE from them. */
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
        SHORT((READ_BUFFER_OFFSET - 0x100 - STUB_IMAGE_LENGTH) / 16) /* least extra: the rest of the image, work area and stack */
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
        /* the entry code prints it when the image on disk is damaged */
        __self_check_message = .;
        KEEP(*(.rodata._ZN4text15SelfCheckFailedE))
        __self_check_message_end = .;
        __head_end = .;
        *(.text .text.*)
        *(.rodata .rodata.*)
        *(.data .data.*)
        *(.bss .bss.* COMMON)
        __image_used = .;
        /* filled before the unpacking, which must leave them be: the CRC-16 tables */
        *(.noinit)
        __noinit_end = .;
        . = IMAGE_BYTES; /* inside a section, . counts from its start */
    }

    .packer_facts : AT(0x20 + IMAGE_BYTES)
    {
        SHORT(__head_end - 0x100)
        SHORT(__image_used - 0x100)
    }

    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.debug*) }
}

ASSERT(__noinit_end <= 0x100 + IMAGE_BYTES, "the stub's image outgrew ImageBytes")
ASSERT(__head_end < 0x100 + STUB_IMAGE_LENGTH, "the stub's head outgrew StubImageLength")
DecoderWorkArea = 0x100 + IMAGE_BYTES;
ReadBuffer = READ_BUFFER_OFFSET;
__stack_top = READ_BUFFER_OFFSET;
__packed_bytes = 0x100 + STUB_IMAGE_LENGTH - __head_end;
__self_check_message_length = __self_check_message_end - __self_check_message - 2; /* without the end mark and the NUL */
ASSERT(__self_check_message_end > __self_check_message, "the self-check message is not in the head")
