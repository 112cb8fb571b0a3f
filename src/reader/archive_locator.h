// Finding the archive in any file that holds one: bare, behind our stub, behind a stub
// with a 7,684-byte image, behind another stub whose MZ header says where its load
// module ends, or found by a scan. Freestanding: the native reader and the page share
// it. The file is given whole, as bytes.
#pragma once
#include <cstdint>

#include "reader/read_progress.h"

namespace reader {

enum class FoundBy : uint8_t {
    Bare,          // the file starts with an entry header
    OurStub,       // MZ: header paragraphs x 16 + our stub's image length
    Image7684,     // MZ: header paragraphs x 16 + 7,684
    LoadModuleEnd, // MZ: where the load module that the header declares ends
    Scan,          // the first place a whole entry can be read, found by a forward scan
    Forced,        // the caller named the offset
};

// Why the place that won is the archive, where another place the layout names holds
// entries too.
enum class Preference : uint8_t {
    Alone,   // no other place holds an entry
    Covers,  // its chain of headers runs through Other's start: that chain is its tail
    Earlier, // Other holds a chain of its own; this one begins first (and where its
             // chain breaks, Other is read as its tail past the damage)
};

struct Location {
    uint32_t Offset; // of the archive's first header
    FoundBy How;
    // A chain of headers reaches an end marker from Offset. False for a place where a
    // whole entry begins but the chain breaks later, or a header is cut: a damaged or
    // cut archive, still read as far as it goes.
    bool Whole = true;
    Preference Why = Preference::Alone;
    FoundBy Other = FoundBy::Forced; // the place it won over, unless Why is Alone
    uint32_t OtherOffset = 0;
};

// The places the file's layout names are Bare, OurStub, Image7684 and LoadModuleEnd;
// at each, a chain of headers holds (reaches an end marker; behind a program, after
// one entry at least), or an entry begins and the chain breaks later, or a header is
// only cut, or nothing is there. A place is agreed when the load module ends where a
// stub's archive begins: that stub itself reads its archive there. The rule is about
// what the places hold, not their order:
// 1. The earliest place where the chain holds or an entry begins (a file entry whose
//    data fits; with a name of DOS name bytes, unless agreed, a subdirectory or an
//    entry whose size runs past the end of the file). A place whose chain passes
//    through another's start holds that chain and more; a chain that holds further
//    on, where an earlier one breaks, is most likely its tail past the damage, which
//    the walk reaches as it passes over the damage. Places of one offset go in the
//    order above.
// 2. A forward scan for the first place a whole entry can be read (whole_entry_at:
//    a header of DOS name bytes and sizes within the file, and a header behind it).
//    The chain may break later: the damage is then the walk's to report. A later
//    chain that holds is that archive's tail, not the archive: an entry before it
//    that reads whole on its own (lone_entry_at: a DOS name, a date DOS could give,
//    its data within the file) is the archive's first, cut off from the rest by
//    damage. An agreed place before it is the archive still, and the bytes between
//    are damage.
// 3. A bare end marker alone (two bytes any file may begin with).
// 4. A place the layout names where a header begins at all, cut or alone.
// At the layout's places a name of any bytes will do where the chain holds (the
// extractor judges names); the scan believes only names of DOS name bytes. Behind
// junk, a first header whose own name, date or marker the damage hit looks like junk:
// the scan then starts at the next whole entry. False when nothing is found.
// Work: each place's chain is walked once and the scan examines at most two headers
// at a byte, so a locate examines at most 4 headers per byte of the file, whatever
// the bytes; no budget cuts a large file short. Where the reads have come to is told to
// `progress` as they go.
bool locate_archive(const uint8_t* file, uint32_t size, uint32_t our_image_length, Location& found,
                    const ReadProgress* progress = nullptr);

// From `at`: plausible headers (a method the format knows, a name of DOS name bytes,
// sizes that keep the next header inside the file) one after another up to an end
// marker.
bool chain_holds(const uint8_t* file, uint32_t size, uint32_t at, const ReadProgress* progress = nullptr);

// "a bare archive", "behind a selfx stub", ... for messages and the page.
const char* found_by_text(FoundBy how);

// Why the place won, as a clause for messages and the page ("its chain of entries runs
// through offset 7200 (behind a selfx stub): the chain there is its tail"), NUL-ended
// in `text` (cut to fit `room`); empty when Why is Alone. Gives back its length.
uint32_t preference_text(const Location& found, char* text, uint32_t room);

} // namespace reader
