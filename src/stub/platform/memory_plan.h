// Where everything lives in the stub's one 64 KB segment. Offsets count from the
// program segment prefix, which the tiny model puts at offset 0 (CS = DS = SS = PSP).
// The three builds (DOS, host, wasm) share these numbers: the DOS linker script places
// the image by them, size_memory asks for the same block sizes on DOS and on the
// simulated machine, and the page's module holds buffers of the same sizes.
#pragma once
#include <cstdint>

#include "format/limits.h"
#include "format/stub_image.h"

namespace plan {

// Length of the stub's load image on disk, packed. The archive of a self-extracting
// file begins at header paragraphs x 16 + StubImageLength; the build pads the packed
// image to exactly this length and fails when it outgrows it.
inline constexpr uint16_t StubImageLength = format::StubImageLength;
// Room for the image unpacked in memory: code, data and variables. The DOS link
// fails when the program outgrows it.
inline constexpr uint32_t ImageBytes = 14336;

inline constexpr uint32_t PrefixBytes = 256;                      // the program segment prefix
inline constexpr uint32_t ImageOffset = PrefixBytes;               // code, data, variables
inline constexpr uint32_t WorkAreaBytes = format::WorkAreaBytes;    // DecoderWorkArea
inline constexpr uint32_t WorkAreaOffset = ImageOffset + ImageBytes;
inline constexpr uint32_t ReadBufferMax = 16384;
inline constexpr uint32_t SegmentBytes = 65536;
// The ReadBuffer lies last so that its size gives way when memory is short; the
// stack fills the room between the work area and the largest ReadBuffer.
inline constexpr uint32_t ReadBufferOffset = SegmentBytes - ReadBufferMax;
inline constexpr uint32_t StackTop = ReadBufferOffset;
inline constexpr uint32_t StackBytes = StackTop - (WorkAreaOffset + WorkAreaBytes);

static_assert(StackBytes >= 1024, "the image leaves too little room for the stack");
// At start-up the packed image is copied into the work area, behind the room where it
// unpacks, before the work area serves the decoders.
static_assert(StubImageLength <= ImageBytes && StubImageLength <= WorkAreaBytes, "the packed image must fit the work area");

// Paragraphs the program's block needs for a ReadBuffer of n bytes.
constexpr uint16_t program_paragraphs(uint32_t read_buffer_bytes)
{
    return static_cast<uint16_t>((ReadBufferOffset + read_buffer_bytes + 15) / 16);
}

} // namespace plan
