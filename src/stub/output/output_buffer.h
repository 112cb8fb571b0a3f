// The byte sink: decoded bytes collect in the OutputBuffer, a DOS block of its own,
// and go out, folded into RunningCrc, whenever it is full and once per entry at the end.
#pragma once
#include <cstdint>

#include "platform/platform.h"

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

// Stores b, flushing a full buffer first; false (b dropped) when that flush failed.
inline bool put_byte(uint8_t b)
{
    if (Output.OutputCount == Output.OutputCapacity && !flush_output())
        return false;
    far::store(Output.OutputSegment, Output.OutputCount++, b);
    return true;
}

} // namespace output

using output::Output;
