// Method 4: Huffman-coded symbols that are themselves run-length coded with 0x90.
//
// The data opens with the node count N (16-bit little-endian, 1 to 258) and N nodes
// of two 16-bit little-endian children, the one for a 0 bit first. A child 0 to N - 1
// is a node, 0xFFFF - c the byte c, 0xFEFF the end of the data; node 0 is the root.
// The code bits follow in 16-bit little-endian words, least significant bit first.
// The run-length rule differs from the shared stage: a run repeats the byte output
// last, so a run after a run or after an escaped 0x90 repeats that byte, not 0.
//
// Memory: the tree, 258 nodes of 4 bytes = 1,032 bytes at the start of the
// DecoderWorkArea; 6 bytes of state; a few words of stack.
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
    uint16_t BitWord;   // code bits not yet taken, the next one in bit 0
    uint8_t BitsLeft;   // 0 to 16
};

SqueezedState Squeezed;

// Two children per node: the child for bit b of node k is element 2k + b.
uint16_t* tree() { return reinterpret_cast<uint16_t*>(DecoderWorkArea); }

int decode_symbol()
{
    uint16_t node = 0;
    for (;;) {
        if (Squeezed.BitsLeft == 0) {
            int low = archive::read_byte();
            if (low == archive::EndOfData)
                return NoSymbol;
            // The end code may lie wholly in the low byte, so a missing high byte is 0.
            int high = archive::read_byte();
            if (high == archive::EndOfData)
                high = 0;
            Squeezed.BitWord = static_cast<uint16_t>(low | high << 8);
            Squeezed.BitsLeft = 16;
        }
        uint16_t child = tree()[2 * node + (Squeezed.BitWord & 1)];
        Squeezed.BitWord >>= 1;
        --Squeezed.BitsLeft;
        if (!format::is_leaf(child)) {
            if (child >= Squeezed.NodeCount)
                return NoSymbol;
            node = child;
        } else {
            // Leaves are held as 0xFF00 + byte; a high byte of the end symbol's ends.
            return (child >> 8) == (format::EndChild >> 8) ? NoSymbol : (child & 0xFF);
        }
    }
}

// Stores b and flushes the moment the buffer is full, not before the next store;
// false when that flush was refused.
bool store(uint8_t b)
{
    far::store(Output.OutputSegment, Output.OutputCount, b);
    return ++Output.OutputCount != Output.OutputCapacity || output::flush_output();
}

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
    uint8_t repeat = 0; // the byte output last: what a run repeats
    for (;;) {
        int s = decode_symbol();
        if (s == NoSymbol)
            return DecodeResult::Done;
        int copies = 1;
        if (s == RunMarker) {
            int n = decode_symbol();
            if (n == NoSymbol)
                return DecodeResult::Done;
            s = RunMarker; // 0x90 0: the marker itself
            if (n != 0) {
                s = repeat;
                copies = n - 1;
            }
        }
        repeat = static_cast<uint8_t>(s);
        for (; copies > 0; --copies)
            if (!store(repeat))
                return DecodeResult::WriteRefused;
    }
}

} // namespace decoders
