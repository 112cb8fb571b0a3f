#include "reader/archive_locator.h"

#include "format/exe_layout.h"
#include "reader/header_check.h"

namespace reader {

namespace {

// A place the file's layout names, and what it holds.
struct Place {
    uint32_t Offset;
    FoundBy How;
    int32_t Entries; // before the end marker of its chain; -1 when the chain breaks
    bool Begins;     // a whole entry begins here, or the chain holds behind a program
    bool Agreed;     // the load module ends where a stub's archive begins: the stub reads here
    uint8_t Covers;  // the other places its chain passes through, a bit each
};

constexpr uint8_t MaxPlaces = 3;

uint8_t layout_places(const uint8_t* file, uint32_t size, uint32_t our_image_length, Place* places)
{
    uint8_t n = 0;
    if (size > 0 && file[0] == format::Marker) {
        places[n++] = {0, FoundBy::Bare, 0, false, false, 0};
    } else if (size >= format::mz::FieldsEnd && format::is_exe_signature(file[0], file[1])) {
        places[n++] = {format::archive_start(file, our_image_length), FoundBy::OurStub, 0, false, false, 0};
        places[n++] = {format::archive_start(file, format::ImageLength7684), FoundBy::Image7684, 0, false, false, 0};
        if (format::load_module_end(file) != 0)
            places[n++] = {format::load_module_end(file), FoundBy::LoadModuleEnd, 0, false, false, 0};
    }
    return n;
}

// An entry begins where the layout puts one: a file entry whose data fits in the file
// (a name of any bytes); or, with a name of DOS name bytes unless two layout facts
// agree on the place, a subdirectory or an entry whose size runs past the end of the
// file (damaged, or the file cut short).
bool entry_begins(const uint8_t* file, uint32_t size, uint32_t at, bool agreed)
{
    HeaderAt h;
    const HeaderCheck any = check_header(file, size, at, h, false);
    if (any == HeaderCheck::NotAHeader || size - at < format::EndHeaderBytes)
        return false;
    const uint8_t method = file[at + format::field::Method];
    if (any == HeaderCheck::Plausible && format::is_file_method(method))
        return true;
    return format::has_fields(method) && size - at >= format::header_length(method) &&
           check_header(file, size, at, h, !agreed) != HeaderCheck::NotAHeader;
}

// Walks the place's chain once, noting the other places that lie on it.
void read_place(const uint8_t* file, uint32_t size, Place* places, uint8_t count, uint8_t i, const ReadProgress* progress)
{
    Place& p = places[i];
    p.Entries = 0;
    for (uint8_t j = 0; j < count; ++j)
        p.Agreed = p.Agreed || (j != i && places[j].Offset == p.Offset);
    // A place at the offset of one read before holds the same chain.
    for (uint8_t j = 0; j < i; ++j) {
        if (places[j].Offset == p.Offset) {
            p.Entries = places[j].Entries;
            p.Covers = places[j].Covers;
            p.Begins = places[j].Begins;
            return;
        }
    }
    for (uint32_t at = p.Offset;;) {
        reached(progress, at);
        HeaderAt h;
        if (check_header(file, size, at, h, false) != HeaderCheck::Plausible) {
            p.Entries = -1;
            break;
        }
        for (uint8_t j = 0; j < count; ++j)
            if (places[j].Offset == at && at != p.Offset)
                p.Covers |= static_cast<uint8_t>(1u << j);
        if (h.Header.Method == format::method::EndOfArchive)
            break;
        ++p.Entries;
        at = h.Next;
    }
    // Behind a program, a chain of no entry (a lone end marker) does not count.
    p.Begins = p.Entries > 0 || entry_begins(file, size, p.Offset, p.Agreed);
}

void prefer(Location& found, const Place* places, uint8_t count, uint8_t won)
{
    const Place& w = places[won];
    found = {w.Offset, w.How, w.Entries >= 0};
    for (uint8_t j = 0; j < count; ++j) {
        const Place& other = places[j];
        if (other.Offset == w.Offset || !other.Begins)
            continue;
        const bool covers = (w.Covers >> j) & 1u;
        if (found.Why == Preference::Alone || (covers && found.Why != Preference::Covers)) {
            found.Why = covers ? Preference::Covers : Preference::Earlier;
            found.Other = other.How;
            found.OtherOffset = other.Offset;
        }
    }
}

} // namespace

bool chain_holds(const uint8_t* file, uint32_t size, uint32_t at, const ReadProgress* progress)
{
    return chain_entries(file, size, at, true, progress) >= 0;
}

bool locate_archive(const uint8_t* file, uint32_t size, uint32_t our_image_length, Location& found,
                    const ReadProgress* progress)
{
    Place places[MaxPlaces];
    const uint8_t count = layout_places(file, size, our_image_length, places);
    uint8_t won = MaxPlaces;
    for (uint8_t i = 0; i < count; ++i) {
        read_place(file, size, places, count, i, progress);
        if (places[i].Begins && (won == MaxPlaces || places[i].Offset < places[won].Offset))
            won = i;
    }
    if (won < MaxPlaces) {
        prefer(found, places, count, won);
        return true;
    }
    for (uint32_t at = next_marker(file, 0, size, progress); at < size; at = next_marker(file, at + 1, size, progress)) {
        if (!whole_entry_at(file, size, at, progress))
            continue;
        // An entry that reads whole on its own before it is most likely the archive's
        // first, whose link to the next damage broke: the archive begins there, and the
        // walk reports the damage on its way to the entries found here.
        for (uint32_t before = next_marker(file, 0, at, progress); before < at;
             before = next_marker(file, before + 1, at, progress)) {
            if (lone_entry_at(file, size, before)) {
                at = before;
                break;
            }
        }
        found = {at, FoundBy::Scan, chain_entries(file, size, at, false, progress) >= 0};
        // Where the stub itself reads, the archive begins; what lies between is damage.
        for (uint8_t i = 0; i < count; ++i) {
            if (places[i].Agreed && places[i].Offset < at) {
                found = {places[i].Offset, places[i].How, false, Preference::Earlier, FoundBy::Scan, at};
                break;
            }
        }
        return true;
    }
    if (count > 0 && places[0].How == FoundBy::Bare && places[0].Entries == 0) {
        found = {0, FoundBy::Bare, true};
        return true;
    }
    // Failing all, a header that begins where the layout puts one, cut or alone.
    for (uint8_t i = 0; i < count; ++i) {
        HeaderAt h;
        if (check_header(file, size, places[i].Offset, h, false) != HeaderCheck::NotAHeader) {
            found = {places[i].Offset, places[i].How, false};
            return true;
        }
    }
    return false;
}

const char* found_by_text(FoundBy how)
{
    switch (how) {
    case FoundBy::Bare: return "a bare archive";
    case FoundBy::OurStub: return "behind a selfx stub";
    case FoundBy::Image7684: return "behind a stub with a 7,684-byte image";
    case FoundBy::LoadModuleEnd: return "at the end of the load module its MZ header declares";
    case FoundBy::Scan: return "found by a scan";
    case FoundBy::Forced: return "at the offset given";
    }
    return "";
}

namespace {

struct Text {
    char* At;
    uint32_t Room; // bytes left, the NUL's among them
    uint32_t Length;

