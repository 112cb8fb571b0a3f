// The archive's check: CRC-16 with the reflected polynomial 0xA001, initial value 0,
// no final exclusive or.
#pragma once
#include <cstddef>
#include <cstdint>

namespace crc16 {

constexpr uint16_t table_entry(uint8_t byte)
{
    uint16_t crc = byte;
    for (int bit = 0; bit < 8; ++bit)
        crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    return crc;
}

struct Table {
    uint16_t entry[256];
};

constexpr Table make_table()
{
    Table t{};
    for (int i = 0; i < 256; ++i)
        t.entry[i] = table_entry(static_cast<uint8_t>(i));
    return t;
}

inline constexpr Table CrcTable = make_table();

inline uint16_t step(uint16_t crc, uint8_t byte)
{
    return static_cast<uint16_t>((crc >> 8) ^ CrcTable.entry[(crc ^ byte) & 0xFF]);
}

uint16_t update(uint16_t crc, const uint8_t* bytes, size_t count);

} // namespace crc16
