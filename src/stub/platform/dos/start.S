# Program entry. The MZ header starts us with CS = DS = ES = SS on the program
# segment prefix and the stack at the end of its region; the image carries its
# descriptor right behind the first jump, where the writer and the self-check find it.
#
# On disk the image is this head as it is, then the rest of the program packed
# (src/packer/image_packer.h has the stream). Before the program runs, the head checks
# the processor, checks the image as it came from disk, and unpacks the rest in place.
# All of it is 8086 code, up to run_program: on an 8088, 8086, 186 or 286 the compiled
# program, 32-bit prefixes throughout, would run wild or hang, so that code must see
# the processor first and say why it stops.
    .code16
    .section .text.entry, "ax"
    .globl _start
_start:
    jmp     entry
    .org    4
    .ascii  "SELF"                      # signature
    .word   STUB_IMAGE_LENGTH           # bytes covered by the self-check: all of the image on disk
check_value:
    .word   0                           # stored when the image is sealed
program_name:
    .asciz  "SELFX.EXE"                 # the built-in program name
    .fill   76 - (. - program_name), 1, 0xFF

# FLAGS bits 12 to 15 tell the processors apart: an 8086, 8088 or 186 keeps bit 15
# set whatever is written, a 286 in real mode keeps bits 12 to 15 clear, and a 386
# lets IOPL and NT (12 to 14) be written, but never sets 15. Under a V86 monitor the
# IOPL bits may not change, which leaves them as the monitor has them: still a 386.
entry:
    cld
    pushf
    popw    %ax
    movw    %ax, %cx                    # the flags as we found them
    andb    $0x0F, %ah
    pushw   %ax
    popf
    pushf
    popw    %ax
    testb   $0x80, %ah
    jnz     too_old
    orb     $0x70, %ah
    pushw   %ax
    popf
    pushf
    popw    %ax
    testb   $0x70, %ah
    jnz     is_386
too_old:                                # near the tests: conditional jumps reach 127 bytes
    movw    $processor_message, %dx
    movb    $0x09, %ah                  # display string, up to the '$'
    int     $0x21
status_1:
    movw    $0x4C01, %ax                # terminate, status 1
    int     $0x21
is_386:
    pushw   %cx
    popf

# The CRC-16 tables of the program (platform/dos/far_memory.h), from the bit definition,
# behind the image's variables, where the unpacking leaves them; the self-check reads Crc.
    xorw    %bx, %bx
1:  movw    %bx, %ax
    movw    $8, %cx
2:  shrw    $1, %ax
    jnc     3f
    xorw    $0xA001, %ax
3:  loop    2b
    movw    %bx, %di
    addw    %di, %di
    movw    %ax, Crc(%di)
    incb    %bl
    jnz     1b
1:  movw    %bx, %di                    # CrcPair[i] = (Crc[i] >> 8) ^ Crc[Crc[i] & 0xFF]
    addw    %di, %di
    movw    Crc(%di), %ax
    movb    %al, %cl
    xorb    %ch, %ch
    movw    %cx, %si
    addw    %si, %si
    movb    %ah, %al
    xorb    %ah, %ah
    xorw    Crc(%si), %ax
    movw    %ax, CrcPair(%di)
    incb    %bl
    jnz     1b

# The CRC-16 of the image as it lies on disk, with its own field read as 0, as the
# build and the writer computed it. Nothing packed runs unless it holds.
    xorw    %dx, %dx
    xchgw   %dx, check_value
    movw    $_start, %si
    movw    $STUB_IMAGE_LENGTH, %cx
    xorw    %bx, %bx
    xorw    %ax, %ax
1:  lodsb                               # CRC = (CRC >> 8) ^ Crc[(CRC ^ byte) & 0xFF]
    xorb    %bl, %al
    movb    %bh, %bl
    xorb    %bh, %bh
    movw    %ax, %di
    addw    %di, %di
    xorw    Crc(%di), %bx
    loop    1b
    cmpw    %dx, %bx
    je      unpack

# The self-check's message is the program's own (text::SelfCheckFailed, which the
# linker keeps in the head), printed without its end mark and with the bell, as the
# program's fatal exit would. Its length is the linker's, not found by its end mark,
# which may be the damaged byte.
    movw    $_ZN4text15SelfCheckFailedE, %dx
    movw    $__self_check_message_length, %cx
    movw    $1, %bx                     # standard output
    movb    $0x40, %ah
    int     $0x21
    movb    $0x02, %ah
    movb    $0x07, %dl
    int     $0x21
    jmp     status_1

# The packed rest goes into the work area, clear of where it unpacks, and comes back
# from there. DL holds the bits not yet used, above a 1 that marks where they end;
# BP the last offset.
    .globl  unpack
unpack:
    movw    $__head_end, %si
    movw    $DecoderWorkArea, %di
    movw    $__packed_bytes, %cx
    rep movsb
    movw    $DecoderWorkArea, %si
    movw    $__head_end, %di
    movb    $0x80, %dl
    jmp     after_copy
literal:
    movsb
    cmpw    $__image_used, %di
    jae     unpacked
    call    next_bit
    jnc     literal
    call    next_bit
    jc      new_offset
    call    gamma                       # a copy from the last offset
    jmp     copy
after_copy:
    cmpw    $__image_used, %di
    jae     unpacked
    call    next_bit
    jnc     literal
new_offset:
    call    gamma                       # the high part, then the low 6 bits
    decw    %cx
    decw    %cx
    movb    $6, %bl
1:  call    next_bit
    adcw    %cx, %cx
    decb    %bl
    jnz     1b
    incw    %cx
    movw    %cx, %bp
    call    gamma
copy:
    pushw   %si
    movw    %di, %si
    subw    %bp, %si
    rep movsb
    popw    %si
    jmp     after_copy

next_bit:                               # the next bit in CF
    addb    %dl, %dl
    jnz     1f
    movb    (%si), %dl
    incw    %si
    adcb    %dl, %dl
1:  ret

gamma:                                  # CX = 1, then a bit and a flag to go on, and so on
    movw    $1, %cx
1:  call    next_bit
    adcw    %cx, %cx
    call    next_bit
    jc      1b
    ret

# The packer wrote each call's target as an address, so that calls to one function
# read alike; they become relative again.
unpacked:
    movw    $__head_end, %bx
1:  cmpw    $__image_used - 6, %bx
    ja      run_program
    cmpw    $0xE866, (%bx)              # calll rel32
    jne     2f
    subw    %bx, 2(%bx)
    addw    $5, %bx
2:  incw    %bx
    jmp     1b

    .globl  run_program
run_program:
    movl    $__stack_top, %esp
    calll   _Z8start_upv
1:  hlt
    jmp     1b

processor_message:
    .ascii  "\r\nThis program needs an 80386 or later processor.\r\n$"

    .section .noinit, "aw", @nobits
    .globl  Crc, CrcPair
Crc:
    .skip   512
CrcPair:
    .skip   512
