// The far-memory helpers that are too large to inline everywhere.
#include "far_memory.h"

namespace far {

uint16_t copy_in_until(uint16_t segment, uint16_t offset, const uint8_t* source, uint16_t n, uint8_t stop)
{
    if (n == 0)
        return 0;
    // One scan for the stop byte in near memory (ES is DS here), then one copy: two
    // string steps a byte where a loop of its own takes five instructions.
    uint16_t scan = static_cast<uint16_t>(reinterpret_cast<uint32_t>(source)), left = n;
    bool found;
    asm("repne scasb" : "+D"(scan), "+c"(left), "=@ccz"(found) : "a"(stop) : "memory");
    const uint16_t k = static_cast<uint16_t>(n - left - found);
    copy_in(segment, offset, source, k);
    return k;
}

} // namespace far
