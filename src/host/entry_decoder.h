// One entry decoded by the stub's own decoders on a simulated machine of its own,
// without a whole run: what hosted programs (the reader commands, the tests) use to read
// an entry that they have found themselves. Part of the host library (host.h).
#pragma once
#include <cstdint>
#include <string>

#include "decoders/decoders.h"
#include "format/entry_header.h"

namespace host {

struct EntrySource {
    int fd;                      // the archive's file, open for reading
    uint32_t data_offset;        // of the entry's first data byte
    format::EntryHeader header;  // as stored; its method must be a file method, 1 to 9
    std::string password;        // code page 437 as typed; the stub's case rule applies
    // The archive's file mapped whole, where the caller has it so: the entry is then
    // read from there, and a stored entry written out straight from it.
    const uint8_t* bytes = nullptr;
    uint64_t size = 0;
};

struct EntryOutcome {
    decoders::DecodeResult result = decoders::DecodeResult::Done;
    // An exit path of the core was taken instead (a read that DOS refused, a short write
    // of the output): result does not apply, and messages says what the stub would say.
    bool run_ended = false;
    uint16_t crc = 0;            // CRC-16 of the bytes that went out (or were checked)
    std::string messages;        // what the core printed on the way
    int write_errno = 0;         // when a write of the output failed: why (ENOSPC: the disk is full)
};

// Decodes the entry into output_fd (written from its current offset), or only checks it
// when output_fd is -1. Whatever the result, what was decoded goes out.
EntryOutcome decode_entry(const EntrySource& source, int output_fd);

} // namespace host
