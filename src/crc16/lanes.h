// The CRC-16 in sixteen byte lanes, for the page: WebAssembly's SIMD has no carry-less
// multiply to fold with, but it looks up sixteen bytes at once in a 16-byte table
// (swizzle). The CRC is linear, so lane j can keep the CRC of bytes j, j+16, j+32, ...
// alone, each byte standing sixteen bytes from the next: a step multiplies every lane's
// 16 bits by the same sixteen zero bytes, four nibble lookups, and adds the new byte.
// At the end one step of the sliced tables moves each lane to its place and joins them.
// Elsewhere the lookup is a loop, so that the host's tests check the same arithmetic.
#pragma once
#include <cstdint>

#include "crc16/sliced.h"

namespace crc16 {

namespace lanes {

using Bytes = uint8_t __attribute__((vector_size(16)));

// The register after zero bytes: step(crc, 0), `count` times.
constexpr uint16_t after_zeros(uint16_t crc, int count)
{
    for (int i = 0; i < count; ++i)
        crc = static_cast<uint16_t>((crc >> 8) ^ CrcTable.entry[crc & 0xFF]);
    return crc;
}

// Nibble q of a lane's register, n, after sixteen zero bytes: its low byte in Low[q][n],
// its high byte in High[q][n].
struct NibbleTables {
    uint8_t Low[4][16];
    uint8_t High[4][16];
};

constexpr NibbleTables make_nibble_tables()
{
    NibbleTables t{};
    for (int q = 0; q < 4; ++q)
        for (int n = 0; n < 16; ++n) {
            const uint16_t v = after_zeros(static_cast<uint16_t>(n << 4 * q), 16);
            t.Low[q][n] = static_cast<uint8_t>(v);
            t.High[q][n] = static_cast<uint8_t>(v >> 8);
        }
    return t;
}

inline constexpr NibbleTables Nibbles = make_nibble_tables();

inline Bytes load(const uint8_t* p)
{
    Bytes v;
    __builtin_memcpy(&v, p, 16);
    return v;
}

// table[index[i]] in every lane; every index is below 16.
inline Bytes look_up(Bytes table, Bytes index)
{
#ifdef __wasm_simd128__
    using Signed = signed char __attribute__((vector_size(16)));
    return reinterpret_cast<Bytes>(
        __builtin_wasm_swizzle_i8x16(reinterpret_cast<Signed>(table), reinterpret_cast<Signed>(index)));
#else
    Bytes v;
    for (int i = 0; i < 16; ++i)
        v[i] = table[index[i]];
    return v;
#endif
}

} // namespace lanes

inline uint16_t update_lanes(const uint8_t* p, uint32_t n, uint16_t crc)
{
    using lanes::Bytes;
    if (n < 64)
        return update_sliced(p, n, crc);
    const lanes::NibbleTables& t = lanes::Nibbles;
    const Bytes low0 = lanes::load(t.Low[0]), low1 = lanes::load(t.Low[1]), low2 = lanes::load(t.Low[2]),
                low3 = lanes::load(t.Low[3]);
    const Bytes high0 = lanes::load(t.High[0]), high1 = lanes::load(t.High[1]), high2 = lanes::load(t.High[2]),
                high3 = lanes::load(t.High[3]);
    // The register that comes in is the first two bytes' to add.
    Bytes low = lanes::load(p);
    low[0] ^= static_cast<uint8_t>(crc);
    low[1] ^= static_cast<uint8_t>(crc >> 8);
    Bytes high = {};
    const uint32_t blocks = n / 16;
    for (uint32_t b = 1; b < blocks; ++b) {
        const Bytes n0 = low & 15, n1 = low >> 4, n2 = high & 15, n3 = high >> 4;
        low = lanes::look_up(low0, n0) ^ lanes::look_up(low1, n1) ^ lanes::look_up(low2, n2) ^
              lanes::look_up(low3, n3) ^ lanes::load(p + 16 * b);
        high = lanes::look_up(high0, n0) ^ lanes::look_up(high1, n1) ^ lanes::look_up(high2, n2) ^
               lanes::look_up(high3, n3);
    }
    // Lane j stands 16 - j bytes from the end of the last block.
    const auto& s = Slices.t;
    uint16_t joined = high[15] ^ s[0][low[15]];
    for (int j = 0; j < 15; ++j)
        joined ^= s[15 - j][low[j]] ^ s[14 - j][high[j]];
    return update_sliced(p + 16 * blocks, n % 16, joined);
}

} // namespace crc16
