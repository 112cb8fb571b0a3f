// Methods 5 and 6's codes by hand once the string table is full, which is where nearly
// all of a file's codes fall: then no code defines an entry or adds one, and a code is
// only read and its string walked and given out. The compiled loop spends some seventy
// instructions a code around the walk; this one holds the table in a register. A code
// is taken here only when its two bytes or its one are in the window, its walk ends
// within the bound, its string fits the OutputBuffer and, behind the run-length stage,
// holds no marker and follows none. Any other code is left unread for the compiled
// loop, as is every code of an enciphered entry.
#include "archive/input_stream.h"
#include "decoders/crunched_loop.h"
#include "decoders/decoders.h"
#include "decoders/run_length.h"
#include "output/output_buffer.h"
#include "string_out.h"

namespace walk {

void take_crunched_codes()
{
    using decoders::Crunched;
    // dl: the pending nibble after the code, dh: the bytes the code took.
    asm volatile("movl %[table], %%ebx\n"
                 "1:\n\t"
                 "cmpb $0, %c[password]\n\t"
                 "jne 9f\n\t"
                 "cmpw $2, %c[left]\n\t"
                 "jb 9f\n\t"
                 "movw %c[window], %%si\n\t"
                 "movb %c[nibble], %%ah\n\t"
                 "movw $0x1FF, %%dx\n\t"
                 "cmpb %%dl, %%ah\n\t"
                 "je 2f\n\t"
                 // The nibble and a byte.
                 "lodsb\n\t"
                 "jmp 3f\n"
                 // A byte and the high half of the next, whose low half waits.
                 "2:\n\t"
                 "lodsw\n\t"
                 "xchgb %%al, %%ah\n\t"
                 "movb %%al, %%dl\n\t"
                 "andb $15, %%dl\n\t"
                 "incb %%dh\n\t"
                 "shrw $4, %%ax\n"
                 // The walk, as push_chain walks.
                 "3:\n\t"
                 "movzwl %%ax, %%esi\n\t"
                 "movw %[top] - 1, %%di\n\t"
                 "movw %[bound], %%cx\n\t"
                 "std\n"
                 "4:\n\t"
                 "leal (%%esi,%%esi,2), %%esi\n\t"
                 "movb 4(%%ebx,%%esi,2), %%al\n\t"
                 "stosb\n\t"
                 "movzwl 2(%%ebx,%%esi,2), %%esi\n\t"
                 "cmpw $0xFFFF, %%si\n\t"
                 "je 5f\n\t"
                 "loop 4b\n"
                 "5:\n\t"
                 SELFX_STRING_FITS("%[top]")
                 // Taken: the code's bytes leave the window, its string goes into the
                 // OutputBuffer.
                 "6:\n\t"
                 "movb %%dl, %c[nibble]\n\t"
                 "movzbw %%dh, %%ax\n\t"
                 "addw %%ax, %c[window]\n\t"
                 "subw %%ax, %c[left]\n\t"
                 SELFX_STRING_OUT
                 "9:"
                 :
                 : [table] "i"(DecoderWorkArea), [top] "i"(DecoderWorkArea + decoders::CrunchedStackTop),
                   [bound] "i"(decoders::NestingBound + 1), [nibble] "i"(&Crunched.PendingNibble),
                   [runs] "i"(&Crunched.RunLength), [password] "i"(&Run.PasswordLength),
                   [window] "i"(&archive::Stream.EntryWindow), [left] "i"(&archive::Stream.WindowLeft),
                   [capacity] "i"(&Output.OutputCapacity), [count] "i"(&Output.OutputCount),
                   [segment] "i"(&Output.OutputSegment), [last] "i"(&decoders::Stage.RunLast)
                 : "eax", "ebx", "ecx", "edx", "esi", "edi", "cc", "memory");
}

} // namespace walk
