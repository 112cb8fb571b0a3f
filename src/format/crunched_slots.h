// Methods 5 and 6 code a string by the slot of a 4,096-entry table that the coder chose
// for it: a hash of (predecessor code, last byte), then, when that slot is taken, the
// end of its collision chain, a step of 101 and a linear probe to a free slot. Coder
// and decoder make the same inserts in the same order, so their tables agree slot for
// slot; both call place_string, each over its own table.
#pragma once
#include <cstdint>

namespace format {

inline constexpr uint16_t CrunchedSlots = 4096;
inline constexpr uint16_t CrunchedSlotMask = CrunchedSlots - 1;
// No slot: the end of a collision chain, or the predecessor of a single byte.
inline constexpr uint16_t NoSlot = 0xFFFF;
// Where the probe for a free slot starts, past the end of a full collision chain.
inline constexpr uint16_t ProbeStep = 101;

constexpr uint16_t crunched_hash(uint16_t predecessor, uint8_t c)
{
    const uint32_t key = static_cast<uint16_t>(predecessor + c) | 0x0800u;
    return static_cast<uint16_t>((key * key >> 6) & CrunchedSlotMask);
}

// The slot the string (predecessor, c) goes to, linked into the chain it joins. The
// table gives used(slot), next(slot) and set_next(slot, to); marking the slot used is
// the caller's. There must be a free slot, or the probe never ends.
template <class Table>
constexpr uint16_t place_string(Table& table, uint16_t predecessor, uint8_t c)
{
    uint16_t slot = crunched_hash(predecessor, c);
    if (!table.used(slot))
        return slot;
    uint16_t last = slot;
    while (table.next(last) != NoSlot)
        last = table.next(last);
    slot = (last + ProbeStep) & CrunchedSlotMask;
    while (table.used(slot))
        slot = (slot + 1) & CrunchedSlotMask;
    table.set_next(last, slot);
    return slot;
}

} // namespace format
