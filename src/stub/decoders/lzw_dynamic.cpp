// Methods 8 and 9: LZW with code widths growing from 9 bits and the clear code 256,
// packed as the Unix compress program packs them. Codes are read in groups of as many
// bytes as the width has bits (eight codes), each code least significant bit first;
// after a width change or a clear the rest of the group is dropped. Code 0 to 255 is
// the byte itself, 257 and up a string made earlier: a code (its prefix) and one byte
// (its suffix). Method 8 opens with the byte 12, grows to 12 bits and passes its bytes
// through the shared run-length stage; method 9 grows to 13 bits and stores directly.
// One body serves both; LzwSettings holds what differs.
//
// A string is walked from its last byte to its first onto a stack that grows down, so
// it lies in order in memory and goes to the OutputBuffer in one copy when it fits.
// The walk gives up at the walk bound, a length no string reaches: with codes never
// above NextCode (anything else is refused) and the tables cleared at every entry, a
// walk always ends long before it. Where the platform keeps a string history (the
// host's and the page's do), a string is copied from there instead, and walked only
// when it has left it.
//
// Memory in the DecoderWorkArea: the stack (walk bound + 2 bytes), then PrefixTable
// for codes 256 and up (its entries for 0 to 255 are never read or written, so they
// may lie in the stack's last 512 bytes), then SuffixTable:
//   method 8: 5,002 + 7,680 + 4,096 = 16,778 bytes; method 9: 8,194 + 15,872 + 8,192
//   = 32,258 bytes. The code group and the state live in Lzw (lzw_loop.h), about 50 bytes.
// A string history, where the platform keeps one, is memory of its own, beside the
// work area.
#include "archive/input_stream.h"
#include "decoders/decoders.h"
#include "decoders/history_batch.h"
#include "decoders/lzw_loop.h"
#include "decoders/run_length.h"
#include "format/lzw_widths.h"
#include "output/output_buffer.h"
#include "platform/memory_plan.h"
#include "platform/platform.h"

