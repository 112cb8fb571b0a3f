// KEYFEED.COM: a resident key feeder for DOSBox, which has no way to type keys into a
// program. Run `KEYFEED keys` before the program that asks; every later INT 16h read
// (AH=00h/10h) takes the next of those keys while the BIOS keyboard buffer is empty,
// and the status calls (AH=01h/11h) report it without taking it. Real keys in the
// BIOS buffer, and every other INT 16h function, go to the BIOS as before.
//
// The keys are the bytes of the command tail after its first blank; '~' stands for
// Enter (ASCII 0Dh, scan 1Ch), because a CR would end the tail. When the keys run
// out, INT 16h is the BIOS's again, so a program that asks once too often waits for
// the keyboard (a test sees a time-out, not a wrong answer).
//
// `KEYFEED @KEYS MARK` takes the keys from the file KEYS instead (at most 1,024 bytes,
// a CR in it being Enter), and when a program asks for a key once they have run out,
// creates the file MARK before it waits: whoever runs DOSBox sees at once that the
// program waits for a key nobody will give.
//
// `KEYFEED @KEYS /COM1` makes no mark: once the keys of KEYS are used up, a read waits
// for a byte on COM1 (polled, 8N1; a CR is Enter) or a real key, whichever comes
// first, and the status calls report such a byte too. Whoever runs DOSBox sends the
// keys a user types down DOSBox's emulated serial line, so no DOS call is made from
// inside INT 16h.
//
// Built as a flat binary linked at 100h (tools/keyfeed/keyfeed.ld).

        .code16
        .set    KeysMax, 1024
        .section .text
        .globl _start
_start:
        jmp     install

// ---- resident part: handler, state, key buffer -------------------------------------

old_int16:      .word 0, 0              // offset, segment of the BIOS handler
next_key:       .word keys              // offset of the next key to hand out
keys_end:       .word keys              // one past the last key

handler:
        cmpb    $0x00, %ah
        je      read_key
        cmpb    $0x10, %ah
        je      read_key
        cmpb    $0x01, %ah
        je      key_status
        cmpb    $0x11, %ah
        je      key_status
to_bios:
        ljmpw   *%cs:old_int16

read_key:
        call    have_key
        jc      no_fed_key
        pushw   %si
        movw    %cs:next_key, %si
        movw    %cs:(%si), %ax
        addw    $2, %cs:next_key
        popw    %si
        iretw

key_status:
        call    have_key
        jc      serial_status
        pushw   %si
        movw    %cs:next_key, %si
        movw    %cs:(%si), %ax
        popw    %si
key_waiting:
        // Clear ZF in the caller's flags on the stack: "a key is waiting".
        pushw   %bp
        movw    %sp, %bp
        andw    $0xFFBF, 6(%bp)
        popw    %bp
        iretw

serial_status:
        cmpb    $0, %cs:serial
        je      to_bios
        call    bios_empty
        jne     to_bios
        call    serial_key
        jc      to_bios
        movw    %cs:pending, %ax
        jmp     key_waiting

// A read with no fed key due and the BIOS buffer empty: wait for COM1 or the keyboard,
// with interrupts on so that the emulated machine goes on meanwhile.
serial_read:
        sti
serial_poll:
        call    bios_empty
        jne     to_bios
        call    serial_key
        jnc     serial_take
        hlt
        jmp     serial_poll
serial_take:
        movw    %cs:pending, %ax
        movw    $0, %cs:pending
        iretw

// CF clear when a byte from COM1 is due, kept in `pending` as a key until it is read.
serial_key:
        cmpw    $0, %cs:pending
        jne     serial_due
        pushw   %ax
        pushw   %dx
        movw    $0x3FD, %dx             // line status: bit 0, a byte received
        inb     %dx, %al
        testb   $1, %al
        jz      serial_none
        movw    $0x3F8, %dx
        inb     %dx, %al
        xorb    %ah, %ah
        cmpb    $0x0D, %al
        jne     serial_store
        movb    $0x1C, %ah
serial_store:
        movw    %ax, %cs:pending        // a NUL byte stays no key
serial_none:
        popw    %dx
        popw    %ax
        cmpw    $0, %cs:pending
        je      serial_absent
serial_due:
        clc
        ret
serial_absent:
        stc
        ret

// A read with no fed key due: when the keys are used up, the mark file says so.
no_fed_key:
        cmpb    $0, %cs:serial
        je      mark_wait
        call    bios_empty
        je      serial_read
        jmp     to_bios
mark_wait:
        pushw   %ax
        movw    %cs:next_key, %ax
        cmpw    %cs:keys_end, %ax
        popw    %ax
        jb      to_bios                 // real keys are waiting in the BIOS buffer
        cmpb    $0, %cs:mark
        je      to_bios
        cmpb    $0, %cs:marked
        jne     to_bios
        movb    $1, %cs:marked
        pushw   %ax
        pushw   %bx
        pushw   %cx
        pushw   %dx
        pushw   %ds
        pushw   %cs
        popw    %ds
        movb    $0x3C, %ah              // create the mark file, and close it
        xorw    %cx, %cx
        movw    $mark, %dx
        int     $0x21
        jc      mark_done
        movw    %ax, %bx
        movb    $0x3E, %ah
        int     $0x21
