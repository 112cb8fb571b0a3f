// Reads back the entries of an archive, bare or behind the stub, for listings and
// tests. Strict: every entry must start where the one before it ends.
#pragma once
#include <string>
#include <vector>

#include "writer/container.h"

namespace writer {

struct ListedEntry {
    EntryHeader header; // for method 1, the uncompressed size is the compressed size
    size_t offset = 0;  // of the header, in the file read
    Bytes data;         // the entry's data as stored (enciphered, if it was)
};

struct Listing {
    bool self_extracting = false;
    size_t archive_start = 0;
    std::vector<ListedEntry> entries; // up to, not including, the end marker
    std::string error;                // empty when the archive was read to its end marker
};

// Where the archive of a self-extracting file begins: header paragraphs x 16 + the
// stub's image length.
size_t archive_start_of(const Bytes& exe);

Listing read_listing(const Bytes& file);

} // namespace writer
