#include "writer/archive_reader.h"

#include "platform/memory_plan.h"

namespace writer {

namespace {

uint32_t le(const Bytes& b, size_t at, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | b[at + i];
    return v;
}

bool is_entry_method(uint8_t m)
{
    return m <= 9 || m == method::Subdirectory || m == method::EndOfSubdirectory;
}

std::string at_offset(size_t offset) { return " at offset " + std::to_string(offset); }

} // namespace

// Behind our stub's image on disk. A stub of another length, as in files made before
// the image was packed, has the archive where the load module its MZ header declares
// ends; the header is taken at its word only where an archive begins there.
size_t archive_start_of(const Bytes& exe)
{
    const size_t ours = static_cast<size_t>(le(exe, 8, 2)) * 16 + plan::StubImageLength;
    const size_t last_page = le(exe, 2, 2), pages = le(exe, 4, 2);
    const size_t module_end = pages * 512 - (last_page != 0 ? 512 - last_page : 0);
    if (pages != 0 && module_end != ours && module_end < exe.size() && exe[module_end] == HeaderMarker)
        return module_end;
    return ours;
}

Listing read_listing(const Bytes& file)
{
    Listing listing;
    if (file.size() >= 32 && file[0] == 'M' && file[1] == 'Z') {
        listing.self_extracting = true;
        listing.archive_start = archive_start_of(file);
        if (listing.archive_start >= file.size() || file[listing.archive_start] != HeaderMarker) {
            listing.error = "a DOS program with no archive where a self-extracting file has one";
            return listing;
        }
    } else if (file.empty() || file[0] != HeaderMarker) {
        listing.error = "neither a self-extracting file nor an archive";
        return listing;
    }
    for (size_t at = listing.archive_start;;) {
        if (at + 2 > file.size()) {
            listing.error = "the archive ends with no end marker" + at_offset(at);
            return listing;
        }
        const uint8_t m = file[at + 1];
        if (file[at] != HeaderMarker || !is_entry_method(m)) {
            listing.error = "no entry header" + at_offset(at);
            return listing;
        }
        if (m == method::EndOfArchive)
            return listing;
        ListedEntry e;
        e.offset = at;
        e.header.method = m;
        const size_t length = header_length(m);
        if (at + length > file.size()) {
            listing.error = "the archive ends inside a header" + at_offset(at);
            return listing;
        }
        if (length > 2) {
            const size_t f = at + 2;
            const std::string field(file.begin() + f, file.begin() + f + NameFieldBytes);
            e.header.name = field.substr(0, field.find('\0'));
            e.header.compressed_size = le(file, f + 13, 4);
            e.header.stamp = {static_cast<uint16_t>(le(file, f + 17, 2)), static_cast<uint16_t>(le(file, f + 19, 2))};
            e.header.crc = static_cast<uint16_t>(le(file, f + 21, 2));
            e.header.original_size = m == method::StoredShort ? e.header.compressed_size : le(file, f + 23, 4);
        }
        at += length;
        // A subdirectory's contents follow its header; it has no data of its own.
        if (m != method::Subdirectory && m != method::EndOfSubdirectory) {
            if (e.header.compressed_size > file.size() - at) {
                listing.error = "the data of " + e.header.name + " runs past the end of the file";
                return listing;
            }
            e.data.assign(file.begin() + at, file.begin() + at + e.header.compressed_size);
            at += e.header.compressed_size;
        }
        listing.entries.push_back(std::move(e));
    }
}

} // namespace writer
