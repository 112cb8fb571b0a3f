// The archive input stream: the stub's own file read through the ReadBuffer, an
// EntryWindow that never reaches past the current entry, and the password key.
#pragma once
#include <cstdint>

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
    uint8_t KeyLength;          // 0: bytes are delivered as stored
    uint8_t KeyIndex;           // index in Password of the key byte used last
};

extern StreamState Stream;
// The form of read_byte chosen at start-up: with the key step only when a password was given.
extern int (*read_byte_form)();

void reset();
void use_key_step(bool on);
bool refill_window();
int read_byte_plain();
int read_byte_keyed();
// The next byte of the entry, or EndOfData (the byte then reads as 0).
inline int read_byte() { return read_byte_form(); }
// read_bytes when the window cannot simply be copied: byte by byte, with the key.
uint8_t read_bytes_through_key(uint8_t* destination, uint8_t n);
// Up to n (1 to 13) bytes into destination; gives back how many were stored. Without a
// key and with 16 bytes in the window, 16 are copied straight out of it in one go, and
// the bytes past n are read again by the next call.
inline uint8_t read_bytes(uint8_t (&destination)[16], uint8_t n)
{
    if (Run.PasswordLength != 0 || Stream.WindowLeft < 16)
        return read_bytes_through_key(destination, n);
    // Four words, not sixteen bytes: -Oz would copy byte by byte.
    for (uint8_t i = 0; i < 16; i += 4)
        __builtin_memcpy(destination + i, Stream.EntryWindow + i, 4);
    Stream.EntryWindow += n;
    Stream.WindowLeft = static_cast<int16_t>(Stream.WindowLeft - n);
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
