// The byte sink: decoded bytes collect in the OutputBuffer, a DOS block of its own,
// and go out, folded into RunningCrc, whenever it is full and once per entry at the end.
//
// Decoders store through the functions below and never touch the fields, so that when
// the buffer is flushed is decided here. put_byte and put_bytes flush a full buffer just
// before the next byte is stored; put_byte_flushing_full flushes the moment it fills; the
// ..._fitting and ..._if_fits forms store only what goes in without a flush.
#pragma once
#include <cstdint>

#include "platform/platform.h"
#include "run/run_context.h"

namespace output {

struct OutputState {
    uint16_t OutputSegment;  // the OutputBuffer's block
    uint16_t OutputCapacity; // its size in bytes
    uint16_t OutputCount;    // bytes held
    uint16_t OutputHandle;   // 0: none (and when testing), 1: standard output, else the file
    uint16_t RunningCrc;     // CRC-16 of the bytes flushed for this entry
};

extern OutputState Output;

void reset();
// Writes the buffer (not when testing) and folds it into RunningCrc; false when DOS
// refused the write, which drops the buffered bytes.
bool flush_output();
[[noreturn]] void write_error_exit(char code);

// The OutputBuffer is the far block at segment, capacity bytes long: DOS's block on
// DOS, the host's or the page's own memory elsewhere.
inline void use_buffer(uint16_t segment, uint16_t capacity)
{
    Output.OutputSegment = segment;
    Output.OutputCapacity = capacity;
}

// The next entry's bytes go to handle, under a CRC of their own.
inline void start_entry(uint16_t handle)
{
    Output.OutputHandle = handle;
    Output.RunningCrc = 0;
}

// Bytes that go in before the buffer must be flushed.
[[gnu::always_inline]] inline uint16_t room() { return static_cast<uint16_t>(Output.OutputCapacity - Output.OutputCount); }

// Stores b, flushing a full buffer first; false (b dropped) when that flush failed.
inline bool put_byte(uint8_t b)
{
    if (Output.OutputCount == Output.OutputCapacity && !flush_output())
        return false;
    far::store(Output.OutputSegment, Output.OutputCount++, b);
    return true;
}

// Stores b and flushes the moment the buffer is full, not before the next store; false
// when that flush was refused.
[[gnu::always_inline]] inline bool put_byte_flushing_full(uint8_t b)
{
    far::store(Output.OutputSegment, Output.OutputCount, b);
    return ++Output.OutputCount != Output.OutputCapacity || flush_output();
}

// The n bytes at p, flushed as put_byte would flush them one by one; false when a flush
// failed, which ends the storing there.
bool put_bytes(const uint8_t* p, uint32_t n);

// The n bytes at p, which held::take gave, written out from there in one write once
// the buffer is flushed, and folded into RunningCrc, as flush_output writes and folds
// the buffer; false when a write was refused.
inline bool put_in_place(const uint8_t* p, uint32_t n)
{
    if (!flush_output())
        return false;
    // The CRC first, so that the bytes the write copies are in the cache.
    const uint16_t crc = held::crc16_of(p, n, Output.RunningCrc);
    if (!(Run.RunFlags & flag::Test)) {
        const held::Written written = held::write(Output.OutputHandle, p, n);
        if (!written.ok)
            return false;
        if (written.count < n && !(Run.RunFlags & flag::Pipe))
            write_error_exit('F');
    }
    Output.RunningCrc = crc;
    return true;
}

// Stores b when the buffer has room for it; false, and nothing stored, when it is full.
[[gnu::always_inline]] inline bool put_byte_if_room(uint8_t b)
{
    if (Output.OutputCount == Output.OutputCapacity)
        return false;
    far::store(Output.OutputSegment, Output.OutputCount++, b);
    return true;
}

// Stores all n bytes at p when they fit; false, and nothing stored, when they do not.
[[gnu::always_inline]] inline bool put_if_fits(const uint8_t* p, uint16_t n)
{
    if (n > room())
        return false;
    far::copy_in(Output.OutputSegment, Output.OutputCount, p, n);
    Output.OutputCount = static_cast<uint16_t>(Output.OutputCount + n);
    return true;
}

// Stores n copies of b when they fit; false, and nothing stored, when they do not.
inline bool fill_if_fits(uint8_t b, uint16_t n)
{
    if (n > room())
        return false;
    far::fill(Output.OutputSegment, Output.OutputCount, b, n);
    Output.OutputCount = static_cast<uint16_t>(Output.OutputCount + n);
    return true;
}

// Stores as many of the n bytes at p as fit; gives how many.
inline uint16_t put_fitting(const uint8_t* p, uint32_t n)
{
    const uint16_t k = n < room() ? static_cast<uint16_t>(n) : room();
    far::copy_in(Output.OutputSegment, Output.OutputCount, p, k);
    Output.OutputCount = static_cast<uint16_t>(Output.OutputCount + k);
    return k;
}

// Stores the n bytes at p up to the first that equals stop, as many of them as fit;
// gives how many.
inline uint16_t put_fitting_until(const uint8_t* p, uint16_t n, uint8_t stop)
{
    if (n > room())
        n = room();
    const uint16_t k = far::copy_in_until(Output.OutputSegment, Output.OutputCount, p, n, stop);
    Output.OutputCount = static_cast<uint16_t>(Output.OutputCount + k);
    return k;
}

} // namespace output

using output::Output;
