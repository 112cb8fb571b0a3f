/*
 * Packs a block of bytes into literals and back-references and unpacks it again. Packing first
 * turns call displacements into position-independent values, then runs a shortest-path search over
 * positions, where each arrival records a step and its cost in bits. The cheapest chain is traced
 * back from the end and written as flag bits mixed with whole bytes. Unpacking reads the same
 * stream and undoes the call change last. The stream stores neither its length nor the base, so
 * unpacking needs the length of the original and the same base as packing.
 */
#include "packer/image_packer.h"

#include <algorithm>
#include <array>
#include <limits>

namespace packer {

namespace {

constexpr uint32_t MinCopy = 2;
constexpr uint32_t MaxOffset = 65536;
// A new offset's bits below these go as they are, the rest in gamma: most offsets in
// code are short, and 6 measured best on the image.
constexpr uint32_t OffsetLowBits = 6;
// Arrivals kept at each position: the cheapest ways there, each with its own last
// offset, since a copy from the last offset is cheap.
constexpr size_t ArrivalsKept = 16;

// Must agree with BitWriter::gamma, which writes two bits for each binary digit below the top one:
// 5 (101) costs 4 bits, 2 or 3 costs 2.
uint32_t gamma_bits(uint32_t n)
{
    uint32_t bits = 0;
    while (n > 1) {
        n >>= 1;
        bits += 2;
    }
    return bits;
}

uint32_t new_offset_bits(uint32_t offset, uint32_t length, bool after_literal)
{
    // Flag, the new-or-last choice (only written after a literal), high part, low bits, length.
    // Offset 100, length 5 after a literal: 1 + 1 + gamma_bits(3) + 6 + gamma_bits(5) = 1 + 1 + 2
    // + 6 + 4 = 14.
    return 1 + (after_literal ? 1 : 0) + gamma_bits(((offset - 1) >> OffsetLowBits) + 2) + OffsetLowBits +
           gamma_bits(length);
}

// One way to reach a position: the state that affects later costs (last_offset, after_literal) and
// a link back to the step's start. For a copy, last_offset is also the offset it uses.
struct Arrival {
    uint32_t cost = std::numeric_limits<uint32_t>::max(); // bits from the start
    uint32_t last_offset = 0;       // 0: none yet
    bool after_literal = false;
    uint32_t from = 0;              // the position this step starts at
    uint8_t from_arrival = 0;       // which arrival there
    uint32_t length = 0;            // 0: a literal, else a copy of this length
    bool repeat = false;            // the copy uses the last offset
};

using Arrivals = std::vector<Arrival>;

void arrive(Arrivals& at, const Arrival& a)
{
    // Two ways with the same last offset and the same kind of last step have identical futures, so
    // only the cheaper stays; on a tie the earlier one does. A full list gives up its dearest
    // entry, so the search is a good approximation, not a proven optimum.
    for (Arrival& b : at) {
        if (b.last_offset == a.last_offset && b.after_literal == a.after_literal) {
            if (a.cost < b.cost)
                b = a;
            return;
        }
    }
    if (at.size() < ArrivalsKept) {
        at.push_back(a);
        return;
    }
    auto worst = std::max_element(at.begin(), at.end(), [](const Arrival& x, const Arrival& y) { return x.cost < y.cost; });
    if (a.cost < worst->cost)
        *worst = a;
}

// Nearest offset for each copy length at `at`: a list of (offset, longest length),
// the lengths growing with the offsets.
struct Reach {
    uint32_t offset;
    uint32_t length;
};

class MatchFinder {
public:
    explicit MatchFinder(const Bytes& data) : data_(data), heads_(65536, -1), previous_(data.size(), -1) {}