namespace decoders {

LzwLoop Lzw;

namespace {

using format::ClearCode;
using format::FirstWidth;

constexpr LzwSettings CrunchedDynamic = {format::CrunchedDynamicWidth, format::table_size(format::CrunchedDynamicWidth),
                                         5000, true};
constexpr LzwSettings Squashed = {format::SquashedWidth, format::table_size(format::SquashedWidth), 8192, false};

// The string's bytes, the one a code being defined adds included.
constexpr uint16_t stack_bytes(const LzwSettings& s) { return static_cast<uint16_t>(s.WalkBound + 2); }

static_assert(stack_bytes(Squashed) + 2 * (Squashed.TableSize - 256) + Squashed.TableSize <= plan::WorkAreaBytes,
              "the squashed tables outgrow the DecoderWorkArea");

void clear(LzwState& st)
{
    st.NextCode = ClearCode;
    st.CodeWidth = FirstWidth;
    st.CodeMask = (1u << FirstWidth) - 1;
    st.MaxCode = static_cast<uint16_t>(st.CodeMask);
    st.GroupOffset = st.GroupLimit = 0;
}

// The next code, or -1 at the end of the data: a group of no byte, or of a single
// byte, which cannot hold a code of 9 bits or more.
[[gnu::always_inline]] inline int read_code(LzwState& st, CodeGroup& group)
{
    if (st.GroupOffset >= st.GroupLimit) {
        uint8_t n = archive::read_bytes(group, st.CodeWidth);
        if (n < 2)
            return -1;
        st.GroupLimit = static_cast<uint8_t>(8 * n - st.CodeWidth + 1);
        st.GroupOffset = 0;
    }
    const uint8_t* at = group + (st.GroupOffset >> 3);
    const uint32_t bits = at[0] | at[1] << 8 | static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
    st.GroupOffset = static_cast<uint8_t>(st.GroupOffset + st.CodeWidth);
    return static_cast<int>((bits >> ((st.GroupOffset - st.CodeWidth) & 7)) & st.CodeMask);
}

// read_code for the history's decoding: a group that lies whole in the input window is
// read where it lies, not copied out first (a code's load across the copy's stores would
// wait for them). `bytes` is where the current group's bytes are.
[[gnu::always_inline]] inline int read_code_in_place(LzwState& st, CodeGroup& group, const uint8_t*& bytes)
{
    if (st.GroupOffset >= st.GroupLimit) {
        uint8_t n = st.CodeWidth;
        if (!archive::keyed() && archive::window_left() >= sizeof group) {
            bytes = archive::window();
            archive::take_window(n);
        } else {
            n = archive::read_bytes(group, n);
            if (n < 2)
                return -1;
            bytes = group;
        }
        st.GroupLimit = static_cast<uint8_t>(8 * n - st.CodeWidth + 1);
        st.GroupOffset = 0;
    }
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "a code's first byte is its lowest");
    uint32_t bits;
    __builtin_memcpy(&bits, bytes + (st.GroupOffset >> 3), 4);
    const uint8_t shift = st.GroupOffset & 7;
    st.GroupOffset = static_cast<uint8_t>(st.GroupOffset + st.CodeWidth);
    return static_cast<int>((bits >> shift) & st.CodeMask);
}

// Gives out n bytes, what fits in one copy and the rest byte by byte; false when a
// failed flush ends the decoding. Method 8 goes on after a lost byte where lost_ok
// says so: the first byte and the one after a clear.
bool emit(const LzwSettings& s, const uint8_t* p, uint16_t n, bool lost_ok)
{
    while (n != 0) {
        const uint16_t k = take_fitting(p, n, s.RunLength);
        if (k != 0) {
            p += k;
            n = static_cast<uint16_t>(n - k);
            continue;
        }
        --n;
        if (!s.RunLength) {
            if (!output::put_byte(*p++))
                return false;
            continue;
        }
        RunResult r = expand_run(*p++);
        if (r == RunResult::Stop || (r == RunResult::Lost && !lost_ok))
            return false;
    }
    return true;
}

// The string of the code read, onto the stack below top: a code this very step defines
// stands for the last string and its first byte. Gives the place of its first byte, or
// nothing when the walk reached its bound.
inline uint8_t* walk_string(const LzwSettings& s, const LzwTables& t, uint16_t code, const LzwState& st,
                            uint16_t old_code, uint8_t first_byte)
{
    uint8_t* sp = t.top;
    if (code == st.NextCode) {
        *--sp = first_byte;
        code = old_code;
    }
    return walk::push_string(sp, code, t.prefix, t.suffix, s.WalkBound);
}

// The entry a step adds, the last string and the first byte of this one, and the
// width that grows with it.
inline void add_entry(const LzwSettings& s, const LzwTables& t, LzwState& st, uint16_t old_code, uint8_t first_byte)
{
    if (st.NextCode >= s.TableSize)
        return;
    uint16_t entry = st.NextCode++;
    if (st.NextCode > st.MaxCode) {
        ++st.CodeWidth;
        st.CodeMask = (1u << st.CodeWidth) - 1;
        st.MaxCode = static_cast<uint16_t>(format::max_code(st.CodeWidth, s.MaxWidth));
        st.GroupOffset = st.GroupLimit = 0;
    }
    t.suffix[entry] = first_byte;
    t.prefix[entry] = old_code;
}

// Hands over the `pending` bytes at from, of which only the last string, n bytes, may
// meet a flush; false when one failed.
template <bool RunLength>
[[gnu::noinline]] bool hand_over(LzwSettings s, const uint8_t* from, uint32_t pending, uint16_t n, bool lost_ok)
{
    if (!RunLength)
        return output::put_bytes(from, pending);
    const uint32_t before = pending - n;
    expand_fitting(from, before);
    return emit(s, from + before, n, lost_ok);
}

// The eight codes of a whole group at the widest, at bit offsets known here.
template <uint8_t Width>
[[gnu::always_inline]] inline void codes_of_group(const uint8_t* bytes, uint16_t (&codes)[8])
{
    constexpr uint32_t Mask = (1u << Width) - 1;
#pragma GCC unroll 8
    for (uint8_t k = 0; k < 8; ++k) {
        uint32_t bits;
        __builtin_memcpy(&bits, bytes + k * Width / 8, 4);
        codes[k] = static_cast<uint16_t>((bits >> (k * Width % 8)) & Mask);
    }
}

// The eight codes of a whole group of `width` bits, 9 to MaxWidth.
template <uint8_t MaxWidth>
[[gnu::always_inline]] inline void codes_at(uint8_t width, const uint8_t* bytes, uint16_t (&codes)[8])
{
    switch (width) {
    case 9:
        return codes_of_group<9>(bytes, codes);
    case 10:
        return codes_of_group<10>(bytes, codes);
    case 11:
        return codes_of_group<11>(bytes, codes);
    case 12:
        return codes_of_group<12>(bytes, codes);
    default:
        return codes_of_group<MaxWidth>(bytes, codes);
    }
}

// Method 9, and method 8 behind its run-length stage, where the platform keeps a
// string history: a code's string is copied from where it went out last, and walked
// only when that has left the history. The bytes go out in batches (history_batch.h).
// A group lying whole in the input window has its eight codes read at offsets fixed at
// compile time, one switch on the width for the group. Once the table is full, until a
// clear, a step defines nothing, every code the width allows is in the table and no
// string changes: that loop leaves out the tests. Method 8 leaves each code's place
// where it is until it is half a window old, in either loop: a copy then loads bytes
// stored long ago, not a moment ago (a load across recent stores waits for them), and
// a step stores no place of its own. The full table's loop keeps neither the last code,
// its first byte nor the last string's place: after the clear that ends the loop they
// make entry 256 alone, never read.
template <bool RunLength>
DecodeResult decode_from_history(const LzwTables& t, const LzwState& state, const CodeGroup& codes, uint8_t first)
{
    constexpr const LzwSettings& s = RunLength ? CrunchedDynamic : Squashed;
    // Method 8 leaves young places alone: its table, half the size, is full
    // for short spells between clears on data that packs badly, and the old places lie
    // near. Method 9's long spells on text would copy from far back, out of the cache,
    // so it keeps each place fresh.
    constexpr bool LeavesPlaces = RunLength;
    // Copies in this frame, whose addresses go nowhere: the compiler may then keep them
    // in registers across the stores of string bytes.
    LzwState st = state;
    CodeGroup group;
    __builtin_memcpy(group, codes, sizeof group);
    const LzwTables tables = t;
    history::Cursor h = history::start_entry();
    *history::place(h) = first;
    history::gave_out_as(h, first, 1, first, first == RunMarker);
    // What waits, apart and not as a Waiting: the compiler would hold that in one
    // register, and take the two apart and put them together again at every string.
    uint32_t pending = 0;
    int32_t left = nothing_waits(RunLength).Left;
    bool lost_ok = true; // method 8: the first byte and the one after a clear
    // The string of n bytes waits; false when a hand-over failed.
    auto waits = [&](uint16_t n, uint8_t markers) __attribute__((always_inline)) {
        if (!overfills(pending, left, n, markers, RunLength))
            return true;
        if (!hand_over<RunLength>(s, history::last_bytes(h, pending), pending, n, lost_ok))
            return false;
        pending = 0;
        left = nothing_waits(RunLength).Left;
        return true;
    };
    // What waits fits: handed over without a flush, as the walk would have stored it.
    auto hand_over_rest = [&]() __attribute__((always_inline)) {
        hand_over_fitting(history::last_bytes(h, pending), pending, RunLength);
    };
    if (!waits(1, first == RunMarker))
        return DecodeResult::WriteRefused;
    uint16_t old_code = first;
    // The last string, which lies right before the history's end: its shape, whose
    // length and first byte are taken out where needed.
    history::PlaceWord last = history::shape(1, first, first == RunMarker);
    // The string of a code at most NextCode, given out; Done to go on. `full`: the
    // table is full, so that the code is below NextCode and defines nothing.
    auto step = [&](uint16_t code, bool full) __attribute__((always_inline)) {
        const bool defines = !full && code == st.NextCode;
        const bool defining = !full && st.NextCode < s.TableSize;
        const uint16_t defined = st.NextCode;
        uint8_t* place = history::place(h);
        // Bytes and strings alike, with no test of which: in data that packs badly the
        // two come mixed in no order a branch could foresee.
        const uint16_t from = defines ? old_code : code;
        const history::PlaceWord p = history::word_of(from);
        history::PlaceWord made = p & history::ShapeMask; // this string's shape
        const bool walks = history::age(h, p) > h.Window;
        if (walks) {
            const uint8_t* walked = walk_string(s, tables, code, st, old_code, history::first_of(last));
            if (!walked) {
                hand_over_rest();
                return DecodeResult::InvalidCodes;
            }
            const uint16_t n = static_cast<uint16_t>(tables.top - walked);
            __builtin_memcpy(place, walked, n);
            made = history::shape(n, *walked, RunLength ? count_markers(place, n) : 0);
        } else {
            const uint16_t n = history::length_of(p);
            history::copy_string(place, history::bytes_at(p), n);
            if (defines) {
                const uint8_t byte = history::first_of(last);
                place[n] = byte;
                made = history::longer(made, RunLength && byte == RunMarker);
            }
        }
        const uint16_t n = history::length_of(made);
        const uint8_t markers = RunLength ? history::markers_of(made) : 0;
        const uint8_t first_byte = history::first_of(made);
        if (!LeavesPlaces || defines || walks || history::age(h, p) > h.Window / 2)
            history::set_word(code, made | h.End);
        // The code this step defines is the last string, which lies right before this
        // one, and this one's first byte; one that this very code is has its place above.
        if (defining && !defines)
            history::set_word(defined, history::longer(last, RunLength && first_byte == RunMarker) | (h.End - history::length_of(last)));
        history::gave_out_bytes(h, n);
        if (!waits(n, markers))
            return DecodeResult::WriteRefused;
        last = made;
        lost_ok = false;
        if (!full)
            add_entry(s, tables, st, old_code, first_byte);
        old_code = code;
        return DecodeResult::Done;
    };
    // A step of the full table.
    auto step_full = [&](uint16_t code) __attribute__((always_inline)) {
        uint8_t* place = history::place(h);
        const history::PlaceWord p = history::word_of(code);
        if (history::age(h, p) > (LeavesPlaces ? h.Window / 2 : h.Window)) [[unlikely]]
            return step(code, true);
        const uint16_t n = history::length_of(p);
        history::copy_string(place, history::bytes_at(p), n);
        if (!LeavesPlaces)
            history::set_word(code, (p & history::ShapeMask) | h.End);
        history::gave_out_bytes(h, n);
        if (!waits(n, history::markers_of(p)))
            return DecodeResult::WriteRefused;
        lost_ok = false;
        return DecodeResult::Done;
    };
    const uint8_t* bytes = group;
    int c;
    for (;;) {
        const bool full = st.NextCode >= s.TableSize;
        if (st.GroupOffset >= st.GroupLimit && !archive::keyed() && archive::window_left() >= sizeof group) {
            uint16_t eight[8];
            const uint8_t width = st.CodeWidth;
            if (full) {
                codes_of_group<s.MaxWidth>(archive::window(), eight);
                archive::take_window(s.MaxWidth);
                for (const uint16_t code : eight) {
                    if (code == ClearCode) {
                        clear(st);
                        lost_ok = true;
                        break;
                    }
                    const DecodeResult r = step_full(code);
                    if (r != DecodeResult::Done)
                        return r;
                }
                continue;
            }
            codes_at<s.MaxWidth>(width, archive::window(), eight);
            archive::take_window(width);
            for (const uint16_t code : eight) {
                if (code == ClearCode) {
                    clear(st);
                    lost_ok = true;
                    break;
                }
                if (code > st.NextCode) {
                    hand_over_rest();
                    return DecodeResult::InvalidCodes;
                }
                const DecodeResult r = st.NextCode >= s.TableSize ? step_full(code) : step(code, false);
                if (r != DecodeResult::Done)
                    return r;
                // A wider code drops what is left of the group.
                if (st.CodeWidth != width)
                    break;
            }
            continue;
        }
        if ((c = read_code_in_place(st, group, bytes)) < 0)
            break;
        if (c == ClearCode) {
            clear(st);
            lost_ok = true;
            continue;
        }
        if (c > st.NextCode) {
            hand_over_rest();
            return DecodeResult::InvalidCodes;
        }
        const DecodeResult r = full ? step_full(static_cast<uint16_t>(c)) : step(static_cast<uint16_t>(c), false);
        if (r != DecodeResult::Done)
            return r;
    }
    hand_over_rest();
    return DecodeResult::Done;
}

DecodeResult decode_lzw(const LzwSettings& s)
{
    if (s.RunLength) {
        int lead = archive::read_byte();
        if (lead == archive::EndOfData)
            return DecodeResult::Done;
        if (lead != s.MaxWidth)
            return DecodeResult::InvalidCodes;
        reset_run_length();
    }
    uint8_t* const top = DecoderWorkArea + stack_bytes(s);
    Lzw.Settings = s;
    Lzw.Tables = {top, reinterpret_cast<uint16_t*>(top) - 256, top + 2 * (s.TableSize - 256)};
    const LzwTables& t = Lzw.Tables;
    // Cleared every entry, so that damaged data decodes the same way every time.
    for (uint16_t i = 0; i < s.TableSize; ++i) {
        t.suffix[i] = static_cast<uint8_t>(i);
        if (i >= 256)
            t.prefix[i] = 0;
    }

    LzwState& st = Lzw.State;
    CodeGroup& group = Lzw.Group;
    clear(st);
    st.NextCode = format::FirstFreeCode;
    int c;
    while ((c = read_code(st, group)) == ClearCode)
        clear(st);
    if (c < 0)
        return DecodeResult::Done;
    if (c > 255)
        return DecodeResult::InvalidCodes;
    if (walk::HistoryKept && history::on())
        return s.RunLength ? decode_from_history<true>(t, st, group, static_cast<uint8_t>(c))
                           : decode_from_history<false>(t, st, group, static_cast<uint8_t>(c));
    uint16_t& old_code = Lzw.OldCode;
    uint8_t& first_byte = Lzw.FirstByte;
    old_code = static_cast<uint16_t>(c);
    first_byte = static_cast<uint8_t>(c);
    *(top - 1) = first_byte;
    if (!emit(s, top - 1, 1, true))
        return DecodeResult::WriteRefused;
    bool after_clear = false;
    for (;;) {
        // The platform's loop takes the codes that need none of the paths below but
        // the common one; the code after a clear may meet a lost byte, so it stays here.
        if constexpr (walk::CodesByHand)
            if (!after_clear)
                walk::take_codes();
        if ((c = read_code(st, group)) < 0)
            break;
        if (c == ClearCode) {
            clear(st);
            after_clear = true;
            continue;
        }
        if (c > st.NextCode)
            return DecodeResult::InvalidCodes;
        const uint8_t* sp = walk_string(s, t, static_cast<uint16_t>(c), st, old_code, first_byte);
        if (!sp)
            return DecodeResult::InvalidCodes;
        first_byte = *sp;
        uint16_t n = static_cast<uint16_t>(top - sp);
        // What fits the OutputBuffer goes in one copy here, method 9's inline; emit
        // takes the rest, which flushes. Where the platform takes the common codes, the
        // few left here all go to emit.
        uint16_t k = 0;
        if constexpr (!walk::CodesByHand) {
            k = n;
            if (s.RunLength) {
                // Most strings of data that packs badly are a single byte: a literal goes
                // in without the call.
                if (n != 1 || !take_literal(sp))
                    k = take_fitting(sp, n, true);
            } else if (!output::put_if_fits(sp, n))
                k = 0;
        }
        if (k != n && !emit(s, sp + k, static_cast<uint16_t>(n - k), after_clear))
            return DecodeResult::WriteRefused;
        after_clear = false;
        add_entry(s, t, st, old_code, first_byte);
        old_code = static_cast<uint16_t>(c);
    }
    return DecodeResult::Done;
}

} // namespace

DecodeResult decode_crunched_dynamic() { return decode_lzw(CrunchedDynamic); }
DecodeResult decode_squashed() { return decode_lzw(Squashed); }

} // namespace decoders
