/*
 * Decides whether the bytes at an offset can be believed as a header, and where the next header
 * must then begin. check_header does the judging and fills HeaderAt; chain_entries follows its
 * Next from header to header, while whole_entry_at and lone_entry_at put stricter questions to a
 * single offset, such as one next_marker stopped at. Bounds are tested against the bytes left
 * (size - at), so an offset near 4 GiB cannot wrap past a check.
 */
#include "reader/header_check.h"

#include "format/date_time.h"

namespace reader {

namespace {

// A DOS name holds no control bytes; whether it is safe to create is for the
// extractor to say, so \ / : and the like pass here.
bool name_bytes_hold(const uint8_t* name)
{
    for (uint8_t i = 0; i < format::NameBytes && name[i] != 0; ++i)
        if (name[i] < 0x20 || name[i] == 0x7F)
            return false;
    return true;
}

uint64_t Examined = 0;

} // namespace

uint64_t headers_examined() { return Examined; }

HeaderCheck check_header(const uint8_t* file, uint32_t size, uint32_t at, HeaderAt& found, bool names_checked)
{
    ++Examined;
    // Must come first: the subtractions below rely on at being less than size.
    if (at >= size || file[at] != format::Marker)
        return HeaderCheck::NotAHeader;
    if (size - at < format::EndHeaderBytes)
        return HeaderCheck::CutShort;
    const uint8_t method = file[at + format::field::Method];
    const uint8_t length = format::header_length(method);
    if (length == 0)
        return HeaderCheck::NotAHeader;
    if (size - at < length) {
        // A name of control bytes already tells that this is no header.
        if (names_checked && format::has_fields(method) && size - at >= format::field::CompressedSize &&
            !name_bytes_hold(file + at + format::field::Name))
            return HeaderCheck::NotAHeader;
        return HeaderCheck::CutShort;
    }
    found.Header = {};
    format::parse_header(file + at, found.Header);
    found.DataOffset = at + length;
    // Stands for an end form and for a subdirectory, where the next header follows at once.
    found.Next = found.DataOffset;
    if (!format::has_fields(method))
        return HeaderCheck::Plausible;
    if (names_checked && !name_bytes_hold(found.Header.Name))
        return HeaderCheck::NotAHeader;
    // A subdirectory's entries follow its header; its sizes are not used.
    if (method == format::method::Subdirectory)
        return HeaderCheck::Plausible;
    // With 900 bytes left behind the header, a size of 900 passes and puts Next exactly at size;
    // 901 is CutShort.
    if (found.Header.CompressedSize > size - found.DataOffset)
        return HeaderCheck::CutShort;
    found.Next = found.DataOffset + found.Header.CompressedSize;
    return HeaderCheck::Plausible;
}

int32_t chain_entries(const uint8_t* file, uint32_t size, uint32_t at, bool names_checked, const ReadProgress* progress)
{
    int32_t entries = 0;
    for (;;) {
        reached(progress, at);
        HeaderAt h;
        if (check_header(file, size, at, h, names_checked) != HeaderCheck::Plausible)
            return -1;
        if (h.Header.Method == format::method::EndOfArchive)
            return entries;
        ++entries;
        // Next lies at least one header length further on, so the loop must end, at the latest
        // when at reaches size.
        at = h.Next;
    }
}

uint32_t next_marker(const uint8_t* file, uint32_t from, uint32_t to, const ReadProgress* progress)
{
    while (from < to) {
        // Stops fall on multiples of ScanStep: from 70,000 the first is 131,072. A remainder of
        // ScanStep or less is scanned in one go, so stop never passes to.
        const uint32_t stop = to - from > ScanStep ? (from / ScanStep + 1) * ScanStep : to;
        for (; from < stop; ++from)
            if (file[from] == format::Marker)
                return from;
        reached(progress, from);
    }
    return to;
}

bool whole_entry_at(const uint8_t* file, uint32_t size, uint32_t at, const ReadProgress* progress)
{
    HeaderAt h;
    if (check_header(file, size, at, h, true) != HeaderCheck::Plausible || !format::has_fields(h.Header.Method))
        return false;
    HeaderAt next;
    // The end of the file is asked for first, because check_header would answer NotAHeader there.
    const bool follows = h.Next == size || check_header(file, size, h.Next, next, true) != HeaderCheck::NotAHeader;
    looked(progress, h.Next);
    return follows;
}

bool lone_entry_at(const uint8_t* file, uint32_t size, uint32_t at)
{
    HeaderAt h;
    if (check_header(file, size, at, h, true) != HeaderCheck::Plausible || !format::has_fields(h.Header.Method))
        return false;
    uint8_t length = 0;
    for (; length < format::NameBytes && h.Header.Name[length] != 0; ++length)
        if (h.Header.Name[length] == ' ')
            return false;
    // A name that fills all its bytes has no NUL within the field and is turned down, as is an
    // empty one.
    return length > 0 && length < format::NameBytes && format::is_valid(format::decode_date_time(h.Header.Date, h.Header.Time));
}

} // namespace reader