    // Call for every position in order.
    std::vector<Reach> reaches(uint32_t at)
    {
        std::vector<Reach> found;
        if (at + MinCopy > data_.size())
            return found;
        // The key is the exact byte pair, so each position on the chain already matches for
        // MinCopy bytes.
        const uint32_t key = data_[at] | data_[at + 1] << 8;
        uint32_t longest = MinCopy - 1;
        // The chain runs from the newest position to older ones, so the first match of a given
        // length has the nearest offset, and the walk can stop at the first offset that is too
        // large.
        for (int32_t from = heads_[key]; from >= 0 && at - static_cast<uint32_t>(from) <= MaxOffset;
             from = previous_[static_cast<size_t>(from)]) {
            uint32_t length = 0;
            // The match may run past `at` into bytes the copy itself produces; unpack copies byte
            // by byte to allow this.
            while (at + length < data_.size() && data_[static_cast<size_t>(from) + length] == data_[at + length])
                ++length;
            if (length > longest) {
                found.push_back({at - static_cast<uint32_t>(from), length});
                longest = length;
                if (at + length == data_.size())
                    break; // none can reach further
            }
        }
        previous_[at] = heads_[key];
        heads_[key] = static_cast<int32_t>(at);
        return found;
    }

private:
    // Held by reference, so the data must outlive the finder and stay unchanged.
    const Bytes& data_;
    std::vector<int32_t> heads_;
    std::vector<int32_t> previous_;
};

class BitWriter {
public:
    void bit(bool b)
    {
        // A byte for flags is reserved only when a bit is needed, and whole bytes are appended
        // after it. The reader fetches its bit byte at the same moment, which keeps both in step.
        // Bits fill from the top down.
        if (left_ == 0) {
            at_ = out.size();
            out.push_back(0);
            left_ = 8;
        }
        --left_;
        if (b)
            out[at_] |= static_cast<uint8_t>(1u << left_);
    }
    void gamma(uint32_t n)
    {
        // n must be at least 2: 0 has no top bit to find, and 1 would write nothing while the
        // reader always takes at least one pair. Each digit is followed by 1 if more come, so 5
        // goes out as 0 1, 1 0.
        int top = 31;
        while (!(n >> top & 1))
            --top;
        for (int i = top - 1; i >= 0; --i) {
            bit(n >> i & 1);
            bit(i != 0);
        }
    }
    void byte(uint8_t b) { out.push_back(b); }
    void bits(uint32_t n, uint32_t count)
    {
        while (count-- != 0)
            bit(n >> count & 1);
    }

