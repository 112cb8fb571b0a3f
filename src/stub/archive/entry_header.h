// Reading the archive's entry headers: the scan for the next marker, the header behind
// it, and the seek past an entry's data.
#pragma once
#include <cstdint>

#include "format/entry_header.h"

namespace header {

struct HeaderState {
    format::EntryHeader Entry;
    format::EntryHeader SavedHeader; // as read: skip_to_next_entry takes the size from here
    // The fields behind the name, held until the last is read: until then the record's
    // compressed size still counts the scan.
    uint8_t HeaderHolding[format::FixedFieldBytes];
    uint32_t EntryDataStart;         // file offset of the entry's first data byte
};

extern HeaderState Headers;

// The compressed size, counted down as the entry's data is taken into windows; while
// a header is read, the scan's limit.
inline int32_t& EntryRemaining() { return reinterpret_cast<int32_t&>(Headers.Entry.CompressedSize); }

void reset();
// Finds and reads the next header; false after "=== Invalid archive format!".
bool read_entry_header();
void skip_to_next_entry();

} // namespace header
