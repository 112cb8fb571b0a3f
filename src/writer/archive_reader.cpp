/*
 * Parses a file held in memory into a Listing: it finds where the archive starts, then steps from
 * header to header, copying out the data between them as stored, without decoding it or checking
 * its CRC. The first thing that breaks the format ends the reading, with the reason in error and
 * the entries before it kept.
 */
#include "writer/archive_reader.h"

#include "format/exe_layout.h"
#include "format/stub_image.h"

namespace writer {

namespace {

std::string at_offset(size_t offset) { return " at offset " + std::to_string(offset); }

} // namespace

// archive_start gets a pointer and no size, so exe must already be known to hold the MZ header
// fields; read_listing checks that before it calls.
size_t archive_start_of(const Bytes& exe) { return format::archive_start(exe.data(), format::StubImageLength); }

Listing read_listing(const Bytes& file)
{
    Listing listing;
    if (file.size() >= format::mz::FieldsEnd && file[0] == 'M' && file[1] == 'Z') {
        listing.self_extracting = true;
        listing.archive_start = archive_start_of(file);
        if (listing.archive_start >= file.size() || file[listing.archive_start] != format::Marker) {
            listing.error = "a DOS program with no archive where a self-extracting file has one";
            return listing;
        }
    } else if (file.empty() || file[0] != format::Marker) {
        listing.error = "neither a self-extracting file nor an archive";
        return listing;
    }
    for (size_t at = listing.archive_start;;) {
        // Two checks guard the header: this one makes the method byte readable, and the one
        // against length follows once the method has told how long the header is.
        if (at + format::EndHeaderBytes > file.size()) {
            listing.error = "the archive ends with no end marker" + at_offset(at);
            return listing;
        }
        const uint8_t m = file[at + format::field::Method];
        const size_t length = format::header_length(m);
        if (file[at] != format::Marker || length == 0) {
            listing.error = "no entry header" + at_offset(at);
            return listing;
        }
        if (m == method::EndOfArchive)
            return listing;
        if (at + length > file.size()) {
            listing.error = "the archive ends inside a header" + at_offset(at);
            return listing;
        }
        ListedEntry e;
        e.offset = at;
        e.header = {};
        format::parse_header(file.data() + at, e.header);
        at += length;
        // A subdirectory's contents follow its header; it has no data of its own.
        if (m != method::Subdirectory && m != method::EndOfSubdirectory) {
            // The header check above keeps at within the file, so the subtraction cannot wrap.
            // With 100 bytes and at 90, a size of 10 passes and 11 is an error.
            if (e.header.CompressedSize > file.size() - at) {
                listing.error = "the data of " + name_of(e.header) + " runs past the end of the file";
                return listing;
            }
            e.data.assign(file.begin() + at, file.begin() + at + e.header.CompressedSize);
            at += e.header.CompressedSize;
        }
        listing.entries.push_back(std::move(e));
    }
}

} // namespace writer
