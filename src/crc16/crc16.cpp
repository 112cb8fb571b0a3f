/*
 * Runs a block through the table; passing the result back in continues it.
 */
#include "crc16/crc16.h"

namespace crc16 {

uint16_t update(uint16_t crc, const uint8_t* bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        crc = step(crc, bytes[i]);
    return crc;
}

} // namespace crc16
