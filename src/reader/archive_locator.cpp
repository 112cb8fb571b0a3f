#include "reader/archive_locator.h"

#include "format/exe_layout.h"
#include "reader/header_check.h"

namespace reader {

namespace {

// Header steps a whole locate may take: far more than any real file needs, and a
// bound on a hostile file whose every byte starts a long chain that breaks at its end.
constexpr uint32_t ScanBudget = 1u << 24;

bool holds_at(const uint8_t* file, uint32_t size, uint32_t at, uint32_t& budget, bool names_checked)
{
    return chain_entries(file, size, at, budget, names_checked) >= 0;
}

// The places a file names by its layout, in the order they are believed.
struct Place {
    uint32_t Offset;
    FoundBy How;
    bool Known; // the file's layout gives this place at all
};

uint8_t layout_places(const uint8_t* file, uint32_t size, uint32_t our_image_length, Place* places)
{
    uint8_t n = 0;
    places[n++] = {0, FoundBy::Bare, size > 0 && file[0] == format::Marker};
    if (size >= format::mz::FieldsEnd && format::is_exe_signature(file[0], file[1])) {
        places[n++] = {format::archive_start(file, our_image_length), FoundBy::OurStub, true};
        places[n++] = {format::archive_start(file, format::OriginalStubImageLength), FoundBy::OriginalStub, true};
        places[n++] = {format::load_module_end(file), FoundBy::LoadModuleEnd, format::load_module_end(file) != 0};
    }
    return n;
}

} // namespace

bool chain_holds(const uint8_t* file, uint32_t size, uint32_t at)
{
    uint32_t budget = ScanBudget;
    return holds_at(file, size, at, budget, true);
}

bool locate_archive(const uint8_t* file, uint32_t size, uint32_t our_image_length, Location& found)
{
    Place places[4];
    const uint8_t count = layout_places(file, size, our_image_length, places);
    uint32_t budget = ScanBudget;
    // A whole chain where the layout puts the archive. Behind a program, a chain of
    // no entry (a lone end marker, two bytes any program may hold) does not count.
    for (uint8_t i = 0; i < count; ++i) {
        if (!places[i].Known)
            continue;
        const int32_t entries = chain_entries(file, size, places[i].Offset, budget, false);
        if (entries > 0 || (entries == 0 && places[i].How == FoundBy::Bare)) {
            found = {places[i].Offset, places[i].How, true};
            return true;
        }
    }
    // A whole entry where the layout puts the archive, with damage further on: the
    // archive is there, and a later chain that a scan would find is only its tail.
    for (uint8_t i = 0; i < count; ++i) {
        HeaderAt h;
        if (places[i].Known && check_header(file, size, places[i].Offset, h, false) == HeaderCheck::Plausible &&
            format::has_fields(h.Header.Method)) {
            found = {places[i].Offset, places[i].How, false};
            return true;
        }
    }
    for (uint32_t at = 0; at < size && budget > 0; ++at) {
        if (file[at] != format::Marker)
            continue;
        if (chain_entries(file, size, at, budget, true) > 0) {
            found = {at, FoundBy::Scan, true};
            return true;
        }
    }
    // Failing all, a header that begins where the layout puts one, cut or alone.
    for (uint8_t i = 0; i < count; ++i) {
        HeaderAt h;
        if (places[i].Known && check_header(file, size, places[i].Offset, h, false) != HeaderCheck::NotAHeader) {
            found = {places[i].Offset, places[i].How, chain_holds(file, size, places[i].Offset)};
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
    case FoundBy::OriginalStub: return "behind a stub of the original 7,684-byte layout";
    case FoundBy::LoadModuleEnd: return "at the end of the load module its MZ header declares";
    case FoundBy::Scan: return "found by a scan";
    case FoundBy::Forced: return "at the offset given";
    }
    return "";
}

} // namespace reader
