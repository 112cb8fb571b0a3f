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
// Where the platform keeps a string history (the host's and the page's do), a string is
// copied from there instead, and walked only when it has left it (crunch_from_history).
// Where the platform takes codes by hand (DOS), it takes the full table's common ones.
//
// Memory: StringTable 4,096 x 6 = 24,576 bytes, then the byte stack of 4,160 bytes:
// 28,736 bytes of the DecoderWorkArea; 7 bytes of state.
#include "archive/entry_header.h"
#include "archive/input_stream.h"
#include "decoders/crunched_loop.h"
#include "decoders/decoders.h"
#include "decoders/history_batch.h"
#include "decoders/run_length.h"
#include "format/crunched_slots.h"
#include "output/output_buffer.h"
#include "platform/platform.h"

namespace decoders {

CrunchedState Crunched;

namespace {

constexpr uint16_t TableEntries = format::CrunchedSlots;
constexpr uint16_t None = format::NoSlot;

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

static_assert(TableEntries * sizeof(StringEntry) == CrunchedTableBytes);

StringEntry* table() { return reinterpret_cast<StringEntry*>(DecoderWorkArea); }
uint8_t* stack_top() { return DecoderWorkArea + CrunchedStackTop; }

// The string table as place_string sees it.
struct Slots {
    StringEntry* t;
    bool used(uint16_t slot) const { return t[slot].Used; }
    uint16_t next(uint16_t slot) const { return t[slot].Next; }
    void set_next(uint16_t slot, uint16_t to) const { t[slot].Next = to; }
};

// Gives the slot the string went to.
inline uint16_t add_string_at(uint16_t predecessor, uint8_t c)
{
    Slots slots{table()};
    --Crunched.FreeEntries;
    // FreeEntries counts the free slots, so the probe always ends.
    const uint16_t slot = format::place_string(slots, predecessor, c);
    slots.t[slot] = {None, predecessor, c, 1};
    return slot;
}

void add_string(uint16_t predecessor, uint8_t c) { add_string_at(predecessor, c); }

// The next 12-bit code, or -1 when the data holds no whole code any more.
[[gnu::always_inline]] inline int read_code()
{
    // Two plain bytes in the window: taken here, without the calls of read_byte. Where
    // the platform takes the full table's codes, the few left here take the calls.
    if (!walk::CodesByHand && Crunched.PendingNibble == NoNibble && !archive::keyed() &&
        archive::window_left() >= 2) {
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
    // (method 5) or a literal byte (method 6) goes in here, without the loop's calls;
    // where the platform takes the full table's codes, through the loop.
    if constexpr (!walk::CodesByHand) {
        if (!Crunched.RunLength) {
            if (output::put_if_fits(sp, n))
                return true;
        } else if (n == 1 && take_literal(sp)) {
            return true;
        }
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

// Where the platform keeps a string history: a slot's string is copied from where it
// went out last, and walked when it has left the history, as in methods 8 and 9
// (lzw_dynamic.cpp), whose batching of the bytes this shares. The strings of used slots
// never change, as long as every string added has a used predecessor; in damaged data
// one may not (a first code or a step's new slot left free), and a slot filled later
// would change the strings linked to it, so from then on every string is walked. Once
// the table is full, the strings are copied from the dictionary instead.

// Hands over the n bytes at p as write_string does.
void put_careful(const uint8_t* p, uint16_t n)
{
    const uint8_t* const end = p + n;
    while (p != end && !Crunched.Stopped) {
        const uint16_t k = take_fitting(p, static_cast<uint16_t>(end - p), Crunched.RunLength);
        if (k == 0)
            put(*p++);
        p += k;
    }
}

// Hands over the `pending` bytes at from, of which only the last string, n bytes, may
// meet a flush.
[[gnu::noinline]] void hand_over(const uint8_t* from, uint32_t pending, uint16_t n)
{
    const uint32_t before = pending - n;
    hand_over_fitting(from, before, Crunched.RunLength);
    put_careful(from + before, n);
}

// The string of n bytes waits; handed over with what waits when it could overfill the
// OutputBuffer.
[[gnu::always_inline]] inline void waits(const history::Cursor& h, Waiting& w, uint16_t n, uint8_t markers,
                                         bool runs)
{
    if (overfills(w, n, markers, runs)) {
        hand_over(history::last_bytes(h, w.Pending), w.Pending, n);
        w = nothing_waits(runs);
    }
}

// What waits fits: handed over without a flush, as the walk would have stored it.
[[gnu::always_inline]] inline void hand_over_rest(const history::Cursor& h, const Waiting& w)
{
    hand_over_fitting(history::last_bytes(h, w.Pending), w.Pending, Crunched.RunLength);
}

// The full table's string of code at the history's end: from the dictionary, laid out
// there first when it is not yet. False when its links never end.
[[gnu::always_inline]] inline bool from_dictionary(history::Cursor& h, Waiting& w, uint16_t code, bool runs)
{
    uint8_t* place = history::place(h);
    const history::StringPlace& p = history::in_dictionary(code);
    uint16_t n = p.Length;
    uint8_t markers = p.Markers;
    if (n != 0) [[likely]] {
        history::copy_string(place, history::dictionary_bytes(p), n);
    } else {
        uint8_t* const top = stack_top();
        const uint8_t* sp = walk::push_chain(top, code, table(), NestingBound + 1);
        if (!sp)
            return false;
        n = static_cast<uint16_t>(top - sp);
        __builtin_memcpy(place, sp, n);
        markers = runs ? count_markers(place, n) : 0;
        history::lay_out(code, place, n, markers);
    }
    h.End += n;
    waits(h, w, n, markers, runs);
    // No string is recalled from the history any more: once all has been handed over,
    // the next bytes wait at its start, which stays in the cache.
    if (w.Pending == 0)
        h.End = 0;
    return true;
}

DecodeResult crunch_from_history()
{
    StringEntry* const t = table();
    const bool runs = Crunched.RunLength;
    history::Cursor h = history::start_entry();
    Waiting w = nothing_waits(runs);
    bool trusted = true;
    uint16_t old_code = None;
    uint8_t first_byte = 0; // Crunched.FirstByte
    int code;
    while (!(Crunched.FreeEntries == 0 && trusted) && !Crunched.Stopped && (code = read_code()) >= 0) {
        const bool defines = old_code != None && !t[code].Used;
        const uint16_t from = defines ? old_code : static_cast<uint16_t>(code);
        uint8_t* place = history::place(h);
        const history::StringPlace last = h.Last;
        uint16_t n = trusted ? history::recall(h, from, place) : 0;
        uint8_t first, markers;
        if (n == 0) {
            uint8_t* const top = stack_top();
            const uint8_t* sp = walk::push_chain(top, from, t, NestingBound + 1);
            if (!sp) {
                hand_over_rest(h, w);
                return DecodeResult::StackOverflow;
            }
            n = static_cast<uint16_t>(top - sp);
            __builtin_memcpy(place, sp, n);
            first = *sp;
            markers = runs ? count_markers(place, n) : 0;
        } else {
            const history::StringPlace p = history::place_of(from);
            first = p.First;
            markers = p.Markers;
        }
        if (defines) {
            place[n++] = first_byte;
            markers = history::markers_with(markers, runs && first_byte == RunMarker);
        } else {
            first_byte = first;
        }
        history::gave_out_string(h, n, first, markers);
        if (!defines)
            history::set_place(static_cast<uint16_t>(code), h.Last);
        if (old_code != None && Crunched.FreeEntries != 0) {
            const history::StringPlace before = history::place_of(old_code);
            trusted = trusted && t[old_code].Used;
            const uint16_t slot = add_string_at(old_code, first_byte);
            // The new string is the old one and this one's first byte: this very string
            // where it defines, else the old one's place and a byte, if it went out last.
            if (defines)
                history::set_place(slot, h.Last);
            else if (before.Start == last.Start && before.Length == last.Length)
                history::set_place(slot, {last.Start, static_cast<uint16_t>(last.Length + 1), before.First,
                                          history::markers_with(before.Markers, runs && first == RunMarker)});
            else
                history::forget(slot);
        }
        waits(h, w, n, markers, runs);
        old_code = static_cast<uint16_t>(code);
    }
    if (Crunched.FreeEntries == 0 && trusted) {
        // Every slot is used: no code defines, and none adds a string.
        history::start_dictionary();
        while (!Crunched.Stopped) {
            // Two codes in three plain bytes, taken straight from the window.
            if (Crunched.PendingNibble == NoNibble && !archive::keyed()) {
                const uint8_t* in = archive::window();
                const uint16_t left = archive::window_left();
                uint16_t i = 0;
                for (; i + 3 <= left && !Crunched.Stopped; i = static_cast<uint16_t>(i + 3)) {
                    const uint16_t one = static_cast<uint16_t>(in[i] << 4 | in[i + 1] >> 4);
                    const uint16_t two = static_cast<uint16_t>((in[i + 1] & 0x0F) << 8 | in[i + 2]);
                    if (!from_dictionary(h, w, one, runs)) {
                        archive::take_window(static_cast<uint16_t>(i + 2));
                        hand_over_rest(h, w);
                        return DecodeResult::StackOverflow;
                    }
                    if (Crunched.Stopped) {
                        archive::take_window(static_cast<uint16_t>(i + 2));
                        Crunched.PendingNibble = static_cast<uint8_t>(in[i + 1] & 0x0F);
                        return DecodeResult::WriteRefused;
                    }
                    if (!from_dictionary(h, w, two, runs)) {
                        archive::take_window(static_cast<uint16_t>(i + 3));
                        hand_over_rest(h, w);
                        return DecodeResult::StackOverflow;
                    }
                }
                archive::take_window(i);
                if (Crunched.Stopped)
                    break;
            }
            if ((code = read_code()) < 0)
                break;
            if (!from_dictionary(h, w, static_cast<uint16_t>(code), runs)) {
                hand_over_rest(h, w);
                return DecodeResult::StackOverflow;
            }
        }
    }
    hand_over_rest(h, w);
    return Crunched.Stopped ? DecodeResult::WriteRefused : DecodeResult::Done;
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

    if (walk::HistoryKept && history::on())
        return crunch_from_history();

    // The first code is written alone: only single bytes are in use yet, and a free
    // slot gives its template byte, a string of one byte too. Then each code also
    // makes an entry.
    uint16_t old_code = None;
    int code;
    while (!Crunched.Stopped) {
        // Once the table is full, the platform's loop takes the codes that need nothing
        // but reading and a string that fits.
        if constexpr (walk::CodesByHand)
            if (Crunched.FreeEntries == 0)
                walk::take_crunched_codes();
        if ((code = read_code()) < 0)
            break;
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
