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

// Nibble q of a lane's register, n, after Zeros zero bytes: its low byte in Low[q][n],
// its high byte in High[q][n].
struct NibbleTables {
    uint8_t Low[4][16];
    uint8_t High[4][16];
};

constexpr NibbleTables make_nibble_tables(int zeros)
{
    NibbleTables t{};
    for (int q = 0; q < 4; ++q)
        for (int n = 0; n < 16; ++n) {
            const uint16_t v = after_zeros(static_cast<uint16_t>(n << 4 * q), zeros);
            t.Low[q][n] = static_cast<uint8_t>(v);
            t.High[q][n] = static_cast<uint8_t>(v >> 8);
        }
    return t;
}

// A block on, and two: the second for two registers that take every other block.
inline constexpr NibbleTables Nibbles = make_nibble_tables(16);
inline constexpr NibbleTables Nibbles2 = make_nibble_tables(32);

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

// Sixteen lanes' registers, their low bytes and their high bytes.
struct Lanes {
    Bytes Low, High;
};

// The nibble tables of one step, loaded once.
struct Step {
    Bytes Low[4], High[4];
};

inline Step step_of(const NibbleTables& t)
{
    return {{load(t.Low[0]), load(t.Low[1]), load(t.Low[2]), load(t.Low[3])},
            {load(t.High[0]), load(t.High[1]), load(t.High[2]), load(t.High[3])}};
}

// The registers moved on by the step's zero bytes, and `in` added.
inline Lanes advance(const Step& s, Lanes r, Bytes in)
{
    const Bytes n0 = r.Low & 15, n1 = r.Low >> 4, n2 = r.High & 15, n3 = r.High >> 4;
    return {look_up(s.Low[0], n0) ^ look_up(s.Low[1], n1) ^ look_up(s.Low[2], n2) ^ look_up(s.Low[3], n3) ^ in,
            look_up(s.High[0], n0) ^ look_up(s.High[1], n1) ^ look_up(s.High[2], n2) ^ look_up(s.High[3], n3)};
}

} // namespace lanes

// Two sets of lanes take the blocks in turn, each stepping two blocks at once, so that
// one's lookups need not wait for the other's; the first set, moved on one block, then
// joins the second.
inline uint16_t update_lanes(const uint8_t* p, uint32_t n, uint16_t crc)
{
    using lanes::Bytes;
    if (n < 64)
        return update_sliced(p, n, crc);
    // The register that comes in is the first two bytes' to add.
    lanes::Lanes a = {lanes::load(p), Bytes{}};
    a.Low[0] ^= static_cast<uint8_t>(crc);
    a.Low[1] ^= static_cast<uint8_t>(crc >> 8);
    lanes::Lanes b = {lanes::load(p + 16), Bytes{}};
    const uint32_t blocks = n / 16;
    uint32_t k = 2;
    {
        const lanes::Step two = lanes::step_of(lanes::Nibbles2);
        for (; k + 1 < blocks; k += 2) {
            a = lanes::advance(two, a, lanes::load(p + 16 * k));
            b = lanes::advance(two, b, lanes::load(p + 16 * k + 16));
        }
    }
    const lanes::Step one = lanes::step_of(lanes::Nibbles);
    lanes::Lanes r = lanes::advance(one, a, b.Low);
    r.High ^= b.High;
    if (k < blocks)
        r = lanes::advance(one, r, lanes::load(p + 16 * k));
    // Lane j stands 16 - j bytes from the end of the last block.
    const auto& s = Slices.t;
    uint16_t joined = r.High[15] ^ s[0][r.Low[15]];
    for (int j = 0; j < 15; ++j)
        joined ^= s[15 - j][r.Low[j]] ^ s[14 - j][r.High[j]];
    return update_sliced(p + 16 * blocks, n % 16, joined);
}

} // namespace crc16
