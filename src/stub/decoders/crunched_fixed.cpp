// Methods 5 and 6: LZW with 12-bit codes, two in every three bytes, high bits first.
// A code is a slot of the 4,096-entry string table, where the compressor placed each
// new string (predecessor code, last byte) by a hash with a collision chain and a
// linear probe; the decoder repeats every insert, so the slots agree. There is no
// clear code. Method 6 passes the bytes through the shared run-length stage, method 5
// stores them as they are.
//
// A string is written by walking its predecessor links onto a byte stack of its own
// in the work area, last byte first, and then giving it out from the top; the CPU
// stack stays flat. The walk is bounded at 4,159 links: no chain without a loop can
// have more than 4,095 in 4,096 entries, so only damaged data reaches the bound.
//
// Memory: StringTable 4,096 x 6 = 24,576 bytes, then the byte stack of 4,160 bytes:
// 28,736 bytes of the DecoderWorkArea; 7 bytes of state.
#include "archive/entry_header.h"
#include "archive/input_stream.h"
#include "decoders/decoders.h"
#include "decoders/run_length.h"
#include "format/crunched_slots.h"
#include "output/output_buffer.h"
#include "platform/platform.h"

namespace decoders {

namespace {

constexpr uint16_t TableEntries = format::CrunchedSlots;
constexpr uint16_t None = format::NoSlot;
// Links one string may follow; the next one is the stack-overflow abort.
constexpr uint16_t NestingBound = 4159;
constexpr uint8_t NoNibble = 0xFF;

struct StringEntry {
    uint16_t Next;        // the following entry of its collision chain, or None
    uint16_t Predecessor; // the string without its last byte, or None: a single byte
    uint8_t Character;    // the string's last byte
    uint8_t Used;         // 1 once the entry holds a string
};

// The layout the platform's walk reads.
static_assert(sizeof(StringEntry) == 6 && __builtin_offsetof(StringEntry, Predecessor) == 2 &&
              __builtin_offsetof(StringEntry, Character) == 4);

constexpr StringEntry Template = {None, None, 0x3F, 0};

struct CrunchedState {
    uint16_t FreeEntries;  // inserts still allowed
    uint8_t PendingNibble; // low half of the byte that opens the next code, or NoNibble
    uint8_t FirstByte;     // first byte of the string written last
    uint8_t RunLength;     // method 6: the bytes go through expand_run
    uint8_t Stopped;       // a flush failed inside a run: the entry ends here
};

CrunchedState Crunched;

StringEntry* table() { return reinterpret_cast<StringEntry*>(DecoderWorkArea); }
uint8_t* stack_top()
{
    return DecoderWorkArea + TableEntries * sizeof(StringEntry) + NestingBound + 1;
}

// The string table as place_string sees it.
struct Slots {
    StringEntry* t;
    bool used(uint16_t slot) const { return t[slot].Used; }
    uint16_t next(uint16_t slot) const { return t[slot].Next; }
    void set_next(uint16_t slot, uint16_t to) const { t[slot].Next = to; }
};

void add_string(uint16_t predecessor, uint8_t c)
{
    Slots slots{table()};
    --Crunched.FreeEntries;
    // FreeEntries counts the free slots, so the probe always ends.
    const uint16_t slot = format::place_string(slots, predecessor, c);
    slots.t[slot] = {None, predecessor, c, 1};
}

// The next 12-bit code, or -1 when the data holds no whole code any more.
[[gnu::always_inline]] inline int read_code()
{
    // Two plain bytes in the window: taken here, without the calls of read_byte.
    if (Crunched.PendingNibble == NoNibble && !archive::keyed() && archive::window_left() >= 2) {
        const uint8_t* w = archive::window();
        archive::take_window(2);
        Crunched.PendingNibble = static_cast<uint8_t>(w[1] & 0x0F);
        return w[0] << 4 | w[1] >> 4;
    }
    int b1 = archive::read_byte();
    if (Crunched.PendingNibble != NoNibble) {
        if (b1 == archive::EndOfData)
            return -1;
        int code = Crunched.PendingNibble << 8 | b1;
        Crunched.PendingNibble = NoNibble;
        return code;
    }
    int b2 = archive::read_byte(); // after an end, end again: a lone b1 is dropped
    if (b2 == archive::EndOfData)
        return -1;
    Crunched.PendingNibble = static_cast<uint8_t>(b2 & 0x0F);
    return b1 << 4 | b2 >> 4;
}

void put(uint8_t b)
{
    if (Crunched.Stopped)
        return;
    if (!Crunched.RunLength)
        output::put_byte(b); // a failed flush lost the byte; decoding goes on
    else if (expand_run(b) == RunResult::Stop)
        Crunched.Stopped = 1;
}

// Writes the string of entry s and makes its first byte FirstByte; false when its
// links never end.
bool write_string(uint16_t s)
{
    const StringEntry* t = table();
    uint8_t* const top = stack_top();
    uint8_t* sp = walk::push_chain(top, s, t, NestingBound + 1);
    if (!sp)
        return false;
    Crunched.FirstByte = *sp;
    const uint16_t n = static_cast<uint16_t>(top - sp);
    // Most strings of data that packs badly are a byte or two: a string that fits
    // (method 5) or a literal byte (method 6) goes in here, without the loop's calls.
    if (!Crunched.RunLength) {
        if (output::put_if_fits(sp, n))
            return true;
    } else if (n == 1 && take_literal(sp)) {
        return true;
    }
    // What fits the buffer goes in one copy (the literals up to a marker, behind the
    // run-length stage); the rest byte by byte, which flushes.
    while (sp != top && !Crunched.Stopped) {
        const uint16_t k = take_fitting(sp, static_cast<uint16_t>(top - sp), Crunched.RunLength);
        if (k == 0)
            put(*sp++);
        sp += k;
    }
    return true;
}

} // namespace

DecodeResult decode_crunched_fixed()
{
    Crunched = CrunchedState{};
    Crunched.PendingNibble = NoNibble;
    Crunched.FreeEntries = TableEntries;
    Crunched.RunLength = header::Headers.Entry.Method != format::method::CrunchedFixed;
    reset_run_length();
    StringEntry* t = table();
    for (uint16_t i = 0; i < TableEntries; ++i)
        t[i] = Template;
    for (uint16_t c = 0; c < 256; ++c)
        add_string(None, static_cast<uint8_t>(c));

    // The first code is written alone: only single bytes are in use yet, and a free
    // slot gives its template byte, a string of one byte too. Then each code also
    // makes an entry.
    uint16_t old_code = None;
    int code;
    while (!Crunched.Stopped && (code = read_code()) >= 0) {
        // A free entry is the string this very step defines: the old string and its
        // own first byte, which is the old string's first byte too. The first byte is
        // kept as it was: in damaged data the old code may name a free entry, whose
        // template byte must not take its place.
        const bool defines = old_code != None && !t[code].Used;
        const uint8_t first = Crunched.FirstByte;
        if (!write_string(defines ? old_code : static_cast<uint16_t>(code)))
            return DecodeResult::StackOverflow;
        if (defines) {
            Crunched.FirstByte = first;
            put(first);
        }
        if (old_code != None && Crunched.FreeEntries != 0)
            add_string(old_code, Crunched.FirstByte);
        old_code = static_cast<uint16_t>(code);
    }
    return Crunched.Stopped ? DecodeResult::WriteRefused : DecodeResult::Done;
}

} // namespace decoders
