// The archive as stored: entries one after another, each a header and its data, and
// the end marker last. A header is the marker 0x1A and a method byte, then for most
// methods the name, the sizes, the date, the time and the CRC, all little-endian.
//
//   offset  bytes  field
//   0       1      marker 0x1A
//   1       1      method
//   2       13     name, NUL-ended unless it fills all 13 bytes
//   15      4      compressed size: the data bytes behind the header
//   19      2      date (DOS: bits 15-9 year - 1980, 8-5 month, 4-0 day)
//   21      2      time (DOS: bits 15-11 hours, 10-5 minutes, 4-0 seconds / 2)
//   23      2      CRC-16 of the decoded bytes
//   25      4      uncompressed size; method 1 stops before it, at 25 bytes
//
// Methods 0 (end of archive) and 31 (end of subdirectory) are the first two bytes only.
#pragma once
#include <cstdint>

#include "format/methods.h"

namespace format {

inline constexpr uint8_t Marker = 0x1A;
inline constexpr uint8_t NameBytes = 13;

namespace field {
inline constexpr uint8_t Marker = 0;
inline constexpr uint8_t Method = 1;
inline constexpr uint8_t Name = 2;
inline constexpr uint8_t CompressedSize = 15;
inline constexpr uint8_t Date = 19;
inline constexpr uint8_t Time = 21;
inline constexpr uint8_t Crc = 23;
inline constexpr uint8_t UncompressedSize = 25;
} // namespace field

inline constexpr uint8_t EndHeaderBytes = 2;
inline constexpr uint8_t ShortHeaderBytes = field::UncompressedSize;
inline constexpr uint8_t FullHeaderBytes = field::UncompressedSize + 4;
// The stored fields behind the name, the uncompressed size included.
inline constexpr uint8_t FixedFieldBytes = FullHeaderBytes - field::CompressedSize;

// The bytes of a header of this method, or 0 when the method makes no header: then the
// marker in front of it was a stray byte.
constexpr uint8_t header_length(uint8_t method)
{
    switch (header_form(method)) {
    case HeaderForm::End: return EndHeaderBytes;
    case HeaderForm::Short: return ShortHeaderBytes;
    case HeaderForm::Full: return FullHeaderBytes;
    case HeaderForm::None: break;
    }
    return 0;
}

// The header in memory; the marker is not kept. After a two-byte header only Method
// is new.
struct EntryHeader {
    uint8_t Method;
    uint8_t Name[NameBytes];   // NUL-terminated unless all 13 bytes are used
    uint32_t CompressedSize;
    uint16_t Date;
    uint16_t Time;
    uint16_t Crc;
    uint32_t UncompressedSize; // method 1: the compressed size
};

constexpr uint16_t word_at(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
constexpr uint32_t long_at(const uint8_t* p) { return word_at(p) | static_cast<uint32_t>(word_at(p + 2)) << 16; }

// The fields behind the name, from `fixed`, the stored bytes that begin at
// field::CompressedSize (10 of them for method 1, 14 for the others).
constexpr void parse_fixed_fields(const uint8_t* fixed, uint8_t method, EntryHeader& h)
{
    constexpr uint8_t At = field::CompressedSize;
    h.CompressedSize = long_at(fixed);
    h.Date = word_at(fixed + field::Date - At);
    h.Time = word_at(fixed + field::Time - At);
    h.Crc = word_at(fixed + field::Crc - At);
    h.UncompressedSize = method == ShortFormMethod ? h.CompressedSize : long_at(fixed + field::UncompressedSize - At);
}

// A whole stored header, from its marker; `stored` holds header_length(stored[1]) bytes.
constexpr void parse_header(const uint8_t* stored, EntryHeader& h)
{
    h.Method = stored[field::Method];
    if (header_length(h.Method) <= EndHeaderBytes)
        return;
    for (uint8_t i = 0; i < NameBytes; ++i)
        h.Name[i] = stored[field::Name + i];
    parse_fixed_fields(stored + field::CompressedSize, h.Method, h);
}

// The stored form of h into out (room for FullHeaderBytes); gives back its length.
constexpr uint8_t serialise_header(const EntryHeader& h, uint8_t* out)
{
    auto put = [&](uint8_t at, uint32_t v, uint8_t bytes) {
        for (uint8_t i = 0; i < bytes; ++i)
            out[at + i] = static_cast<uint8_t>(v >> 8 * i);
    };
    const uint8_t length = header_length(h.Method);
    out[field::Marker] = Marker;
    out[field::Method] = h.Method;
    if (length <= EndHeaderBytes)
        return length;
    for (uint8_t i = 0; i < NameBytes; ++i)
        out[field::Name + i] = h.Name[i];
    put(field::CompressedSize, h.CompressedSize, 4);
    put(field::Date, h.Date, 2);
    put(field::Time, h.Time, 2);
    put(field::Crc, h.Crc, 2);
    if (length == FullHeaderBytes)
        put(field::UncompressedSize, h.UncompressedSize, 4);
    return length;
}

} // namespace format
