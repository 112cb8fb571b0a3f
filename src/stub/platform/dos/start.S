# Program entry. The MZ header starts us with CS = DS = ES = SS on the program
# segment prefix and the stack at the end of its region; the image carries its
# descriptor right behind the first jump, where the writer and the self-check find it.
#
# Everything up to processor_ok is 8086 code: on an 8088, 8086, 186 or 286 the
# compiled program, 32-bit prefixes throughout, would run wild or hang, so that code
# must see the processor first and say why it stops.
    .code16
    .section .text.entry, "ax"
    .globl _start
_start:
    jmp     entry
    .org    4
    .ascii  "SELF"                      # signature
    .word   __checked_end - 0x100       # bytes covered by the self-check
    .word   0                           # check value, stored when the image is sealed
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
    jz      too_old
    pushw   %cx
    popf
    .globl  processor_ok
processor_ok:
    movl    $__stack_top, %esp
    calll   _Z8start_upv
1:  hlt
    jmp     1b

too_old:
    movw    $processor_message, %dx
    movb    $0x09, %ah                  # display string, up to the '$'
    int     $0x21
    movw    $0x4C01, %ax                # terminate, status 1
    int     $0x21
processor_message:
    .ascii  "\r\nThis program needs an 80386 or later processor.\r\n$"