mark_done:
        popw    %ds
        popw    %dx
        popw    %cx
        popw    %bx
        popw    %ax
        jmp     to_bios

// CF clear when a fed key is due: keys are left and the BIOS buffer is empty.
have_key:
        pushw   %ax
        movw    %cs:next_key, %ax
        cmpw    %cs:keys_end, %ax
        popw    %ax
        jae     no_key
        call    bios_empty
        jne     no_key
        clc
        ret
no_key:
        stc
        ret

// ZF set when the BIOS keyboard buffer is empty.
bios_empty:
        pushw   %ds
        pushw   %bx
        movw    $0x40, %bx
        movw    %bx, %ds
        movw    0x1A, %bx               // BIOS keyboard buffer head
        cmpw    0x1C, %bx               // ... and tail
        popw    %bx
        popw    %ds
        ret

serial: .byte   0                       // after the keys, COM1's bytes
        .balign 2
pending: .word  0                       // a key read from COM1, not yet taken; 0: none
marked: .byte   0
mark:   .fill   80, 1, 0                // the mark file's name, NUL-ended; empty: none
        .balign 2
keys:   .fill   KeysMax, 2, 0
resident_end:

// ---- installation, discarded when the program stays resident ----------------------

install:
        cld
        movw    $0x81, %si
        xorw    %cx, %cx
        movb    0x80, %cl               // the tail's length
        movw    $keys, %di
        jcxz    keys_done
        cmpb    $' ', (%si)             // the blank DOS puts before the arguments
        jne     copy_key
        incw    %si
        decw    %cx
        cmpb    $'@', (%si)
        je      keys_from_file
copy_key:
        jcxz    keys_done
        lodsb
        cmpb    $0x0D, %al
        je      keys_done
        xorb    %ah, %ah
        cmpb    $'~', %al
        jne     store_key
        movw    $0x1C0D, %ax
store_key:
        stosw
        decw    %cx
        jmp     copy_key
keys_done:
        movw    %di, keys_end
        jmp     hook

// "@KEYS MARK": SI at the '@', CX the bytes left in the tail.
keys_from_file:
        incw    %si
        decw    %cx
        movw    $key_file, %di
        call    copy_word
        movw    $mark, %di
        call    copy_word
        cmpb    $'/', mark
        jne     open_keys
        movb    $0, mark                // "/COM1": no mark, the serial line instead
        movb    $1, serial
        call    open_com1
open_keys:
        movw    $0x3D00, %ax            // open the key file, read it, close it
        movw    $key_file, %dx
        int     $0x21
        jc      file_done
        movw    %ax, %bx
        movb    $0x3F, %ah
        movw    $KeysMax, %cx
        movw    $staging, %dx
        int     $0x21
        jnc     have_read
        xorw    %ax, %ax
have_read:
        movw    %ax, %cx
        movb    $0x3E, %ah
        int     $0x21
        movw    $staging, %si
        movw    $keys, %di
next_byte:
        jcxz    file_done
        lodsb
        xorb    %ah, %ah
        cmpb    $0x0D, %al
        jne     store_byte
        movw    $0x1C0D, %ax
store_byte:
        stosw
        decw    %cx
        jmp     next_byte
file_done:
        movw    %di, keys_end
        jmp     hook

// Copies the word at SI (CX bytes left) to DI, NUL-ended, past the blanks before it;
// at most 79 bytes are kept.
copy_word:
        jcxz    word_end
        cmpb    $' ', (%si)
        jne     word_start
        incw    %si
        decw    %cx
        jmp     copy_word
word_start:
        movw    $79, %dx
word_byte:
        jcxz    word_end
        movb    (%si), %al
        cmpb    $' ', %al
        je      word_end
        cmpb    $0x0D, %al
        je      word_end
        incw    %si
        decw    %cx
        testw   %dx, %dx
        jz      word_byte
        stosb
        decw    %dx
        jmp     word_byte
word_end:
        movb    $0, (%di)
        ret

// COM1 at 115,200 baud, 8N1, DTR and RTS on, no interrupts.
open_com1:
        movw    $0x3FB, %dx
        movb    $0x80, %al              // the divisor latch
        outb    %al, %dx
        movw    $0x3F8, %dx
        movb    $1, %al
        outb    %al, %dx
        incw    %dx
        movb    $0, %al
        outb    %al, %dx
        movw    $0x3FB, %dx
        movb    $0x03, %al
        outb    %al, %dx
        movw    $0x3F9, %dx
        movb    $0, %al
        outb    %al, %dx
        movw    $0x3FC, %dx
        movb    $0x03, %al
        outb    %al, %dx
        ret

hook:

        movw    $0x3516, %ax            // get the BIOS's INT 16h vector
        int     $0x21
        movw    %bx, old_int16
        movw    %es, old_int16 + 2
        pushw   %ds
        popw    %es

        movw    $0x2516, %ax            // set ours: DS:DX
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

key_file:                               // the key file's name, during installation
        .fill   80, 1, 0
staging:                                // the key file's bytes land here, behind the image
