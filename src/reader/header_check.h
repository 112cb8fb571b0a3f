// What makes bytes in a file a header worth believing, shared by the locator and the
// walk: a method the format knows, a name of DOS name bytes, and sizes that keep the
// next header inside the file.
#pragma once
#include <cstdint>

#include "format/entry_header.h"

namespace reader {

struct HeaderAt {
    format::EntryHeader Header;
    uint32_t DataOffset; // first byte behind the header
    uint32_t Next;       // where the next header must begin
};

enum class HeaderCheck : uint8_t {
    Plausible,
    NotAHeader, // no marker there, a method the format lacks, or a name of control bytes
    CutShort,   // a header, but the file ends inside it or inside its data
};

// With names_checked, a name of control bytes makes bytes no header: what a scan asks
// of the bytes it believes. Where the layout puts a header, any name is taken.
HeaderCheck check_header(const uint8_t* file, uint32_t size, uint32_t at, HeaderAt& found, bool names_checked);

// Headers walked from `at` to an end marker, at most `budget` of them (the budget is
// counted down, so that a scan over a hostile file stays linear in practice). Gives
// back the number of entries before the end marker, or -1 when the chain breaks.
int32_t chain_entries(const uint8_t* file, uint32_t size, uint32_t at, uint32_t& budget, bool names_checked);

} // namespace reader