    Bytes out;

private:
    size_t at_ = 0;
    int left_ = 0;
};

// Adds (`undo`: takes away) each call's address to the low word of its displacement.
void transform_calls(Bytes& data, uint16_t base, bool undo)
{
    for (size_t at = 0; at + 6 <= data.size(); ++at) {
        if (data[at] != 0x66 || data[at + 1] != 0xE8)
            continue;
        // Calls to one target become equal wherever they stand, which gives longer matches:
        // displacement 0x3FA at 0x100 and 0x2FA at 0x200 both become 0x4FA. Sums wrap at 16 bits,
        // so undoing is exact.
        const uint16_t address = static_cast<uint16_t>(base + at);
        uint16_t word = static_cast<uint16_t>(data[at + 2] | data[at + 3] << 8);
        word = static_cast<uint16_t>(undo ? word - address : word + address);
        data[at + 2] = static_cast<uint8_t>(word);
        data[at + 3] = static_cast<uint8_t>(word >> 8);
        // With the loop's own step this skips all six bytes. The changed word is never scanned as
        // an opcode, so undoing finds the same calls.
        at += 5;
    }
}

} // namespace

Bytes pack(const Bytes& image_part, uint16_t base)
{
    Bytes data = image_part;
    transform_calls(data, base, false);
    const uint32_t n = static_cast<uint32_t>(data.size());
    std::vector<Arrivals> arrivals(n + 1);
    arrivals[0].push_back(Arrival{0, 0, false, 0, 0, 0, false});
    MatchFinder finder(data);
    for (uint32_t at = 0; at < n; ++at) {
        const std::vector<Reach> reaches = finder.reaches(at);
        // Steps only lead forward, so this list is final by now and the indexes stored in
        // from_arrival stay valid.
        const Arrivals& here = arrivals[at];
        // A new offset costs the same from every arrival of one kind: only the cheapest
        // of each kind need try them.
        std::array<int, 2> cheapest = {-1, -1};
        for (size_t i = 0; i < here.size(); ++i) {
            const Arrival& a = here[i];
            const uint8_t index = static_cast<uint8_t>(i);
            // A literal costs its flag bit plus 8 bits and keeps the last offset.
            arrive(arrivals[at + 1], Arrival{a.cost + 9, a.last_offset, true, at, index, 0, false});
            // Only after a literal does the stream have a bit to choose the last offset; after a
            // copy, a new one is implied.
            if (a.after_literal && a.last_offset != 0 && a.last_offset <= at) {
                uint32_t length = 0;
                while (at + length < n && data[at - a.last_offset + length] == data[at + length])
                    ++length;
                for (uint32_t l = MinCopy; l <= length; ++l)
                    arrive(arrivals[at + l], Arrival{a.cost + 2 + gamma_bits(l), a.last_offset, false, at, index, l, true});
            }
            int& best = cheapest[a.after_literal];
            if (best < 0 || a.cost < here[static_cast<size_t>(best)].cost)
                best = static_cast<int>(i);
        }
        for (int index : cheapest) {
            if (index < 0)
                continue;
            const Arrival& a = here[static_cast<size_t>(index)];
            uint32_t shortest = MinCopy;
            for (const Reach& r : reaches) {
                // Each length takes the nearest offset that reaches it: with reaches (10, 3) and
                // (200, 7), lengths 2 to 3 use offset 10 and 4 to 7 use 200.
                for (uint32_t l = shortest; l <= r.length; ++l)
                    arrive(arrivals[at + l], Arrival{a.cost + new_offset_bits(r.offset, l, a.after_literal), r.offset,
                                                     false, at, static_cast<uint8_t>(index), l, false});
                shortest = r.length + 1;
            }
        }
    }

    // Back from the end along the cheapest way, then forward to write it.
    std::vector<const Arrival*> steps;
    const Arrivals& end = arrivals[n];
    const Arrival* a = n == 0 ? nullptr
                              : &*std::min_element(end.begin(), end.end(),
                                                   [](const Arrival& x, const Arrival& y) { return x.cost < y.cost; });
    for (uint32_t at = n; at != 0;) {
        steps.push_back(a);
        at = a->from;
        a = &arrivals[at][a->from_arrival];
    }
    std::reverse(steps.begin(), steps.end());

    BitWriter out;
    bool after_literal = false;
    for (const Arrival* s : steps) {
        if (s->length == 0) {
            out.bit(false);
            out.byte(data[s->from]);
        } else {
            out.bit(true);
            if (after_literal)
                out.bit(!s->repeat);
            if (!s->repeat) {
                const uint32_t v = s->last_offset - 1;
                // The +2 keeps the gamma value at 2 or more. Offset 100 gives v = 99, sent as
                // gamma 3 and low bits 35.
                out.gamma((v >> OffsetLowBits) + 2);
                out.bits(v, OffsetLowBits);
            }
            out.gamma(s->length);
        }
        after_literal = s->length == 0;
    }
    return out.out;
}

Bytes unpack(const Bytes& packed, size_t length, uint16_t base)
{
    Bytes out;
    size_t next = 0;
    uint8_t bits = 0;
    int left = 0;
    bool cut = false;
    auto byte = [&]() -> uint8_t {
        if (next < packed.size())
            return packed[next++];
        // Running out of input yields zeros and sets `cut`, which ends the loops; the caller then
        // gets fewer bytes than `length`.
        cut = true;
        return 0;
    };
    auto bit = [&]() -> bool {
        if (left == 0) {
            bits = byte();
            left = 8;
        }
        --left;
        return bits >> left & 1;
    };
    auto gamma = [&]() -> uint32_t {
        uint32_t n = 1;
        // The size limit stops a run of continuation bits from shifting n on without end.
        do {
            n = n << 1 | bit();
        } while (bit() && !cut && n < (1u << 16));
        return n;
    };
    uint32_t last_offset = 0;
    bool after_literal = false;
    while (out.size() < length && !cut) {
        if (!bit()) {
            const uint8_t literal = byte();
            if (cut)
                break;
            out.push_back(literal);
            after_literal = true;
            continue;
        }
        if (!after_literal || bit()) {
            // gamma() returns at least 2, so this cannot wrap.
            uint32_t v = gamma() - 2;
            for (uint32_t i = 0; i < OffsetLowBits; ++i)
                v = v << 1 | bit();
            last_offset = v + 1;
        }
        const uint32_t copy = gamma();
        if (cut || last_offset > out.size())
            break;
        // One byte at a time, since source and target may overlap: offset 1 repeats the last byte.
        for (uint32_t i = 0; i < copy && out.size() < length; ++i)
            out.push_back(out[out.size() - last_offset]);
        after_literal = false;
    }
    // Must wait until all copies are done, because they refer to the transformed bytes.
    transform_calls(out, base, true);
    return out;
}

} // namespace packer
