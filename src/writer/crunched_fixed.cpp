// Methods 5 and 6: 12-bit LZW in which a string's code is the slot of a 4,096-entry
// table that a hash of (predecessor code, last byte) chose for it. The decoder
// rebuilds the table insert by insert, so this encoder places every string exactly as
// the decoder will: the same hash, the same collision chains, the same linear probe,
// and the same count of inserts still allowed. Codes go two in three bytes, high bits
// first; method 6 runs the run-length stage before the LZW.
#include "writer/encoders.h"

#include <array>

#include "format/crunched_slots.h"
#include "writer/lzw_dictionary.h"

namespace writer {

namespace {

// The slot layout the decoder builds; only what placement depends on is kept.
class SlotTable {
public:
    SlotTable()
    {
        next_.fill(format::NoSlot);
        used_.fill(false);
    }
    bool full() const { return free_entries_ == 0; }

    // Places the string (p, c) and gives back its slot.
    uint16_t add_string(uint16_t p, uint8_t c)
    {
        --free_entries_;
        const uint16_t slot = format::place_string(*this, p, c);
        used_[slot] = true;
        return slot;
    }

    bool used(uint16_t slot) const { return used_[slot]; }
    uint16_t next(uint16_t slot) const { return next_[slot]; }
    void set_next(uint16_t slot, uint16_t to) { next_[slot] = to; }

private:
    std::array<uint16_t, format::CrunchedSlots> next_;
    std::array<bool, format::CrunchedSlots> used_;
    uint16_t free_entries_ = format::CrunchedSlots;
};

class TwelveBitPacker {
public:
    explicit TwelveBitPacker(Bytes& out) : out_(out) {}
    void put(uint16_t code)
    {
        if (!half_) {
            out_.push_back(static_cast<uint8_t>(code >> 4));
            out_.push_back(static_cast<uint8_t>((code & 0x0F) << 4));
        } else {
            out_.back() |= static_cast<uint8_t>(code >> 8);
            out_.push_back(static_cast<uint8_t>(code));
        }
        half_ = !half_;
    }

private:
    Bytes& out_;
    bool half_ = false; // the last byte holds the high half of a waiting byte
};

Bytes crunch(ByteView data)
{
    SlotTable table;
    std::array<uint16_t, 256> byte_code;
    for (int c = 0; c < 256; ++c)
        byte_code[c] = table.add_string(format::NoSlot, static_cast<uint8_t>(c));

    Bytes out;
    if (data.empty())
        return out;
    out.reserve(data.size() / 2 + 16);
    TwelveBitPacker codes(out);
    LzwDictionary dictionary;
    uint16_t w = byte_code[data[0]];
    for (size_t i = 1; i < data.size(); ++i) {
        const uint8_t k = data[i];
        const LzwDictionary::Found found = dictionary.find(w, k);
        if (found.code != LzwDictionary::None) {
            w = found.code;
            continue;
        }
        codes.put(w);
        // The decoder makes this insert when it reads the next code.
        if (!table.full())
            dictionary.add(found, w, k, table.add_string(w, k));
        w = byte_code[k];
    }
    codes.put(w);
    return out;
}

} // namespace

Bytes encode_crunched_fixed(ByteView data, CrunchedFixedSettings settings)
{
    return crunch(settings.run_length ? encode_run_length(data) : data);
}

} // namespace writer
