// An archive read back as selfx list reads it, by src/reader: found in the file (bare,
// or behind any stub) and walked header by header to its end marker. What the writer's
// tests check the files they make by.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "format/entry_header.h"
#include "format/exe_layout.h"
#include "format/stub_image.h"
#include "reader/archive_locator.h"
#include "reader/entry_walk.h"
#include "support/test_support.h"

namespace testing_support {

struct ReadEntry {
    format::EntryHeader header;
    size_t offset = 0; // of its header in the file
    Bytes data;        // as stored: coded, and enciphered if it was
};

struct ReadArchive {
    bool found = false;
    reader::Location location{};
    std::vector<ReadEntry> entries; // up to the end marker, or to where the walk stopped
    reader::Step end = reader::Step::Damaged;
    bool skipped = false; // bytes passed over between entries
    // Found and read to its end marker, every entry where the one before it ends.
    bool whole() const { return found && end == reader::Step::EndOfArchive && !skipped; }
};

inline ReadArchive read_archive(const Bytes& file)
{
    ReadArchive read;
    const auto size = static_cast<uint32_t>(file.size());
    read.found = reader::locate_archive(file.data(), size, format::StubImageLength, read.location);
    if (!read.found)
        return read;
    reader::Walk walk = reader::start_walk(file.data(), size, read.location.Offset);
    reader::WalkedEntry e;
    while ((read.end = reader::next_entry(walk, e)) == reader::Step::Entry) {
        const bool has_data = e.Header.Method != format::method::Subdirectory &&
                              e.Header.Method != format::method::EndOfSubdirectory;
        const size_t data_end = e.DataOffset + (has_data ? e.Header.CompressedSize : 0);
        read.entries.push_back({e.Header, e.HeaderOffset, Bytes(file.begin() + e.DataOffset, file.begin() + data_end)});
        read.skipped = read.skipped || e.SkippedBytes != 0;
    }
    return read;
}

// The bytes behind our stub, where the stub itself reads its archive.
inline Bytes behind_our_stub(const Bytes& exe)
{
    return Bytes(exe.begin() + static_cast<std::ptrdiff_t>(format::archive_start(exe.data(), format::StubImageLength)),
                 exe.end());
}

} // namespace testing_support
