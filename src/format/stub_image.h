// Our stub's load image as the files selfx makes carry it: its length on disk, and the
// descriptor right behind its entry jump. The build seals the image by storing the
// check value; the writer patches the built-in program name and seals again; start_up
// verifies before anything else.
#pragma once
#include <cstdint>

namespace format {

// Length of the stub's load image on disk, packed: the archive of a self-extracting
// file begins at header paragraphs x 16 + StubImageLength (the memory plan holds the
// image to it, and the build reads it from here).
inline constexpr uint16_t StubImageLength = 7168;

namespace image {

inline constexpr uint16_t SignatureOffset = 4;  // "SELF"
inline constexpr uint16_t CheckedLengthOffset = 8; // 16 bits: bytes covered by the check
inline constexpr uint16_t CheckValueOffset = 10;   // 16 bits: CRC-16 of those bytes, this field as 0
inline constexpr uint16_t ProgramNameOffset = 12;  // 76 bytes: the built-in ProgramFileName
inline constexpr uint16_t ProgramNameBytes = 76;
inline constexpr uint16_t InfoEnd = ProgramNameOffset + ProgramNameBytes;

inline constexpr uint8_t Signature[4] = {'S', 'E', 'L', 'F'};

} // namespace image

} // namespace format
