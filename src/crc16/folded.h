// The CRC-16 of a block on the host, as fast as the processor allows: what the host's
// far memory and the tool use for large blocks. Every way gives crc16::update's value.
#pragma once
#include <cstdint>

namespace crc16 {

// The fastest way this processor has.
uint16_t fastest(const uint8_t* p, uint32_t n, uint16_t crc);

// The ways fastest may take, for the tests: by sliced tables; folded by carry-less
// multiplication where the processor has it (else sliced as well); folded in 256-bit
// registers where it has that (else as folded); and in 512-bit ones where it has those
// (else as folded_wide); in byte lanes stepped by affine transforms (crc16/stepped.cpp)
// where it has those in 512-bit registers (else as folded_widest).
uint16_t sliced(const uint8_t* p, uint32_t n, uint16_t crc);
uint16_t folded(const uint8_t* p, uint32_t n, uint16_t crc);
uint16_t folded_wide(const uint8_t* p, uint32_t n, uint16_t crc);
uint16_t folded_widest(const uint8_t* p, uint32_t n, uint16_t crc);
uint16_t stepped(const uint8_t* p, uint32_t n, uint16_t crc);

} // namespace crc16
