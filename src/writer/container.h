// The archive as stored: each entry a header and its data, subdirectories as a
// method-30 header, their entries and a two-byte end, and the end marker last.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "format/entry_header.h"
#include "format/limits.h"

namespace writer {

using Bytes = std::vector<uint8_t>;

namespace method = format::method;
using format::EntryHeader;

struct DosStamp {
    uint16_t date = 0; // bits 15-9 year - 1980, 8-5 month, 4-0 day
    uint16_t time = 0; // bits 15-11 hours, 10-5 minutes, 4-0 seconds / 2
};

// A header of the method for the name (code page 437, at most 12 bytes; NUL-padded).
EntryHeader make_header(uint8_t method, const std::string& name, uint32_t compressed_size = 0, DosStamp stamp = {},
                        uint16_t crc = 0, uint32_t uncompressed_size = 0);
// The name field up to its NUL, or all 13 bytes.
std::string name_of(const EntryHeader& header);
DosStamp stamp_of(const EntryHeader& header);
// The header as stored: 2, 25 or 29 bytes by its method.
Bytes header_bytes(const EntryHeader& header);

// The cipher: each entry's data, from its first byte, exclusive-ored with the key
// over and over. Headers are never enciphered; applying it twice gives the data back.
void apply_key(Bytes& data, const Bytes& key);
// The same for data that begins `offset` bytes into an entry's data.
void apply_key(uint8_t* data, size_t size, const Bytes& key, uint64_t offset);

class ArchiveWriter {
public:
    // The key (the password after the case rule) applies to every entry's data. The
    // archive follows `front` (a stub's image, say) in the bytes finish gives.
    explicit ArchiveWriter(Bytes key = {}, Bytes front = {}) : key_(std::move(key)) { append(std::move(front)); }

    // data is coded by method already; crc and original_size describe the file.
    void add_file(const std::string& name, uint8_t method, Bytes data, uint16_t crc, uint32_t original_size,
                  DosStamp stamp);
    // The same for data that follows in pieces, compressed_size bytes in all.
    void begin_file(const std::string& name, uint8_t method, uint32_t compressed_size, uint16_t crc,
                    uint32_t original_size, DosStamp stamp);
    void add_data(const uint8_t* data, size_t size);
    void begin_subdirectory(const std::string& name, DosStamp stamp);
    void end_subdirectory();
    // The front and the archive with its end marker, in pieces that follow one
    // another: a large entry's data is kept as it came, never copied.
    std::vector<Bytes> finish_pieces();
    // The same bytes in one piece.
    Bytes finish();
    // The pieces so far, to go out before the ones still to come; and their size.
    std::vector<Bytes> take_pieces() { return std::exchange(pieces_, {}); }
    size_t held() const;

private:
    void append(Bytes bytes);
    Bytes key_;
    std::vector<Bytes> pieces_;
    uint64_t data_at_ = 0; // how far into its data the file begun has come
};

} // namespace writer
