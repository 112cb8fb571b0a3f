// The far-memory helpers that are too large to inline everywhere.
#include "far_memory.h"

namespace far {

uint16_t copy_in_until(uint16_t segment, uint16_t offset, const uint8_t* source, uint16_t n, uint8_t stop)
{
    if (n == 0)
        return 0;
    uint16_t at = offset, left = n, from = static_cast<uint16_t>(reinterpret_cast<uint32_t>(source));
    uint8_t byte;
    asm volatile("pushw %%es\n\t"
                 "movw %w[segment], %%es\n"
                 "1:\n\t"
                 "lodsb\n\t"
                 "cmpb %[stop], %%al\n\t"
                 "je 2f\n\t"
                 "stosb\n\t"
                 "loop 1b\n\t"
                 "jmp 3f\n"
                 "2:\n\t"
                 "decw %%si\n"
                 "3:\n\t"
                 "popw %%es"
                 : "+D"(at), "+S"(from), "+c"(left), "=&a"(byte)
                 : [segment] "r"(segment), [stop] "q"(stop)
                 : "cc", "memory");
    return static_cast<uint16_t>(at - offset);
}

} // namespace far
