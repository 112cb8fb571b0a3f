#include "reader/entry_walk.h"

#include "reader/header_check.h"

namespace reader {

namespace {

void copy_name(uint8_t* to, const uint8_t* from)
{
    uint8_t i = 0;
    for (; i < format::NameBytes && from[i] != 0; ++i)
        to[i] = from[i];
    for (; i <= format::NameBytes; ++i)
        to[i] = 0;
}

// Past damage at `from`: the first place a whole entry can be read, else the first
// whole header; the file's size when there is neither.
uint32_t resync(Walk& walk, uint32_t from)
{
    const uint8_t* file = walk.File;
    if (!walk.NoWholeEntryLeft) {
        for (uint32_t at = next_marker(file, from, walk.Size, walk.Progress); at < walk.Size;
             at = next_marker(file, at + 1, walk.Size, walk.Progress))
            if (whole_entry_at(file, walk.Size, at, walk.Progress))
                return at;
        walk.NoWholeEntryLeft = true;
    }
    for (uint32_t at = next_marker(file, from, walk.Size, walk.Progress); at < walk.Size;
         at = next_marker(file, at + 1, walk.Size, walk.Progress)) {
        HeaderAt h;
        if (check_header(file, walk.Size, at, h, true) == HeaderCheck::Plausible)
            return at;
    }
    return walk.Size;
}

// Past damage met right behind an entry's data: a whole entry inside that data whose
// chain of headers runs on past the damage, so that the entry's size, not the bytes
// behind it, is what is damaged; walk.At when there is none. An archive stored inside
// the entry ends inside it, and is passed over.
uint32_t entry_inside_the_data(const Walk& walk)
{
    if (walk.LastData == 0 || walk.LastData >= walk.At)
        return walk.At;
    for (uint32_t at = next_marker(walk.File, walk.LastData, walk.At, walk.Progress); at < walk.At;
         at = next_marker(walk.File, at + 1, walk.At, walk.Progress)) {
        if (!whole_entry_at(walk.File, walk.Size, at, walk.Progress))
            continue;
        for (uint32_t next = at;;) {
            HeaderAt h;
            if (check_header(walk.File, walk.Size, next, h, true) != HeaderCheck::Plausible ||
                h.Header.Method == format::method::EndOfArchive) {
                at = next > at ? next - 1 : at;
                break;
            }
            if (h.Next > walk.At)
                return at;
            next = h.Next;
        }
    }
    return walk.At;
}

// A whole header at walk.At whose data runs past the end of the file.
bool header_whole_data_cut(const Walk& walk)
{
    if (walk.Size - walk.At < 2)
        return false;
    const uint8_t method = walk.File[walk.At + format::field::Method];
    return format::has_fields(method) && walk.Size - walk.At >= format::header_length(method);
}

} // namespace

Walk start_walk(const uint8_t* file, uint32_t size, uint32_t archive_offset, const ReadProgress* progress)
{
    Walk walk{};
    walk.File = file;
    walk.Size = size;
    walk.At = archive_offset;
    walk.Progress = progress;
    return walk;
}

Step next_entry(Walk& walk, WalkedEntry& entry)
{
    entry = {};
    reached(walk.Progress, walk.At);
    HeaderAt h;
    HeaderCheck check = check_header(walk.File, walk.Size, walk.At, h, false);
    uint32_t found = walk.Size;
    // A header whose data runs past the end while a whole entry lies behind it holds a
    // damaged size, not the file's last bytes: it is passed over as damage.
    if (check == HeaderCheck::CutShort && header_whole_data_cut(walk)) {
        found = resync(walk, walk.At + 1);
        if (found < walk.Size && whole_entry_at(walk.File, walk.Size, found, walk.Progress))
            check = HeaderCheck::NotAHeader;
    }
    if (check == HeaderCheck::NotAHeader && walk.At < walk.Size) {
        if (const uint32_t inside = entry_inside_the_data(walk); inside < walk.At) {
            entry.OverrunBytes = walk.At - inside;
            found = inside;
        } else if (found == walk.Size) {
            found = resync(walk, walk.At + 1);
        }
        if (found >= walk.Size) {
            entry.HeaderOffset = walk.At;
            return Step::Damaged;
        }
        entry.SkippedBytes = found > walk.At ? found - walk.At : 0;
        walk.At = found;
        check = check_header(walk.File, walk.Size, walk.At, h, false);
    }
    entry.HeaderOffset = walk.At;
    if (check != HeaderCheck::Plausible) {
        // The header itself may be whole, and only its data cut.
        const uint8_t length = walk.At + 2 <= walk.Size ? format::header_length(walk.File[walk.At + 1]) : 0;
        if (length != 0 && walk.Size - walk.At >= length) {
            format::parse_header(walk.File + walk.At, entry.Header);
            entry.DataOffset = walk.At + length;
            copy_name(entry.Subdirectory, walk.Subdirectory);
        }
        walk.At = walk.Size;
        return Step::Truncated;
    }
    entry.Header = h.Header;
    entry.DataOffset = h.DataOffset;
    copy_name(entry.Subdirectory, walk.Subdirectory);
    walk.At = h.Next;
    walk.LastData = h.Next > h.DataOffset ? h.DataOffset : 0;
    switch (h.Header.Method) {
    case format::method::EndOfArchive:
        return Step::EndOfArchive;
    case format::method::Subdirectory:
        if (walk.Depth == 0)
            copy_name(walk.Subdirectory, h.Header.Name);
        if (walk.Depth < 0xFF)
            ++walk.Depth;
        break;
    case format::method::EndOfSubdirectory:
        if (walk.Depth > 0 && --walk.Depth == 0)
            walk.Subdirectory[0] = 0;
        break;
    default:
        break;
    }
    return Step::Entry;
}

} // namespace reader
