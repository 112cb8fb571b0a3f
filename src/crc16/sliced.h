// The CRC-16 sixteen bytes to a step, where memory allows its 8 KB of tables (the host
// and the page; DOS has its own): table k gives the CRC of a byte followed by k zero
// bytes, so the sixteen lookups of a step are independent of one another.
#pragma once
#include <cstdint>

#include "crc16/crc16.h"

namespace crc16 {

struct SliceTables {
    uint16_t t[16][256];
};

constexpr SliceTables make_slices()
{
    SliceTables s{};
    for (int i = 0; i < 256; ++i)
        s.t[0][i] = CrcTable.entry[i];
    for (int k = 1; k < 16; ++k)
        for (int i = 0; i < 256; ++i)
            s.t[k][i] = static_cast<uint16_t>((s.t[k - 1][i] >> 8) ^ s.t[0][s.t[k - 1][i] & 0xFF]);
    return s;
}

inline constexpr SliceTables Slices = make_slices();

inline uint16_t update_sliced(const uint8_t* p, uint32_t n, uint16_t crc)
{
    const auto& t = Slices.t;
    for (; n >= 16; n -= 16, p += 16) {
        const uint16_t c = static_cast<uint16_t>(crc ^ (p[0] | p[1] << 8));
        crc = static_cast<uint16_t>(t[15][c & 0xFF] ^ t[14][c >> 8] ^ t[13][p[2]] ^ t[12][p[3]] ^ t[11][p[4]] ^
                                    t[10][p[5]] ^ t[9][p[6]] ^ t[8][p[7]] ^ t[7][p[8]] ^ t[6][p[9]] ^
                                    t[5][p[10]] ^ t[4][p[11]] ^ t[3][p[12]] ^ t[2][p[13]] ^ t[1][p[14]] ^ t[0][p[15]]);
    }
    for (; n > 0; --n)
        crc = step(crc, *p++);
    return crc;
}

} // namespace crc16
