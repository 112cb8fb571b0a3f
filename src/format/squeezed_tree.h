// Method 4's decode tree: a node count N (1 to MaxTreeNodes), then N nodes of two
// 16-bit children, the child for a 0 bit first; node 0 is the root. A child below
// 0x8000 names a node, 0xFFFF - s is the leaf of symbol s: a byte 0 to 255, or 256,
// the end of the data.
#pragma once
#include <cstdint>

namespace format {

inline constexpr uint16_t EndSymbol = 256;
// The most nodes a tree over 256 bytes and the end symbol needs, with room to spare.
inline constexpr uint16_t MaxTreeNodes = 258;

constexpr uint16_t leaf_child(uint16_t symbol) { return static_cast<uint16_t>(0xFFFF - symbol); }
constexpr bool is_leaf(uint16_t child) { return child >= 0x8000; }

inline constexpr uint16_t EndChild = leaf_child(EndSymbol);

} // namespace format
