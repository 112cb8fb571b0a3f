// The archive input stream: the stub's own file read through the ReadBuffer, an
// EntryWindow that never reaches past the current entry, and the password key.
#pragma once
#include <cstdint>

#include "platform/platform.h"
#include "run/run_context.h"

namespace archive {

inline constexpr int EndOfData = -1;

struct StreamState {
    uint16_t ArchiveHandle;     // 0 while no archive is open
    uint8_t* BufferNext;        // next byte take_from_buffer hands out
    uint16_t BufferLeft;        // bytes from BufferNext to the end of the last read
    uint32_t FilePosition;      // file offset just after the last byte read
    const uint8_t* EntryWindow; // next byte read_byte delivers
    int16_t WindowLeft;         // bytes of the window not yet delivered
    int32_t EntryRemaining;     // bytes of the entry (or of a header scan) not yet in a window
    uint8_t KeyIndex;           // index in Password of the key byte used last
};

extern StreamState Stream;
// The form of read_byte for the entry: with the key step only when a password was given.
extern int (*read_byte_form)();

void reset();
bool refill_window();
int read_byte_plain();
int read_byte_keyed();

// Whether the entries' data is deciphered: a password was given.
[[gnu::always_inline]] inline bool keyed() { return Run.PasswordLength != 0; }

// The entry's data comes next, compressed_size bytes of it: they are counted down from
// here, and the key, if any, starts again at the first of them.
inline void start_entry(uint32_t compressed_size)
{
    Stream.EntryRemaining = static_cast<int32_t>(compressed_size);
    Stream.KeyIndex = Run.PasswordLength;
    read_byte_form = keyed() ? read_byte_keyed : read_byte_plain;
}

// The next byte of the entry, or EndOfData (the byte then reads as 0).
inline int read_byte() { return read_byte_form(); }

// The window itself, for a decoder that takes bytes straight from it where no key
// applies: window_left() bytes at window(), of which take_window passes over n as
// delivered. fill_window takes the next window when this one is used up; false at the
// end of the entry's data.
[[gnu::always_inline]] inline const uint8_t* window() { return Stream.EntryWindow; }
[[gnu::always_inline]] inline uint16_t window_left() { return static_cast<uint16_t>(Stream.WindowLeft); }
[[gnu::always_inline]] inline void take_window(uint16_t n)
{
    Stream.EntryWindow += n;
    Stream.WindowLeft = static_cast<int16_t>(Stream.WindowLeft - n);
}
// Gives back the last n bytes taken from this window, to be read again.
[[gnu::always_inline]] inline void give_back(uint16_t n)
{
    Stream.EntryWindow -= n;
    Stream.WindowLeft = static_cast<int16_t>(Stream.WindowLeft + n);
}
[[gnu::always_inline]] inline bool fill_window() { return Stream.WindowLeft > 0 || refill_window(); }

// The entry's next bytes in place, as many as the platform gives at once, where it
// holds the file (held::take) and none are buffered; counted as read. None otherwise,
// or at the end of the data.
struct HeldBytes {
    const uint8_t* bytes;
    uint32_t count;
};
inline HeldBytes take_held()
{
    if (Stream.BufferLeft != 0 || Stream.WindowLeft > 0 || Stream.EntryRemaining <= 0)
        return {nullptr, 0};
    uint32_t n = static_cast<uint32_t>(Stream.EntryRemaining);
    const uint8_t* p = held::take(Stream.ArchiveHandle, n);
    if (!p)
        return {nullptr, 0};
    Stream.EntryRemaining -= static_cast<int32_t>(n);
    Stream.FilePosition += n;
    return {p, n};
}

// read_bytes when the window cannot simply be copied: byte by byte, with the key.
uint8_t read_bytes_through_key(uint8_t* destination, uint8_t n);
// Up to n (1 to 13) bytes into destination; gives back how many were stored. Without a
// key and with 16 bytes in the window, 16 are copied straight out of it in one go, and
// the bytes past n are read again by the next call.
inline uint8_t read_bytes(uint8_t (&destination)[16], uint8_t n)
{
    if (keyed() || window_left() < 16)
        return read_bytes_through_key(destination, n);
    // Four words, not sixteen bytes: -Oz would copy byte by byte.
    for (uint8_t i = 0; i < 16; i += 4)
        __builtin_memcpy(destination + i, window() + i, 4);
    take_window(n);
    return n;
}
void return_window();

} // namespace archive

// ReadBuffer lies where the memory plan puts it: placed by the DOS linker script,
// an array on the host.
extern "C" uint8_t ReadBuffer[];

void open_archive();
void seek_archive_start();
void close_archive();
