// COPYFILE.COM SOURCE TARGET: copies a file with nothing but DOS reads and writes
// (3Fh, 40h) through a 32 KB buffer, the least time any extractor can take to give
// back that many bytes. bench/dos_speed.py times the stub against it. Exit status 0,
// or 1 when a file cannot be opened, made, read or written.
//
// Built as a flat binary linked at 100h (tools/copyfile/copyfile.ld).

        .code16
        .section .text
        .globl _start
        .set    buffer, 0x1000          // 32 KB, well inside the segment DOS gives a .COM
        .set    buffer_bytes, 0x8000
_start:
        movw    $0x81, %si              // the command tail
        call    next_name
        movw    %di, %dx
        movw    $0x3D00, %ax            // open for reading
        int     $0x21
        jc      failed
        movw    %ax, %bp                // the source's handle
        call    next_name
        movw    %di, %dx
        movb    $0x3C, %ah              // create
        xorw    %cx, %cx
        int     $0x21
        jc      failed
        movw    %ax, %di                // the target's handle
copy:
        movb    $0x3F, %ah
        movw    %bp, %bx
        movw    $buffer_bytes, %cx
        movw    $buffer, %dx
        int     $0x21
        jc      failed
        testw   %ax, %ax
        jz      copied
        movw    %ax, %cx
        movb    $0x40, %ah
        movw    %di, %bx
        int     $0x21
        jc      failed
        cmpw    %ax, %cx
        jne     failed                  // a short write: the disk is full
        jmp     copy
copied:
        movb    $0x3E, %ah              // close the target, so that DOS writes its length
        movw    %di, %bx
        int     $0x21
        movw    $0x4C00, %ax
        int     $0x21
failed:
        movw    $0x4C01, %ax
        int     $0x21

// The next blank-separated word of the command tail from SI, ended with a NUL in
// place; DI at its first byte. The tail ends with CR, below the blank.
next_name:
        lodsb
        cmpb    $' ', %al
        je      next_name
        leaw    -1(%si), %di
1:      lodsb
        cmpb    $' ', %al
        ja      1b
        movb    $0, -1(%si)
        ret
