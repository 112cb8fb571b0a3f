// The packer for the stub's load image, run when SELFX.EXE is built. The image on disk
// is its head as it is (entry code, descriptor, the 8086 unpacker) and the rest packed;
// the unpacker in start.S gives the rest back in place before the program runs.
//
// The packed bytes are one LZ77 stream of literals and copies, their flags and lengths
// read one bit at a time from bytes that come in the stream where the unpacker first
// needs a bit of them, the highest bit first:
//   0, byte                        a literal
//   1, 0, gamma(length)            right after a literal: a copy from the last offset
//   1, [1,] gamma(high + 2), low, gamma(length)
//                                  a copy from a new offset (high x 64 + low + 1 back,
//                                  low in 6 bits); the bit in brackets only right after
//                                  a literal
// gamma(n), n >= 2: the bits of n below its leading 1, each followed by 1 when another
// follows and 0 after the last. Every copy is 2 bytes or more; the stream ends where
// the output reaches its known length.
//
// Before packing, each calll (66 E8, a 32-bit displacement) has the low word of its
// displacement made into its own address plus that word, so that the calls of one
// function read alike wherever they stand; scanned from the start, a call's 6 bytes
// skipped whole, with no call begun in the last 5 bytes. Unpacking undoes it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace packer {

using Bytes = std::vector<uint8_t>;

// The shortest stream that the parse finds for `data`, the part of the image that
// starts at offset `base` of the stub's segment.
Bytes pack(const Bytes& data, uint16_t base);

// The bytes that `packed` gives: `length` of them, or fewer where the stream is cut short
// or names a copy before its start. What the unpacker of start.S does, for the host.
Bytes unpack(const Bytes& packed, size_t length, uint16_t base);

} // namespace packer
