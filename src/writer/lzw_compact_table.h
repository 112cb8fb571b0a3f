// LZW strings by the slot each one lies in: (slot of the prefix, next byte) -> slot of
// the longer string, in 32-bit slots: a quarter of a long file's LzwDictionary, so that
// more of it stays near the processor. A string is named by its slot rather than
// its code, so a slot need not hold the code; the codes, where they are wanted, lie
// apart and are read once a string has ended, off the lookups' path. The strings of one
// byte are named past the slots.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace writer {

class LzwCompactTable {
public:
    static constexpr uint32_t SlotBits = 15, Slots = 1u << SlotBits, Mask = Slots - 1;
    static constexpr uint32_t None = 0xFFFFFFFF;
    static uint32_t of_byte(uint8_t byte) { return Slots + byte; }

    // The slots are the last table's on this thread, emptied as it went, where there was
    // one: filling fresh ones took longer than coding a small file.
    LzwCompactTable()
    {
        Spare& spare = spare_of_thread();
        if (spare.slots) {
            slots_ = std::move(spare.slots);
            used_ = std::move(spare.used);
            return;
        }
        slots_.reset(new uint32_t[Slots]);
        used_.reset(new uint32_t[MostStrings]);
        std::fill(slots_.get(), slots_.get() + Slots, Empty);
    }
    ~LzwCompactTable()
    {
        Spare& spare = spare_of_thread();
        if (!slots_ || spare.slots)
            return;
        clear();
        spare = {std::move(slots_), std::move(used_)};
    }
    LzwCompactTable(LzwCompactTable&&) noexcept = default;
    LzwCompactTable& operator=(LzwCompactTable&&) noexcept = default;

    // The string `prefix` and then byte, or None and the free slot it would take.
    struct Found {
        uint32_t string;
        uint32_t slot;
    };
    Found find(uint32_t prefix, uint8_t byte) const
    {
        const uint32_t key = key_of(prefix, byte);
        for (uint32_t at = home(prefix, byte);; at = (at + 1) & Mask) {
            const uint32_t slot = slots_[at];
            if (slot == key)
                return {at, at};
            if (slot == Empty)
                return {None, at};
        }
    }
    // missed: what find gave for this very string, with no add in between. The string
    // is named by missed.slot from now on.
    void add(const Found& missed, uint32_t prefix, uint8_t byte)
    {
        slots_[missed.slot] = key_of(prefix, byte);
        used_[used_count_++] = missed.slot;
    }
    void clear()
    {
        for (uint32_t i = 0; i < used_count_; ++i)
            slots_[used_[i]] = Empty;
        used_count_ = 0;
    }

    // The longest string that bytes[at] begins, of those held, ending by `end` (past
    // at): the string and where it ends.
    struct Longest {
        uint32_t string;
        size_t end;
    };
    template <typename Held>
    Longest longest(const Held& bytes, size_t at, size_t end) const
    {
        uint32_t string = of_byte(bytes[at]);
        for (++at; at < end; ++at) {
            const uint8_t byte = bytes[at];
            const uint32_t key = key_of(string, byte);
            for (uint32_t slot = home(string, byte);; slot = (slot + 1) & Mask) {
                const uint32_t held = slots_[slot];
                if (held == key) {
                    string = slot;
                    break;
                }
                if (held == Empty)
                    return {string, at};
            }
        }
        return {string, at};
    }

    // No table of methods 8 and 9 holds more strings than this.
    static constexpr uint32_t MostStrings = 8192;

private:
    // A slot: bit 31 marks it used, bits 8 to 23 name the prefix, 0 to 7 the byte.
    static constexpr uint32_t Empty = 0;
    static uint32_t key_of(uint32_t prefix, uint8_t byte) { return 1u << 31 | prefix << 8 | byte; }
    static uint32_t home(uint32_t prefix, uint8_t byte)
    {
        return ((prefix | uint32_t{byte} << 16) * 2654435761u) >> (32 - SlotBits);
    }

    struct Spare {
        std::unique_ptr<uint32_t[]> slots, used;
    };
    static Spare& spare_of_thread()
    {
        thread_local Spare spare;
        return spare;
    }

    std::unique_ptr<uint32_t[]> slots_;
    std::unique_ptr<uint32_t[]> used_; // the slots added to since the last clear
    uint32_t used_count_ = 0;
};

} // namespace writer
