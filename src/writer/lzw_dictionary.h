// The LZW encoders' dictionary: (code of a string, next byte) -> code of the longer
// string. One flat open-addressing table of 16,384 slots (or as many as asked for), each
// one 64-bit word that holds the key, its code and the code's hash together, so a lookup
// reads a single word and usually a single cache line. At most 8,192 strings are ever
// held, so the table is never more than half full; a long file's table of 65,536 slots
// is an eighth full, and its probe runs, which mostly end in a miss, stay shorter still.
// Nothing is allocated after construction; a clear empties the slots used. A table's
// slots are the last one's of its size on the same thread, emptied as it went, where
// there was one: filling fresh ones took longer than coding a small file.
#pragma once
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "writer/lzw_compact_table.h"

namespace writer {

class LzwDictionary {
public:
    static constexpr uint16_t None = 0xFFFF;

    static constexpr uint32_t FewestSlotBits = 14, MostSlotBits = 16;
    explicit LzwDictionary(uint32_t slot_bits = FewestSlotBits) : mask_((1u << slot_bits) - 1)
    {
        Spare& spare = spare_of_thread(slot_bits);
        if (spare.slots) {
            slots_ = std::move(spare.slots);
            used_ = std::move(spare.used);
            return;
        }
        slots_.reset(new uint64_t[size_t{1} << slot_bits]);
        used_.reset(new uint32_t[MostStrings]);
        std::fill(slots_.get(), slots_.get() + mask_ + 1, Empty);
    }
    ~LzwDictionary() { give_back(); }
    LzwDictionary(LzwDictionary&&) noexcept = default;
    LzwDictionary& operator=(LzwDictionary&& other) noexcept
    {
        give_back();
        slots_ = std::move(other.slots_);
        mask_ = other.mask_;
        used_ = std::move(other.used_);
        used_count_ = other.used_count_;
        compact_ = std::move(other.compact_);
        compact_codes_ = std::move(other.compact_codes_);
        named_ = std::move(other.named_);
        frozen_ = other.frozen_;
        return *this;
    }

    // Where a lookup ended: the code of the string, or None and the free slot where
    // the string goes.
    struct Found {
        uint16_t code;
        uint32_t slot;
        uint32_t hash; // the code's, when found
    };

    Found find(uint16_t prefix, uint8_t byte) const { return find(prefix, hash_of_code(prefix), byte); }
    // The same, with the hash of prefix that the lookup which found it gave.
    Found find(uint16_t prefix, uint32_t prefix_hash, uint8_t byte) const
    {
        const uint64_t key = key_of(prefix, byte);
        for (uint32_t at = (prefix_hash ^ hash_of_byte(byte)) & mask_;; at = (at + 1) & mask_) {
            const uint64_t slot = slots_[at];
            if ((slot >> KeyShift & KeyMask) == key)
                return {static_cast<uint16_t>(slot), at, static_cast<uint32_t>(slot >> HashShift)};
            if (slot == Empty)
                return {None, at, 0};
        }
    }
    // As many bits as the largest table's slot numbers; a smaller table uses the low ones.
    static uint32_t hash_of_code(uint16_t code) { return (uint32_t{code} * 2654435761u) >> (32 - MostSlotBits); }

