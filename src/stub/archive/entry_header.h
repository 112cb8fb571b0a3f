// Reading the archive's entry headers: the scan for the next marker, the header behind
// it, and the seek past an entry's data.
#pragma once
#include <cstdint>

#include "format/entry_header.h"

namespace header {

struct HeaderState {
    format::EntryHeader Entry;
    uint8_t HeaderHolding[format::FixedFieldBytes]; // the fields behind the name, as stored
    uint32_t EntryDataStart;                        // file offset of the entry's first data byte
};

extern HeaderState Headers;

void reset();
// Finds and reads the next header; false after "=== Invalid archive format!".
bool read_entry_header();
void skip_to_next_entry();

} // namespace header
