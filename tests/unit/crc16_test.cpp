// The table-driven CRC-16, the page's lanes and the fold over the OutputBuffer, against the
// bit-at-a-time definition, on empty, odd, unaligned and large inputs.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "crc16/crc16.h"
#include "crc16/folded.h"
#include "crc16/lanes.h"
#include "platform/platform.h"

namespace {

// The reference for the faster routines: each byte enters at the low end and is shifted out bit by
// bit, lowest first. 0xA001 is the polynomial 0x8005 with its bits reversed, as this direction
// needs. With no bytes the start value comes back unchanged.
uint16_t bitwise(uint16_t crc, const std::vector<uint8_t>& bytes, size_t from = 0)
{
    for (size_t i = from; i < bytes.size(); ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}

} // namespace

TEST(Crc16, TableIsTheReflectedPolynomial)
{
    // Entry n is the CRC of the single byte n from a start of 0. For byte 1 the eight shifts give
    // A001, F001, D801, CC01, C601, C301, C181 and C0C1; byte 2 spends its first shift reaching 1,
    // so it stops one step earlier, at C181.
    EXPECT_EQ(crc16::CrcTable.entry[0], 0x0000);
    EXPECT_EQ(crc16::CrcTable.entry[1], 0xC0C1);
    EXPECT_EQ(crc16::CrcTable.entry[2], 0xC181);
    EXPECT_EQ(crc16::CrcTable.entry[3], 0x0140);
    EXPECT_EQ(crc16::CrcTable.entry[255], 0x4040);
    const std::vector<uint8_t> check = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(crc16::update(0, check.data(), check.size()), 0xBB3D); // the catalogue's check value
}

TEST(Crc16, BlockFoldAgreesWithTheDefinition)
{
    // A fixed seed gives the same bytes in each run, so a failing size can be repeated.
    std::mt19937 rng(16);
    constexpr uint16_t Segment = 0x2000;
    // Sizes sit on, just under and just over multiples of 16 and larger blocks, where a routine
    // passes from whole blocks to leftover bytes. The largest, 65024, still fits a 16-bit length.
    for (size_t size : {0u, 1u, 2u, 7u, 8u, 9u, 15u, 16u, 17u, 31u, 32u, 33u, 47u, 48u, 127u, 128u, 129u,
                        143u, 191u, 192u, 193u, 255u, 256u, 257u, 383u, 384u, 399u, 511u, 512u, 513u, 767u, 768u,
                        783u, 1000u, 36864u, 65024u}) {
        std::vector<uint8_t> bytes(size);
        for (auto& b : bytes)
            b = static_cast<uint8_t>(rng());
        // The far routine reads the block from the simulated memory, the others straight from the
        // vector.
        far::copy_in(Segment, 0, bytes.data(), static_cast<uint16_t>(size));
        // The second start value catches a routine that drops the running CRC; with size 0 it must
        // come back as it went in.
        for (uint16_t start : {0, 0x1234}) {
            SCOPED_TRACE(size);
            EXPECT_EQ(far::crc16_of_block(Segment, static_cast<uint16_t>(size), start), bitwise(start, bytes));
            EXPECT_EQ(crc16::update(start, bytes.data(), size), bitwise(start, bytes));
            EXPECT_EQ(crc16::sliced(bytes.data(), static_cast<uint32_t>(size), start), bitwise(start, bytes));
            EXPECT_EQ(crc16::folded(bytes.data(), static_cast<uint32_t>(size), start), bitwise(start, bytes));
            EXPECT_EQ(crc16::folded_wide(bytes.data(), static_cast<uint32_t>(size), start), bitwise(start, bytes));
            EXPECT_EQ(crc16::folded_widest(bytes.data(), static_cast<uint32_t>(size), start), bitwise(start, bytes));
            EXPECT_EQ(crc16::stepped(bytes.data(), static_cast<uint32_t>(size), start), bitwise(start, bytes));
            EXPECT_EQ(crc16::update_lanes(bytes.data(), static_cast<uint32_t>(size), start), bitwise(start, bytes));
            EXPECT_EQ(crc16::fastest(bytes.data(), static_cast<uint32_t>(size), start), bitwise(start, bytes));
        }
    }
}
