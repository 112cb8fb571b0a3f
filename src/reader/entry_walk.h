// Walking the entries of an archive that archive_locator found: header by header, with
// the subdirectory each entry belongs to, and damage reported where it is met.
// Freestanding: the native reader and the page share it.
#pragma once
#include <cstdint>

#include "format/entry_header.h"
#include "reader/read_progress.h"

namespace reader {

enum class Step : uint8_t {
    Entry,         // a file entry, a subdirectory or the end of one: see WalkedEntry
    EndOfArchive,  // the end marker: the walk is over
    Truncated,     // the file ends inside a header or an entry's data, or where a header
                   // must begin; when the header itself is whole, the entry holds it
    Damaged,       // no header where one must be, and none found further on
};

struct WalkedEntry {
    format::EntryHeader Header;
    uint32_t HeaderOffset;                  // of its marker
    uint32_t DataOffset;                    // of its first data byte
    uint8_t Subdirectory[format::NameBytes + 1]; // the subdirectory it lies in, NUL-ended; empty at the top
                                                 // (for a method 31, the one it ends)
    uint32_t SkippedBytes;                  // bytes passed over before this header (damage)
    uint32_t OverrunBytes;                  // bytes of the entry before whose data, by its
                                            // size, run past this header (damage to that size)
};

// Damage the walk met on its way to this entry.
constexpr bool damage_before(const WalkedEntry& entry) { return entry.SkippedBytes != 0 || entry.OverrunBytes != 0; }

struct Walk {
    const uint8_t* File;
    uint32_t Size;
    uint32_t At;     // where the next header is looked for
    uint8_t Subdirectory[format::NameBytes + 1];
    uint8_t Depth;   // subdirectories entered and not yet left
    bool NoWholeEntryLeft; // a scan past damage reached the end and found no whole entry
    uint32_t LastData;     // where the data of the entry just walked begins; 0 for none
    const ReadProgress* Progress; // told where the reads have come to; none for plain memory
};

// One level of subdirectories is kept, as the stub keeps it: the entries of a
// subdirectory inside another lie in the outer one's Subdirectory, and Depth counts
// how deep. A header the walk cannot find where it must be is looked for: first inside
// the data of the entry just walked, for a whole entry whose chain runs on past the
// damage (that entry's size was damaged, and ran over it: OverrunBytes); then further
// on, at the next place where a whole entry can be read (whole_entry_at), then, once
// no such place is left in the file, at the next whole header (the bytes passed over
// are SkippedBytes). Each search covers bytes no search covered before, and the search
// for whole entries, once it has reached the end, is not made again: a walk examines
// a few headers per byte of the file however much of it is damage.

Walk start_walk(const uint8_t* file, uint32_t size, uint32_t archive_offset, const ReadProgress* progress = nullptr);
Step next_entry(Walk& walk, WalkedEntry& entry);

} // namespace reader
