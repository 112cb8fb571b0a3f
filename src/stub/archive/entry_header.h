// Entry headers: the marker 0x1A, a method byte and, for most methods, the name,
// sizes, date, time and CRC, all little-endian.
#pragma once
#include <cstdint>

namespace header {

namespace method {
inline constexpr uint8_t EndOfArchive = 0;
inline constexpr uint8_t StoredShort = 1; // 25-byte header without the uncompressed size
inline constexpr uint8_t Stored = 2;
inline constexpr uint8_t Packed = 3;
inline constexpr uint8_t Squeezed = 4;
inline constexpr uint8_t CrunchedFixed = 5;
inline constexpr uint8_t CrunchedFixedRle = 6;
inline constexpr uint8_t Method7 = 7;
inline constexpr uint8_t CrunchedDynamic = 8;
inline constexpr uint8_t Squashed = 9;
inline constexpr uint8_t Subdirectory = 30;
inline constexpr uint8_t EndOfSubdirectory = 31;
} // namespace method

inline constexpr uint8_t Marker = 0x1A;
inline constexpr uint8_t NameBytes = 13;
inline constexpr uint8_t HoldingBytes = 14;

struct EntryHeader {
    uint8_t Method;
    uint8_t Name[NameBytes];   // NUL-terminated unless all 13 bytes are used
    int32_t CompressedSize;    // also EntryRemaining while the entry is read
    uint16_t Date;
    uint16_t Time;
    uint16_t Crc;
    uint32_t UncompressedSize;
};

struct HeaderState {
    EntryHeader Entry;
    EntryHeader SavedHeader;   // as read: skip_to_next_entry takes the size from here
    uint8_t HeaderHolding[HoldingBytes];
    uint32_t EntryDataStart;   // file offset of the entry's first data byte
};

extern HeaderState Headers;

inline int32_t& EntryRemaining() { return Headers.Entry.CompressedSize; }

void reset();
// Finds and reads the next header; false after "=== Invalid archive format!".
bool read_entry_header();
void skip_to_next_entry();

} // namespace header
