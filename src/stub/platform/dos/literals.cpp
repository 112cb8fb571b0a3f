// The run-length stage's copy of literals, by hand: the compiled form spends four
// times the instructions of its two string steps around them, and method 6 and 8
// strings are a few bytes long.
#include "decoders/run_length.h"
#include "output/output_buffer.h"

namespace walk {

uint16_t take_literals(const uint8_t* p, uint16_t n)
{
    using decoders::Stage;
    uint32_t source = reinterpret_cast<uint32_t>(p), scratch;
    uint32_t k = n;
    // k: the bytes that fit, then those before a marker; the stage's last byte is then
    // the last taken. RunBefore is left as it is: it is read only for the count after a
    // marker, and expand_run sets it as it takes the marker.
    asm volatile("cmpb $0x90, %[last]\n\t"
                 "jne 0f\n\t"
                 "xorw %%dx, %%dx\n\t"
                 "jmp 9f\n"
                 "0:\n\t"
                 "movw %[capacity], %%cx\n\t"
                 "subw %[count], %%cx\n\t"
                 "cmpw %%dx, %%cx\n\t"
                 "jae 1f\n\t"
                 "movw %%cx, %%dx\n"
                 "1:\n\t"
                 "movw %%dx, %%cx\n\t"
                 "jcxz 9f\n\t"
                 "movw %%si, %%di\n\t"
                 "movb $0x90, %%al\n\t"
                 "repne scasb\n\t"
                 "jne 2f\n\t"
                 "incw %%cx\n"
                 "2:\n\t"
                 "subw %%cx, %%dx\n\t"
                 "movw %%dx, %%cx\n\t"
                 "jcxz 9f\n\t"
                 "movw %[count], %%di\n\t"
                 "pushw %%es\n\t"
                 "movw %[segment], %%es\n\t"
                 "rep movsb\n\t"
                 "popw %%es\n\t"
                 "movw %%di, %[count]\n\t"
                 "movb -1(%%si), %%al\n\t"
                 "movb %%al, %[last]\n"
                 "9:"
                 : "+d"(k), "+S"(source), "=&a"(scratch), [count] "+m"(Output.OutputCount),
                   [last] "+m"(Stage.RunLast)
                 : [capacity] "m"(Output.OutputCapacity),
                   [segment] "m"(Output.OutputSegment)
                 : "ecx", "edi", "cc", "memory");
    return static_cast<uint16_t>(k);
}

} // namespace walk
