// TICKS.COM: prints the BIOS tick count, the dword at 0040:006C that the timer
// interrupt counts up 18.2 times a second, in decimal and CR LF. Run before and after
// a program under DOSBox, it times that program by the emulated clock, which with
// fixed cycles does not depend on how fast the host is.
//
// Built as a flat binary linked at 100h (tools/ticks/ticks.ld). It uses 32-bit
// registers, so it needs a 386, as the stub does.

        .code16
        .section .text
        .globl _start
_start:
        // One 32-bit load, so the timer interrupt cannot carry into the high word
        // between reading the two halves.
        pushw   %ds
        movw    $0x40, %ax
        movw    %ax, %ds
        movl    0x6C, %eax
        popw    %ds

        movw    $line_end, %di
        movl    $10, %ebx
digit:
        xorl    %edx, %edx
        divl    %ebx
        addb    $'0', %dl
        decw    %di
        movb    %dl, (%di)
        testl   %eax, %eax
        jnz     digit

        movw    $line_end + 2, %cx      // the digits and CR LF
        subw    %di, %cx
        movw    %di, %dx
        movw    $1, %bx                 // standard output
        movb    $0x40, %ah
        int     $0x21

        movw    $0x4C00, %ax
        int     $0x21

        .fill   10, 1, 0                // 4,294,967,295 has ten digits
line_end:
        .ascii  "\r\n"
