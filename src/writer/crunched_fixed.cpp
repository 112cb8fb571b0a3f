// Methods 5 and 6: 12-bit LZW in which a string's code is the slot of a 4,096-entry
// table that a hash of (predecessor code, last byte) chose for it. The decoder
// rebuilds the table insert by insert, so this encoder places every string exactly as
// the decoder will: the same hash, the same collision chains, the same linear probe,
// and the same count of inserts still allowed. Codes go two in three bytes, high bits
// first; method 6 runs the run-length stage before the LZW.
#include "writer/encoders.h"

#include <array>

#include "writer/lzw_dictionary.h"

namespace writer {

namespace {

constexpr uint16_t TableSize = 4096;
constexpr uint16_t NoEntry = 0xFFFF;
// Where the probe for a free slot starts, past the end of a full collision chain.
constexpr uint16_t ProbeStep = 101;

// The slot layout the decoder builds; only what placement depends on is kept.
class SlotTable {
public:
    SlotTable()
    {
        next_.fill(NoEntry);
        used_.fill(false);
    }
    bool full() const { return free_entries_ == 0; }

    // Places the string (p, c) and gives back its slot.
    uint16_t add_string(uint16_t p, uint8_t c)
    {
        --free_entries_;
        const uint16_t h = hash(p, c);
        if (!used_[h])
            return take(h);
        uint16_t e = h;
        while (next_[e] != NoEntry)
            e = next_[e];
        uint16_t f = (e + ProbeStep) & (TableSize - 1);
        while (used_[f])
            f = (f + 1) & (TableSize - 1);
        next_[e] = f;
        return take(f);
    }

private:
    static uint16_t hash(uint16_t p, uint8_t c)
    {
        const uint32_t key = static_cast<uint16_t>(p + c) | 0x0800u;
        return static_cast<uint16_t>((key * key >> 6) & 0x0FFF);
    }
    uint16_t take(uint16_t slot)
    {
        used_[slot] = true;
        return slot;
    }

    std::array<uint16_t, TableSize> next_;
    std::array<bool, TableSize> used_;
    uint16_t free_entries_ = TableSize;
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
        byte_code[c] = table.add_string(NoEntry, static_cast<uint8_t>(c));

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
