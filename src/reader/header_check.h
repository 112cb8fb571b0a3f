// What makes bytes in a file a header worth believing, shared by the locator and the
// walk: a method the format knows, a name of DOS name bytes, and sizes that keep the
// next header inside the file.
#pragma once
#include <cstdint>

#include "format/entry_header.h"
#include "reader/read_progress.h"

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

// Every call of check_header counts one: the work the locator and the walk do, which
// the tests hold to a bound in the file's size.
uint64_t headers_examined();

// Headers walked from `at` to an end marker, each examined once (and told to `progress`).
// Gives back the number of entries before the end marker, or -1 when the chain breaks.
int32_t chain_entries(const uint8_t* file, uint32_t size, uint32_t at, bool names_checked,
                      const ReadProgress* progress = nullptr);

// Where a scan goes next: the first marker byte in [from, to), or `to` when there is none.
uint32_t next_marker(const uint8_t* file, uint32_t from, uint32_t to, const ReadProgress* progress);

// Where a scan may believe an archive, or the walk its next entry past damage: a whole
// entry can be read at `at`. A header of a file or subdirectory method with a name of
// DOS name bytes and sizes within the file, and behind it a header that plausibly
// follows (whole, or cut by the end of the file) or the end of the file itself. Two
// headers that agree are what random bytes almost never hold; one is not.
bool whole_entry_at(const uint8_t* file, uint32_t size, uint32_t at, const ReadProgress* progress = nullptr);

// An entry (a file or a subdirectory) that reads whole on its own, with no header
// behind it to agree: what
// the first entry of an archive is when damage broke its link to the next. Its name
// holds DOS name bytes, none of them a blank, and ends within its field; its date and
// time are ones DOS could give; its data lies within the file. Zeros, the commonest
// bytes of a program, give no such date.
bool lone_entry_at(const uint8_t* file, uint32_t size, uint32_t at);

} // namespace reader
