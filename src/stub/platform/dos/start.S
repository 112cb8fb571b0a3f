# Program entry. The MZ header starts us with CS = DS = ES = SS on the program
# segment prefix and the stack at the end of its region; the image carries its
# descriptor right behind the first jump, where the writer and the self-check find it.
    .code16gcc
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
entry:
    movl    $__stack_top, %esp
    cld
    call    _Z8start_upv
1:  hlt
    jmp     1b
