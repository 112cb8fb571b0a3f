// The CRC-16 in byte lanes stepped by affine transforms (crc16/stepped.cpp), for the
// choice among the host's fast ways (crc16/folded.h).
#pragma once
#include <cstdint>

namespace crc16 {

// Whether this processor has the transforms in 512-bit registers (GFNI, AVX-512BW).
bool can_step();
// The CRC-16 of n bytes on from crc, where can_step().
uint16_t stepped_512(const uint8_t* p, uint32_t n, uint16_t crc);

} // namespace crc16
