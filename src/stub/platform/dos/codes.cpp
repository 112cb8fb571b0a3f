// Methods 8 and 9's common codes by hand: the compiled loop keeps its state in memory
// and spends some sixty instructions a code around the walk; this one holds it in
// registers. A code is taken here only when it needs nothing but the common path: a
// code below NextCode that is no clear, whose entry grows no width, whose string fits
// the OutputBuffer and, behind the run-length stage, holds no marker and follows
// none. Any other code is left unread for the compiled loop, which takes it the
// general way, as it does a new code group that the window cannot give in one copy.
#include "archive/input_stream.h"
#include "decoders/lzw_loop.h"
#include "decoders/run_length.h"
#include "output/output_buffer.h"
#include "string_out.h"

namespace walk {

void take_codes()
{
    using decoders::Lzw;
    // ebx and edx hold the suffix and prefix tables throughout, ebp the code.
    asm volatile("pushl %%ebp\n\t"
                 "movl %c[suffix], %%ebx\n\t"
                 "movl %c[prefix], %%edx\n\t"
                 "jmp 1f\n"
                 "0:\n\t"
                 "jmp 9f\n"
                 // A new group, straight from the window as read_bytes copies it.
                 "8:\n\t"
                 "cmpb $0, %c[password]\n\t"
                 "jne 0b\n\t"
                 "cmpw $16, %c[left]\n\t"
                 "jb 0b\n\t"
                 "movw %c[window], %%si\n\t"
                 "movw %[group], %%di\n\t"
                 "movw $4, %%cx\n\t"
                 "rep movsl\n\t"
                 "movb %c[width], %%al\n\t"
                 "cbtw\n\t"
                 "addw %%ax, %c[window]\n\t"
                 "subw %%ax, %c[left]\n\t"
                 "imulw $7, %%ax, %%ax\n\t"
                 "incw %%ax\n\t"
                 "movb %%al, %c[limit]\n\t"
                 "movb %%cl, %c[offset]\n\t"
                 "jmp 2f\n"
                 "1:\n\t"
                 "movzbl %c[offset], %%ecx\n\t"
                 "cmpb %c[limit], %%cl\n\t"
                 "jae 8b\n"
                 "2:\n\t"
                 "movw %%cx, %%si\n\t"
                 "shrw $3, %%si\n\t"
                 "movl %c[group](%%si), %%ebp\n\t"
                 "andb $7, %%cl\n\t"
                 "shrl %%cl, %%ebp\n\t"
                 "andl %c[mask], %%ebp\n\t"
                 "cmpw $256, %%bp\n\t"
                 "je 0b\n\t"
                 "movw %c[next], %%ax\n\t"
                 "cmpw %%ax, %%bp\n\t"
                 "jae 0b\n\t"
                 "cmpw %c[max], %%ax\n\t"
                 "jb 3f\n\t"
                 "cmpw %c[size], %%ax\n\t"
                 "jb 0b\n"
                 // The walk, as push_string walks.
                 "3:\n\t"
                 "movl %%ebp, %%esi\n\t"
                 "movw %c[top], %%di\n\t"
                 "decw %%di\n\t"
                 "movw %c[bound], %%cx\n\t"
                 "std\n"
                 "4:\n\t"
                 "movb (%%bx,%%si), %%al\n\t"
                 "stosb\n\t"
                 "cmpw $256, %%si\n\t"
                 "jb 5f\n\t"
                 "movzwl (%%edx,%%esi,2), %%esi\n\t"
                 "loop 4b\n"
                 "5:\n\t"
                 SELFX_STRING_FITS("%c[top]")
                 // Taken: the code's entry, then its string into the OutputBuffer.
                 "6:\n\t"
                 "movb (%%si), %%al\n\t"
                 "movb %%al, %c[first]\n\t"
                 "xchgw %%bp, %c[old]\n\t"
                 "movzwl %c[next], %%edi\n\t"
                 "cmpw %c[size], %%di\n\t"
                 "jae 7f\n\t"
                 "incw %c[next]\n\t"
                 "movb %%al, (%%bx,%%di)\n\t"
                 "movw %%bp, (%%edx,%%edi,2)\n"
                 "7:\n\t"
                 "movb %c[width], %%al\n\t"
                 "addb %%al, %c[offset]\n\t"
                 SELFX_STRING_OUT
                 "9:\n\t"
                 "popl %%ebp"
                 :
                 : [suffix] "i"(&Lzw.Tables.suffix), [prefix] "i"(&Lzw.Tables.prefix), [top] "i"(&Lzw.Tables.top),
                   [size] "i"(&Lzw.Settings.TableSize), [bound] "i"(&Lzw.Settings.WalkBound),
                   [runs] "i"(&Lzw.Settings.RunLength), [next] "i"(&Lzw.State.NextCode),
                   [max] "i"(&Lzw.State.MaxCode), [mask] "i"(&Lzw.State.CodeMask),
                   [width] "i"(&Lzw.State.CodeWidth), [offset] "i"(&Lzw.State.GroupOffset),
                   [limit] "i"(&Lzw.State.GroupLimit), [group] "i"(Lzw.Group), [old] "i"(&Lzw.OldCode),
                   [first] "i"(&Lzw.FirstByte), [password] "i"(&Run.PasswordLength),
                   [window] "i"(&archive::Stream.EntryWindow), [left] "i"(&archive::Stream.WindowLeft),
                   [capacity] "i"(&Output.OutputCapacity), [count] "i"(&Output.OutputCount),
                   [segment] "i"(&Output.OutputSegment), [last] "i"(&decoders::Stage.RunLast)
                 : "eax", "ebx", "ecx", "edx", "esi", "edi", "cc", "memory");
}

} // namespace walk
