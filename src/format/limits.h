// The fixed capacities the stub's files and command line are made for.
#pragma once
#include <cstdint>

namespace format {

inline constexpr uint8_t PasswordBytes = 32;      // the /G password, after the case rule
inline constexpr uint8_t FilespecSlots = 16;      // filespecs on one command line
inline constexpr uint8_t OutputPathBytes = 76;    // output directory, subdirectory, entry name, NUL
inline constexpr uint8_t ProgramFileNameBytes = 76; // the stub's own path, NUL included
// The decoders' work memory: the largest tables of any method (method 9's, 32,258
// bytes) fit in it.
inline constexpr uint32_t WorkAreaBytes = 32768;
// An entry's data: the stub takes a compressed size with its top bit set as no data at
// all, so 2 GiB - 1 is the most it reads.
inline constexpr uint32_t LargestCompressedSize = 0x7FFFFFFF;

} // namespace format