    // The longest string that bytes[at] begins, of those held, ending by `end` (past at):
    // its code and where it ends. Each slot holds its code's hash, so that the next
    // slot is known from the one found without a multiply on the way.
    struct Longest {
        uint16_t code;
        size_t end;
    };
    template <typename Held>
    Longest longest(const Held& bytes, size_t at, size_t end) const
    {
        uint16_t w = bytes[at];
        uint32_t hash = hash_of_code(w);
        for (++at; at < end; ++at) {
            const uint8_t byte = bytes[at];
            const uint64_t key = key_of(w, byte);
            for (uint32_t slot = (hash ^ hash_of_byte(byte)) & mask_;; slot = (slot + 1) & mask_) {
                const uint64_t held = slots_[slot];
                if ((held >> KeyShift & KeyMask) == key) {
                    w = static_cast<uint16_t>(held);
                    hash = static_cast<uint32_t>(held >> HashShift);
                    break;
                }
                if (held == Empty)
                    return {w, at};
            }
        }
        return {w, at};
    }
    // A full table changes no more until the next clear, and parses that read it long
    // read it from a compact copy (lzw_compact_table.h), made here. It is made before
    // the threads that read it begin, and let go by the next add or clear.
    void freeze() const
    {
        if (frozen_ || used_count_ > MostStrings)
            return;
        if (!compact_) {
            compact_ = std::make_unique<LzwCompactTable>();
            compact_codes_.reset(new uint16_t[LzwCompactTable::Slots + 256]);
            named_.reset(new uint32_t[size_t{1} << 16]);
        }
        compact_->clear();
        for (uint32_t byte = 0; byte < 256; ++byte) {
            named_[byte] = LzwCompactTable::of_byte(static_cast<uint8_t>(byte));
            compact_codes_[LzwCompactTable::of_byte(static_cast<uint8_t>(byte))] = static_cast<uint16_t>(byte);
        }
        // In the order added, which is the codes' order: each prefix comes before the
        // strings that extend it.
        for (uint32_t i = 0; i < used_count_; ++i) {
            const uint64_t slot = slots_[used_[i]];
            const uint16_t code = static_cast<uint16_t>(slot);
            const uint32_t prefix = named_[slot >> (KeyShift + 8) & 0xFFFF];
            const uint8_t byte = static_cast<uint8_t>(slot >> KeyShift);
            const LzwCompactTable::Found found = compact_->find(prefix, byte);
            compact_->add(found, prefix, byte);
            named_[code] = found.slot;
            compact_codes_[found.slot] = code;
        }
        frozen_ = true;
    }
    bool frozen() const { return frozen_; }
    // longest(), from the copy.
    template <typename Held>
    Longest longest_frozen(const Held& bytes, size_t at, size_t end) const
    {
        const LzwCompactTable::Longest found = compact_->longest(bytes, at, end);
        return {compact_codes_[found.string], found.end};
    }

    // slot: what find gave for this very string, with no add in between.
    void add(const Found& missed, uint16_t prefix, uint8_t byte, uint16_t code)
    {
        frozen_ = false;
        slots_[missed.slot] = uint64_t{hash_of_code(code)} << HashShift | key_of(prefix, byte) << KeyShift | code;
        if (used_count_ < MostStrings)
            used_[used_count_] = missed.slot;
        ++used_count_;
    }
    // The slots used are emptied one by one: a trial that stopped early used few.
    void clear()
    {
        frozen_ = false;
        if (used_count_ > MostStrings) {
            std::fill(slots_.get(), slots_.get() + mask_ + 1, Empty);
        } else {
            for (uint32_t i = 0; i < used_count_; ++i)
                slots_[used_[i]] = Empty;
        }
        used_count_ = 0;
    }

private:
    struct Spare {
        std::unique_ptr<uint64_t[]> slots;
        std::unique_ptr<uint32_t[]> used;
    };
    static Spare& spare_of_thread(uint32_t slot_bits)
    {
        thread_local Spare spares[32];
        return spares[slot_bits];
    }
    void give_back()
    {
        if (!slots_)
            return;
        Spare& spare = spare_of_thread(std::popcount(mask_));
        if (spare.slots)
            return;
        clear();
        spare = {std::move(slots_), std::move(used_)};
    }

    // A slot: the code in bits 0 to 15, the key in 16 to 40, the code's hash in 48 to 63.
    static constexpr int KeyShift = 16;
    static constexpr uint64_t KeyMask = (uint64_t{1} << 25) - 1;
    static constexpr int HashShift = 48;
    static constexpr uint64_t Empty = 0;
    // Bit 24 marks a slot in use, so that (0, 0x00) differs from an empty slot.
    static uint64_t key_of(uint16_t prefix, uint8_t byte) { return (1u << 24) | uint32_t{prefix} << 8 | byte; }
    // The slot of (prefix, byte) is where the two hashes meet.
    static uint32_t hash_of_byte(uint8_t byte) { return (uint32_t{byte} * 0x85EBCA6Bu) >> (32 - MostSlotBits); }

    // No table holds more strings than this; past it, a clear empties every slot.
    static constexpr uint32_t MostStrings = 8192;

    std::unique_ptr<uint64_t[]> slots_;
    uint32_t mask_; // the slots less one
    std::unique_ptr<uint32_t[]> used_; // the slots added to since the last clear
    uint32_t used_count_ = 0;
    // The compact copy, made when first asked for and kept for the next.
    mutable std::unique_ptr<LzwCompactTable> compact_;
    mutable std::unique_ptr<uint16_t[]> compact_codes_; // the code of each string of the copy
    mutable std::unique_ptr<uint32_t[]> named_;         // the copy's string of each code
    mutable bool frozen_ = false;
};

} // namespace writer
