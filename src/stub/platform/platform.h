// What a platform gives the stub's core, beside the DOS services of dos_services.h:
// the core includes this header and no platform header of its own. Each build puts its
// platform's folder on the include path, and the headers named below come from there:
// platform/dos for SELFX.EXE, platform/flat for the host and the page, whose far memory
// is an ordinary address (with platform/host or platform/wasm for their services).
// The declarations at the end say what each platform must define; one that defines a
// function otherwise leaves the core's calls to the declaration, and the link fails.
#pragma once
#include <cstdint>

#include "far_memory.h"  // far::
#include "held_input.h"  // held::
#include "string_walk.h" // walk::
#include "platform/string_history.h"

// Far memory: the block that holds the OutputBuffer, outside the program's segment,
// reached as segment:offset. Offsets stay within the block (at most 64 KB).
namespace far {
void store(uint16_t segment, uint16_t offset, uint8_t byte);               // one byte
uint8_t load(uint16_t segment, uint16_t offset);                           // one byte
void fill(uint16_t segment, uint16_t offset, uint8_t byte, uint16_t n);    // n copies of byte
void copy_in(uint16_t segment, uint16_t offset, const uint8_t* source, uint16_t n); // n bytes from near memory
// Up to n bytes from near memory, stopping before the first byte equal to `stop`;
// gives the count copied.
uint16_t copy_in_until(uint16_t segment, uint16_t offset, const uint8_t* source, uint16_t n, uint8_t stop);
// The CRC-16 (crc16/crc16.h) of the first count bytes of the block, from crc on.
uint16_t crc16_of_block(uint16_t segment, uint16_t count, uint16_t crc);
// Where the platform keeps the string history (walk::HistoryKept), which alone calls it:
// the n raw bytes at source through the run-length stage (decoders/run_length.h) from
// offset on, where all they yield fits, storing nothing at or past block_end; last and
// before are the stage's two bytes, and come back updated. Gives the count stored.
uint16_t expand_runs_in(uint16_t segment, uint16_t offset, uint16_t block_end, const uint8_t* source, uint32_t n,
                        uint8_t& last, uint8_t& before);
} // namespace far

// The LZW decoders' walk of a string's links, onto a stack that grows down. Both walks
// give the place of the string's first byte, or nothing when the string needs more than
// `bytes` bytes (1 or more).
namespace walk {
// The string of code: suffix[code], and while code is 256 or above, the string of
// prefix[code] before it.
uint8_t* push_string(uint8_t* sp, uint16_t code, const uint16_t* prefix, const uint8_t* suffix, uint16_t bytes);
// The string of entry in the 12-bit methods' table: six bytes an entry, the
// predecessor at offset 2 (0xFFFF: none) and the character at offset 4.
uint8_t* push_chain(uint8_t* sp, uint16_t entry, const void* table, uint16_t bytes);
// And HistoryKept, a constexpr bool: whether the platform keeps the string history
// (platform/string_history.h), so that the LZW methods copy a string from where it went
// out last rather than walk it. Where it is false, the history's code is never built.
// And PairedLookup, a constexpr bool: whether method 4's lookup table gives two bytes
// for two short codes at once.
// And LiteralsByHand, a constexpr bool: whether the platform defines take_literals.
// take_fitting's copy behind the run-length stage (decoders/run_length.h), written by
// the platform: it stores, and gives, what take_fitting(p, n, true) would, and leaves
// the stage as expand_run then finds it.
uint16_t take_literals(const uint8_t* p, uint16_t n);
// And CodesByHand, a constexpr bool: whether the platform defines take_codes.
// Methods 8 and 9's loop by hand (decoders/lzw_loop.h holds its state): takes codes
// while each needs only the common path, as the compiled loop would take them, and
// leaves the first that needs more unread.
void take_codes();
// Methods 5 and 6's loop by hand once their table is full (decoders/crunched_loop.h
// holds its state): the same, for their codes.
void take_crunched_codes();
} // namespace walk

// The archive's bytes where the platform holds the file (the host, decoding one entry
// for a hosted program): the stored methods write them out as the platform hands them
// over, in pieces larger than the ReadBuffer and with no copy into the OutputBuffer.
namespace held {
// The next bytes of the file at handle, at most n (1 or more) and as many as the
// platform gives at once, its position moved past them and n set to how many; they stay
// as they are until the next take. Nothing where the file is not held, or at its end,
// and the bytes are then read as usual.
const uint8_t* take(uint16_t handle, uint32_t& n);
// Writes n bytes that take gave to handle, as dos::write_file would, in one write
// however many they are: whether DOS took the write, and how many bytes went out.
struct Written {
    bool ok;
    uint32_t count;
};
Written write(uint16_t handle, const uint8_t* p, uint32_t n);
// The CRC-16 (crc16/crc16.h) of n bytes that take gave, from crc on.
uint16_t crc16_of(const uint8_t* p, uint32_t n, uint16_t crc);
// And Possible, a constexpr bool: whether the platform may hold a file at all; where
// it is false, the path is never built and these need no definition.
} // namespace held
