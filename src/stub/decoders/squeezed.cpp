// Method 4: Huffman-coded symbols that are themselves run-length coded with 0x90.
//
// The data opens with the node count N (16-bit little-endian, 1 to 258) and N nodes
// of two 16-bit little-endian children, the one for a 0 bit first. A child 0 to N - 1
// is a node, 0xFFFF - c the byte c, 0xFEFF the end of the data; node 0 is the root.
// The code bits follow in 16-bit little-endian words, least significant bit first.
// The run-length rule differs from the shared stage: a run repeats the byte output
// last, so a run after a run or after an escaped 0x90 repeats that byte, not 0.
//
// A plain byte (neither the marker nor the end) whose code takes 12 bits or fewer is
// looked up by its next 12 bits in a table made from the tree at the start of the
// entry; where the platform pairs codes, one lookup gives two such bytes. Everything
// else is walked bit by bit from the root: longer codes, the marker and its count, the
// end, and a code that the data ends inside. Bits are taken in whole words ahead of
// use, straight from the input window where no key applies; a word whose high byte is
// missing has 8 zero bits there. Decoded bytes collect in a near stage and go to the
// OutputBuffer a stage at a time, the stage never holding more than the buffer has
// room for, so that the buffer is flushed the moment it fills.
//
// Memory: the tree, 258 nodes of 4 bytes = 1,032 bytes at the start of the
// DecoderWorkArea, then the table, 4,096 entries of 4 bytes = 16,384 bytes, then the
// stage, 1 + 2,048 + 1 bytes; the state in registers and a few words of stack.
#include "archive/input_stream.h"
#include "decoders/decoders.h"
#include "decoders/run_length.h"
#include "format/limits.h"
#include "output/output_buffer.h"
#include "format/squeezed_tree.h"