    void add(const char* s)
    {
        for (; *s != 0 && Room > 1; ++s, --Room, ++Length)
            *At++ = *s;
        *At = 0;
    }
    void add(uint32_t n)
    {
        char digits[10];
        uint8_t count = 0;
        do
            digits[count++] = static_cast<char>('0' + n % 10);
        while ((n /= 10) != 0);
        char s[11];
        for (uint8_t i = 0; i < count; ++i)
            s[i] = digits[count - 1 - i];
        s[count] = 0;
        add(s);
    }
};

} // namespace

uint32_t preference_text(const Location& found, char* text, uint32_t room)
{
    if (room == 0)
        return 0;
    Text t{text, room, 0};
    *text = 0;
    switch (found.Why) {
    case Preference::Alone:
        break;
    case Preference::Covers:
        t.add("its chain of entries runs through offset ");
        t.add(found.OtherOffset);
        t.add(" (");
        t.add(found_by_text(found.Other));
        t.add("): the chain there is its tail");
        break;
    case Preference::Earlier:
        t.add(found.Whole ? "another chain of entries begins at offset " : "its chain breaks; the one at offset ");
        t.add(found.OtherOffset);
        t.add(" (");
        t.add(found_by_text(found.Other));
        t.add(found.Whole ? "), read with -O " : ") is read as its tail past the damage");
        if (found.Whole)
            t.add(found.OtherOffset);
        break;
    }
    return t.Length;
}

} // namespace reader
