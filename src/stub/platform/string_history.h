// The LZW decoders' string history, where the platform keeps one (walk::HistoryKept:
// the host and the page). Walking a code's prefix links costs one dependent load per
// byte, which is where decoding time goes. The host and the page have memory to spare,
// so every string the decoder gives out also goes into a history of the last megabyte,
// and each code remembers where its string went out last; a code is then one block copy
// from there. A string that has left the history is walked as on DOS, where the tables
// fill the work area and the history is never built. In the page the history is
// zero-filled memory: it costs the module no bytes, only linear memory once it starts.
// All four LZW methods keep it; for the two with the run-length stage a string also
// counts its run markers, so that the decoder can bound what its bytes expand to.
#pragma once
#include <cstdint>

namespace history {

// The longest string a code can stand for, with room for a copy's 16-byte overrun.
inline constexpr uint32_t StringRoom = 8192 + 64;
inline constexpr uint32_t WindowMax = 1u << 20;
// A Start no string can have: behind any window, however the offsets move.
inline constexpr uint32_t Gone = 0x80000000u;

// How far back a string may lie and still be copied; 0 turns the history off. The
// simulated machine sets it per run, so the tests can decode the way DOS does.
inline uint32_t WindowBytes = WindowMax;

// Where a code's string went out last. The first byte is kept apart from the bytes,
// so that the decoder goes on without waiting for the copy.
struct StringPlace {
    uint32_t Start;  // offset in Bytes
    uint16_t Length; // bytes
    uint8_t First;   // the string's first byte
    uint8_t Markers; // its run markers (methods 6 and 8), MarkersMany: that many or more
};

inline constexpr uint8_t MarkersMany = 255;

// The markers of a string and one byte more, the byte a marker or not.
inline uint8_t markers_with(uint8_t markers, bool marker)
{
    const uint16_t m = static_cast<uint16_t>(markers + marker);
    return m > MarkersMany ? MarkersMany : static_cast<uint8_t>(m);
}

// Aligned so that the bytes can lie in huge pages (src/host/string_history_pages.cpp),
// where the object format can hold that (the Windows build asks for 8 KB, its most).
// Four windows long, so that the window moves to the front once per three megabytes.
#ifndef SELFX_HISTORY_ALIGNMENT
#define SELFX_HISTORY_ALIGNMENT (2 * WindowMax)
#endif
struct alignas(SELFX_HISTORY_ALIGNMENT) StringHistory {
    uint8_t Bytes[4 * WindowMax + StringRoom];
    StringPlace Code[8192]; // by code
};

inline StringHistory History;

// The decoder's own hold on the history, kept in its frame so that it stays in
// registers while string bytes are stored.
struct Cursor {
    uint32_t End;     // where the next string goes in Bytes
    StringPlace Last; // the string given out last
    uint32_t Window;  // WindowBytes for this entry
};

inline bool on() { return WindowBytes != 0; }

// A code below 256 is its own byte; it gets a place like any string as it goes out, so
// that the decoder treats every code alike, and until then it is walked, one byte.
inline Cursor start_entry()
{
    for (uint16_t code = 0; code < 8192; ++code)
        History.Code[code] = {Gone, 1, static_cast<uint8_t>(code), 0};
    return Cursor{0, {}, WindowBytes};
}

// Where the next string goes. Near the end of Bytes, the last WindowMax bytes move to
// the front, and every code's place with them, so that a string always fits behind.
inline uint8_t* place(Cursor& h)
{
    if (h.End > 4 * WindowMax) [[unlikely]] {
        const uint32_t moved = h.End - WindowMax;
        __builtin_memmove(History.Bytes, History.Bytes + moved, WindowMax);
        for (StringPlace& p : History.Code)
            p.Start = p.Start >= moved && p.Start != Gone ? p.Start - moved : Gone;
        h.Last.Start -= moved;
        h.End = WindowMax;
    }
    return History.Bytes + h.End;
}

// The last n bytes given out, n at most WindowMax.
inline const uint8_t* last_bytes(const Cursor& h, uint32_t n) { return History.Bytes + h.End - n; }

// Copies the n bytes at from to `to`, 16 at a time: what they write past the string is
// overwritten by the strings that follow. A source that ends at or before `to` is copied
// right even where the 16 reach into `to`, each loaded before it is stored.
inline void copy_string(uint8_t* to, const uint8_t* from, uint16_t n)
{
    // The first 16 apart: most strings end within them, and go with no loop at all.
    uint8_t chunk[16];
    __builtin_memcpy(chunk, from, 16);
    __builtin_memcpy(to, chunk, 16);
    for (uint16_t i = 16; i < n; i = static_cast<uint16_t>(i + 16)) {
        __builtin_memcpy(chunk, from + i, 16);
        __builtin_memcpy(to + i, chunk, 16);
    }
}

// Copies the string of code to `to` (place()) and gives its length; 0 when it lies
// further back than the window. Every code the decoder asks for has had its place set
// since the entry began, and its string ends at or before `to`.
inline uint16_t recall(const Cursor& h, uint16_t code, uint8_t* to)
{
    const StringPlace p = History.Code[code];
    if (h.End - p.Start > h.Window)
        return 0;
    copy_string(to, History.Bytes + p.Start, p.Length);
    return p.Length;
}

// The n bytes at place() are given out now; first is their first byte.
inline void gave_out_string(Cursor& h, uint16_t n, uint8_t first, uint8_t markers = 0)
{
    h.Last = {h.End, n, first, markers};
    h.End += n;
}

// The same, where no one asks for them as the last string: End alone moves.
inline void gave_out_bytes(Cursor& h, uint16_t n) { h.End += n; }

// The same, as code's string, for a decoder that keeps what it needs of the last
// string itself: Last is left as it was.
inline void gave_out_as(Cursor& h, uint16_t code, uint16_t n, uint8_t first, uint8_t markers)
{
    History.Code[code] = {h.End, n, first, markers};
    h.End += n;
}

// A new code: the string `last` and one byte more, the first byte of the string that
// followed it there; `marker` whether that byte is a run marker.
inline void define(uint16_t code, const StringPlace& last, bool marker)
{
    History.Code[code] = {last.Start, static_cast<uint16_t>(last.Length + 1), last.First,
                          markers_with(last.Markers, marker)};
}

// A code whose string no longer lies where its place says; walked when next asked for.
inline void forget(uint16_t code) { History.Code[code].Start = Gone; }

// The place of code's string.
inline StringPlace place_of(uint16_t code) { return History.Code[code]; }
// How far back a place lies, and its bytes, which lie within the window when that is
// at most Cursor::Window.
inline uint32_t age(const Cursor& h, const StringPlace& p) { return h.End - p.Start; }
inline const uint8_t* bytes_of(const StringPlace& p) { return History.Bytes + p.Start; }
inline void set_place(uint16_t code, const StringPlace& p) { History.Code[code] = p; }

// A place as one word, laid out as StringPlace is (Start in the low half): a decoder
// that keeps the last string's place in a register makes the next code's from it with
// an add, and stores it in one go. Its shape is the word without the Start.
using PlaceWord = uint64_t;
static_assert(sizeof(StringPlace) == 8 && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "a place is one word");
inline constexpr PlaceWord ShapeMask = ~PlaceWord{0xFFFFFFFFu};

inline PlaceWord word_of(uint16_t code)
{
    PlaceWord w;
    __builtin_memcpy(&w, &History.Code[code], sizeof w);
    return w;
}
inline void set_word(uint16_t code, PlaceWord w) { __builtin_memcpy(&History.Code[code], &w, sizeof w); }
inline uint32_t start_of(PlaceWord w) { return static_cast<uint32_t>(w); }
inline uint16_t length_of(PlaceWord w) { return static_cast<uint16_t>(w >> 32); }
inline uint8_t first_of(PlaceWord w) { return static_cast<uint8_t>(w >> 48); }
inline uint8_t markers_of(PlaceWord w) { return static_cast<uint8_t>(w >> 56); }
inline PlaceWord shape(uint16_t n, uint8_t first, uint8_t markers)
{
    return PlaceWord{n} << 32 | PlaceWord{first} << 48 | PlaceWord{markers} << 56;
}
// The shape of the string one byte longer, `marker` whether that byte is a run marker
// (counted as markers_with counts it).
inline PlaceWord longer(PlaceWord shape, bool marker)
{
    const bool counted = marker && markers_of(shape) != MarkersMany;
    return shape + (PlaceWord{1} << 32) + (PlaceWord{counted} << 56);
}
inline uint32_t age(const Cursor& h, PlaceWord w) { return h.End - start_of(w); }
inline const uint8_t* bytes_at(PlaceWord w) { return History.Bytes + start_of(w); }

// Methods 5 and 6 once their table is full: the slots' strings no longer change, so each
// is laid out here once, when it is first asked for, and copied from here with no place
// to keep up. A string that finds no room is walked every time.
inline constexpr uint32_t DictionaryBytes = 1u << 20;
inline constexpr uint16_t DictionarySlots = 4096;

struct StringDictionary {
    uint8_t Bytes[DictionaryBytes + StringRoom];
    StringPlace Slot[DictionarySlots]; // Length 0: not laid out
    uint32_t End;
};

inline StringDictionary Dictionary;

inline void start_dictionary()
{
    for (StringPlace& p : Dictionary.Slot)
        p.Length = 0;
    Dictionary.End = 0;
}

// The place of slot's string in the dictionary; Length 0 when it is not laid out.
inline const StringPlace& in_dictionary(uint16_t slot) { return Dictionary.Slot[slot]; }
inline const uint8_t* dictionary_bytes(const StringPlace& p) { return Dictionary.Bytes + p.Start; }

// Lays out the n bytes at from (1 or more) as slot's string, where there is room.
inline void lay_out(uint16_t slot, const uint8_t* from, uint16_t n, uint8_t markers)
{
    if (n > DictionaryBytes - Dictionary.End)
        return;
    __builtin_memcpy(Dictionary.Bytes + Dictionary.End, from, n);
    Dictionary.Slot[slot] = {Dictionary.End, n, from[0], markers};
    Dictionary.End += n;
}

} // namespace history