namespace decoders {

namespace {

// symbol_of's answer for the end symbol, which ends the entry.
constexpr int NoSymbol = -1;

constexpr uint8_t TableBits = 12;
constexpr uint16_t TableSize = 1u << TableBits;
constexpr uint16_t StageBytes = 2048;

// Where the next TableBits bits lead: a leaf and the bits its code takes, or a node
// after all of them; plain when the leaf is a byte that is stored as it is (not the
// end, not the run marker). One word, the child in bits 0 to 15, the bits in 16 to 23,
// PlainBit above, so that a step is one load.
using Lookup = uint32_t;

uint16_t child_of(Lookup e) { return static_cast<uint16_t>(e); }
uint8_t bits_of(Lookup e) { return static_cast<uint8_t>(e >> 16); }
constexpr Lookup PlainBit = 1u << 24;
// Where the platform pairs codes (walk::PairedLookup), an entry whose bits hold two
// plain codes gives both bytes, the second in bits 8 to 15, and the bits of both.
constexpr Lookup PairBit = 1u << 25;

// Two children per node: the child for bit b of node k is element 2k + b.
uint16_t* tree() { return reinterpret_cast<uint16_t*>(DecoderWorkArea); }
Lookup* lookup() { return reinterpret_cast<Lookup*>(DecoderWorkArea + 4 * format::MaxTreeNodes); }
// Its first byte is the byte output last, which a run repeats; the bytes follow it.
uint8_t* stage() { return reinterpret_cast<uint8_t*>(lookup() + TableSize); }

static_assert(4 * format::MaxTreeNodes + sizeof(Lookup) * TableSize + 1 + StageBytes + 1 <= format::WorkAreaBytes,
              "the squeezed tables outgrow the DecoderWorkArea");

// Leaves are held as 0xFF00 + byte; a high byte of the end symbol's ends.
int symbol_of(uint16_t leaf) { return (leaf >> 8) == (format::EndChild >> 8) ? NoSymbol : (leaf & 0xFF); }

// The entry for a walk that reached child after `bits` bits.
Lookup entry_for(uint16_t child, uint32_t bits)
{
    const int s = symbol_of(child);
    const bool plain = format::is_leaf(child) && s != NoSymbol && s != RunMarker;
    return child | bits << 16 | (plain ? PlainBit : 0);
}

// The table for k + 1 bits follows from the one for k, in place: an entry that ends at
// a leaf stands for both of its successors, one that ends at a node takes one more step
// for each. Each entry is made once: 8,191 steps for any tree.
void make_lookup()
{
    Lookup* t = lookup();
    t[0] = 0; // node 0 after no bits
    for (uint8_t k = 0; k < TableBits; ++k) {
        const uint16_t half = static_cast<uint16_t>(1u << k);
        for (uint16_t u = half; u-- != 0;) {
            const Lookup e = t[u];
            const uint16_t child = child_of(e);
            for (uint16_t b = 0; b < 2; ++b)
                t[u + b * half] = format::is_leaf(child) ? e : entry_for(tree()[2 * child + b], k + 1u);
        }
    }
    // Downwards, so that the entry for the bits after a first code, a lower one, is
    // still single when it is read.
    if (walk::PairedLookup)
        for (uint16_t v = TableSize; v-- != 0;) {
            const Lookup e = t[v];
            const Lookup then = t[v >> bits_of(e)];
            const uint32_t both = bits_of(e) + bits_of(then);
            if ((e & then & PlainBit) && both <= TableBits)
                t[v] = (e & 0xFF) | (then & 0xFF) << 8 | both << 16 | PlainBit | PairBit;
        }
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

// The code bits not yet taken: 32 on DOS and in the page, 64 on the host.
using CodeBits = unsigned long;

// The next 16 code bits from the entry's bytes, or -1 at the end of the data. The end
// code may lie wholly in a last low byte, so a missing high byte is 0.
int next_word()
{
    int low = archive::read_byte();
    if (low == archive::EndOfData)
        return -1;
    int high = archive::read_byte();
    if (high == archive::EndOfData)
        high = 0;
    return low | high << 8;
}

// Hands the bytes staged up to `out` to the OutputBuffer, flushing it when they filled
// it, and gives where the next stage ends: never past the buffer's room. Nothing when
// the flush was refused.
uint8_t* hand_over(uint8_t* out)
{
    uint8_t* const first = stage() + 1;
    stage()[0] = out[-1];
    // They fit: put_bytes stores them without a flush.
    output::put_bytes(first, static_cast<uint16_t>(out - first));
    if (output::room() == 0 && !output::flush_output())
        return nullptr;
    const uint16_t room = output::room();
    return first + (room < StageBytes ? room : StageBytes);
}

} // namespace

DecodeResult decode_squeezed()
{
    uint16_t count;
    if (!read_word(count))
        return DecodeResult::Done;
    if (count == 0 || count > format::MaxTreeNodes)
        return DecodeResult::InvalidTreeCount;
    for (uint16_t i = 0; i < 2 * count; ++i) {
        uint16_t child;
        if (!read_word(child))
            return DecodeResult::Done;
        // A leaf of a byte is held as 0xFF00 + the byte, so its byte is the low byte.
        if ((child >> 8) == 0xFF)
            child ^= 0x00FF;
        // A child that names a node never loaded is damage: it ends the entry as the
        // end symbol does.
        if (!format::is_leaf(child) && child >= count)
            child = format::EndChild;
        tree()[i] = child;
    }
    make_lookup();
    // One loop, with the code bits and the stage in registers: a plain byte takes a
    // lookup and a store. A symbol after the marker is a run count, never plain. The
    // entry starts with the OutputBuffer empty, so the stage has room.
    CodeBits bits = 0;            // code bits not yet taken, the next one in bit 0
    uint8_t left = 0;             // how many: 0 to 63
    Lookup plain_mask = PlainBit; // 0 while the next symbol is a count
    uint8_t* const first = stage() + 1;
    uint8_t* out = first;
    stage()[0] = 0; // a run before any byte repeats 0
    uint8_t* end = hand_over(out);
    for (;;) {
        // Words ahead of use only from this window, so that the ones still untouched at
        // the end can be given back; the walk below reads the others when it needs them.
        if (left < 16 && archive::window_left() >= 2) {
            if (archive::keyed()) {
                bits |= static_cast<CodeBits>(next_word()) << left;
                left = static_cast<uint8_t>(left + 16);
            } else if (sizeof bits > 4 && archive::window_left() >= 6) {
                // Where the bits are held in 64, three words at once.
                const uint8_t* w = archive::window();
                bits |= static_cast<CodeBits>(w[0] | w[1] << 8 | w[2] << 16 | static_cast<uint32_t>(w[3]) << 24 |
                                              static_cast<uint64_t>(w[4] | w[5] << 8) << 32) << left;
                left = static_cast<uint8_t>(left + 48);
                archive::take_window(6);
            } else {
                const uint8_t* w = archive::window();
                bits |= static_cast<CodeBits>(w[0] | w[1] << 8) << left;
                left = static_cast<uint8_t>(left + 16);
                archive::take_window(2);
            }
        }
        const Lookup e = lookup()[bits & (TableSize - 1)];
        uint8_t b = static_cast<uint8_t>(e);
        uint8_t copies = 1;
        if ((e & plain_mask) && bits_of(e) <= left) {
            bits >>= bits_of(e);
            left = static_cast<uint8_t>(left - bits_of(e));
            if (walk::PairedLookup && (e & PairBit)) {
                // The stage keeps a byte to spare past its end for the second byte.
                out[0] = b;
                out[1] = static_cast<uint8_t>(e >> 8);
                out += 2;
                if (out < end)
                    continue;
                const uint8_t past = *end;
                const bool over = out > end;
                if (!(end = hand_over(end)))
                    return DecodeResult::WriteRefused;
                out = first;
                if (!over)
                    continue;
                b = past; // stored below, in the new stage
            }
        } else {
            // The rest, bit by bit from the root: codes longer than the table, the
            // marker and its count, the end, and a code that the data ends inside.
            uint16_t child = 0;
            do {
                if (left == 0) {
                    const int word = next_word();
                    if (word < 0)
                        goto done;
                    bits = static_cast<CodeBits>(word);
                    left = 16;
                }
                child = tree()[2 * child + (bits & 1)];
                bits >>= 1;
                --left;
            } while (!format::is_leaf(child));
            const int s = symbol_of(child);
            if (s == NoSymbol)
                break;
            b = static_cast<uint8_t>(s);
            if (!plain_mask) {
                // 0x90 0 is the marker itself; 0x90 n, n - 1 more of the byte output last.
                plain_mask = PlainBit;
                copies = static_cast<uint8_t>(s - 1);
                b = out[-1];
                if (s == 0) {
                    copies = 1;
                    b = RunMarker;
                }
                if (copies == 0)
                    continue;
            } else if (s == RunMarker) {
                plain_mask = 0;
                continue;
            }
        }
        do {
            *out++ = b;
            if (out == end) {
                end = hand_over(out);
                if (!end)
                    return DecodeResult::WriteRefused;
                out = first;
            }
        } while (--copies != 0);
    }
done:
    // A word is read only once a bit of it is needed: the bytes of the entry behind the
    // end code's word stay unread, for the scan that follows.
    archive::give_back(static_cast<uint16_t>(left / 16 * 2));
    hand_over(out);
    return DecodeResult::Done;
}

} // namespace decoders
