// Far memory on the simulated machine: its conventional memory, which far::address
// (platform/flat/far_memory.h) reaches as DOS lays it out.
#include "crc16/folded.h"
#include "platform/platform.h"

// 1 MB, and the 64 KB a segment may reach beyond it.
uint8_t flat::FarMemory[0x110000];

namespace far {

uint16_t crc16_of_block(uint16_t segment, uint16_t count, uint16_t crc)
{
    return crc16::fastest(address(segment, 0), count, crc);
}

} // namespace far
