// The LZW encoders' dictionary: (code of a string, next byte) -> code of the longer
// string. One flat open-addressing table of 16,384 slots, each one 64-bit word that
// holds the key and its code together, so a lookup reads a single word and usually a
// single cache line. At most 8,192 strings are ever held, so the table is never more
// than half full and probe runs stay short. Nothing is allocated after construction; a
// clear is one fill of the table.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace writer {

class LzwDictionary {
public:
    static constexpr uint16_t None = 0xFFFF;

    LzwDictionary() : slots_(new uint64_t[Slots]) { clear(); }

    // Where a lookup ended: the code of the string, or None and the free slot where
    // the string goes.
    struct Found {
        uint16_t code;
        uint32_t slot;
    };

    Found find(uint16_t prefix, uint8_t byte) const
    {
        const uint64_t key = key_of(prefix, byte);
        for (uint32_t at = slot_of(key);; at = (at + 1) & (Slots - 1)) {
            const uint64_t slot = slots_[at];
            if ((slot >> CodeBits) == key)
                return {static_cast<uint16_t>(slot), at};
            if (slot == Empty)
                return {None, at};
        }
    }
    // slot: what find gave for this very string, with no add in between.
    void add(const Found& missed, uint16_t prefix, uint8_t byte, uint16_t code)
    {
        slots_[missed.slot] = key_of(prefix, byte) << CodeBits | code;
    }
    void clear() { std::fill(slots_.get(), slots_.get() + Slots, Empty); }

private:
    static constexpr uint32_t SlotBits = 14;
    static constexpr uint32_t Slots = 1u << SlotBits;
    static constexpr int CodeBits = 16;
    static constexpr uint64_t Empty = 0;
    // Bit 24 marks a slot in use, so that (0, 0x00) differs from an empty slot.
    static uint64_t key_of(uint16_t prefix, uint8_t byte) { return (1u << 24) | uint32_t{prefix} << 8 | byte; }
    static uint32_t slot_of(uint64_t key)
    {
        return static_cast<uint32_t>(static_cast<uint32_t>(key) * 2654435761u) >> (32 - SlotBits);
    }

    std::unique_ptr<uint64_t[]> slots_;
};

} // namespace writer
