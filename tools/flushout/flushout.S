// FLUSHOUT.COM: makes what a program writes to standard output reach the host while
// DOSBox runs. DOSBox buffers a file on a mounted drive in the host's C library, so
// output redirected to a file arrives only when the file is closed; a move of the
// file pointer writes the buffer out. This resident program follows every output
// call of INT 21h (AH=02h, 06h, 09h and 40h) with a move by 0 of handle 1.
//
// Built as a flat binary linked at 100h (tools/flushout/flushout.ld).

        .code16
        .section .text
        .globl _start
_start:
        jmp     install

old_int21:      .word 0, 0              // offset, segment of DOS's handler

handler:
        cmpb    $0x02, %ah
        je      output_call
        cmpb    $0x06, %ah
        je      output_call
        cmpb    $0x09, %ah
        je      output_call
        cmpb    $0x40, %ah
        je      output_call
        ljmpw   *%cs:old_int21

output_call:
        pushfw                          // the call itself, as INT 21h would make it
        lcallw  *%cs:old_int21
        pushfw                          // its result flags, given back below
        pushw   %ax
        pushw   %bx
        pushw   %cx
        pushw   %dx
        movw    $0x4201, %ax            // move handle 1 by 0 from where it is
        movw    $1, %bx
        xorw    %cx, %cx
        xorw    %dx, %dx
        pushfw
        lcallw  *%cs:old_int21
        popw    %dx
        popw    %cx
        popw    %bx
        popw    %ax
        popfw
        lretw   $2                      // return with the call's flags, not the caller's
resident_end:

// ---- installation, discarded when the program stays resident ----------------------

install:
        movw    $0x3521, %ax            // get DOS's INT 21h vector
        int     $0x21
        movw    %bx, old_int21
        movw    %es, old_int21 + 2
        movw    $0x2521, %ax            // set ours: DS:DX
        movw    $handler, %dx
        int     $0x21

        movw    0x2C, %ax               // the environment is not needed any more
        movw    %ax, %es
        movb    $0x49, %ah
        int     $0x21

        movw    $resident_end + 15, %dx // keep the prefix and the resident part
        shrw    $4, %dx
        movw    $0x3100, %ax            // terminate and stay resident, status 0
        int     $0x21
