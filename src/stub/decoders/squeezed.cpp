// Method 4: Huffman-coded symbols that are themselves run-length coded with 0x90.
//
// The data opens with the node count N (16-bit little-endian, 1 to 258) and N nodes
// of two 16-bit little-endian children, the one for a 0 bit first. A child 0 to N - 1
// is a node, 0xFFFF - c the byte c, 0xFEFF the end of the data; node 0 is the root.
// The code bits follow in 16-bit little-endian words, least significant bit first.
// The run-length rule differs from the shared stage: a run repeats the byte output
// last, so a run after a run or after an escaped 0x90 repeats that byte, not 0.
//
// A symbol is looked up by its next 8 bits in a table made from the tree at the start
// of the entry: its leaf and its length when the code is 8 bits or shorter, else the
// node the 8 bits lead to, from where the tree is walked bit by bit. Bits are taken in
// whole words ahead of use; a word whose high byte is missing has 8 zero bits there.
//
// Memory: the tree, 258 nodes of 4 bytes = 1,032 bytes at the start of the
// DecoderWorkArea, then the table, 256 entries of 4 bytes = 1,024 bytes; 8 bytes of
// state; a few words of stack.
#include "archive/input_stream.h"
#include "decoders/decoders.h"
#include "decoders/run_length.h"
#include "output/output_buffer.h"
#include "format/squeezed_tree.h"

namespace decoders {

namespace {

// decode_symbol's answer for the end symbol, for data that gave out, and for a child
// that names a node never loaded: each ends the entry.
constexpr int NoSymbol = -1;

struct SqueezedState {
    uint16_t NodeCount; // nodes loaded; a child at or above it is damage
};

SqueezedState Squeezed;

// The symbol that the next 8 bits lead to: a leaf (the end child for damage met on
// the way) and the bits its code takes, or a node after all 8.
struct Lookup {
    uint16_t Child;
    uint8_t Bits;
    uint8_t Unused;
};

// Two children per node: the child for bit b of node k is element 2k + b.
uint16_t* tree() { return reinterpret_cast<uint16_t*>(DecoderWorkArea); }
Lookup* lookup() { return reinterpret_cast<Lookup*>(DecoderWorkArea + 4 * format::MaxTreeNodes); }

void make_lookup()
{
    for (uint16_t v = 0; v < 256; ++v) {
        uint16_t child = 0;
        uint8_t bits = 0;
        do {
            child = tree()[2 * child + (v >> bits & 1)];
            ++bits;
            if (format::is_leaf(child))
                break;
            if (child >= Squeezed.NodeCount) {
                child = format::EndChild;
                break;
            }
        } while (bits < 8);
        lookup()[v] = Lookup{child, bits, 0};
    }
}

// Leaves are held as 0xFF00 + byte; a high byte of the end symbol's ends.
int symbol_of(uint16_t leaf) { return (leaf >> 8) == (format::EndChild >> 8) ? NoSymbol : (leaf & 0xFF); }

// A 16-bit little-endian value of the tree; false when the data ended in it (the end
// stays reported, so the high byte tells for both).
bool read_word(uint16_t& value)
{
    int low = archive::read_byte();
    int high = archive::read_byte();
    value = static_cast<uint16_t>((low & 0xFF) | high << 8);
    return high != archive::EndOfData;
}

} // namespace

DecodeResult decode_squeezed()
{
    Squeezed = SqueezedState{};
    uint16_t count;
    if (!read_word(count))
        return DecodeResult::Done;
    if (count == 0 || count > format::MaxTreeNodes)
        return DecodeResult::InvalidTreeCount;
    Squeezed.NodeCount = count;
    for (uint16_t i = 0; i < 2 * count; ++i) {
        uint16_t child;
        if (!read_word(child))
            return DecodeResult::Done;
        // A leaf of a byte is held as 0xFF00 + the byte, so its byte is the low byte.
        if ((child >> 8) == 0xFF)
            child ^= 0x00FF;
        tree()[i] = child;
    }
    make_lookup();
    // One loop takes a bit, or 8 by the lookup, at a time, so that the bits stay in
    // registers. A lookup from node 0 is the walk from node 0, so a walk that comes back
    // to the root, as damaged data may, goes on by lookup. A byte that fills the buffer
    // flushes it at once, so that a refused write ends the entry here, as the method's
    // own write error, and not after the decoding.
    uint32_t bits = 0;       // code bits not yet taken, the next one in bit 0
    uint8_t left = 0;        // how many: 0 to 23
    uint16_t node = 0;       // where the code read so far leads
    uint8_t repeat = 0;      // the byte output last: what a run repeats
    bool count_next = false; // the symbol after a marker is a run count
    for (;;) {
        // Words while fewer than 8 bits wait and the data lasts. The end code may lie
        // wholly in the low byte, so a missing high byte is 0.
        while (left < 8) {
            int low = archive::read_byte();
            if (low == archive::EndOfData)
                break;
            int high = archive::read_byte();
            if (high == archive::EndOfData)
                high = 0;
            bits |= static_cast<uint32_t>(low | high << 8) << left;
            left = static_cast<uint8_t>(left + 16);
        }
        if (left == 0)
            return DecodeResult::Done; // the data ended inside a code
        uint16_t child;
        if (node == 0 && left >= 8) {
            const Lookup e = lookup()[bits & 0xFF];
            bits >>= e.Bits;
            left = static_cast<uint8_t>(left - e.Bits);
            child = e.Child;
        } else {
            child = tree()[2 * node + (bits & 1)];
            bits >>= 1;
            --left;
            if (!format::is_leaf(child) && child >= Squeezed.NodeCount)
                return DecodeResult::Done;
        }
        if (!format::is_leaf(child)) {
            node = child;
            continue;
        }
        node = 0;
        const int s = symbol_of(child);
        if (s == NoSymbol)
            return DecodeResult::Done;
        if (count_next) {
            count_next = false;
            if (s == 0) {
                repeat = RunMarker; // 0x90 0: the marker itself
                if (!output::put_byte_flushing_full(repeat))
                    return DecodeResult::WriteRefused;
            }
            for (int copies = s - 1; copies > 0; --copies)
                if (!output::put_byte_flushing_full(repeat))
                    return DecodeResult::WriteRefused;
        } else if (s == RunMarker) {
            count_next = true;
        } else {
            repeat = static_cast<uint8_t>(s);
            if (!output::put_byte_flushing_full(repeat))
                return DecodeResult::WriteRefused;
        }
    }
}

} // namespace decoders
