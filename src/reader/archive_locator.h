// Finding the archive in any file that holds one: bare, behind our stub, behind a stub
// of the original 7,684-byte layout, behind another stub whose MZ header says where its
// load module ends, or found by a scan. Freestanding: the native reader and the page
// share it. The file is given whole, as bytes.
#pragma once
#include <cstdint>

namespace reader {

enum class FoundBy : uint8_t {
    Bare,          // the file starts with an entry header
    OurStub,       // MZ: header paragraphs x 16 + our stub's image length
    OriginalStub,  // MZ: header paragraphs x 16 + 7,684
    LoadModuleEnd, // MZ: where the load module that the header declares ends
    Scan,          // the first header chain that holds up, found by a forward scan
    Forced,        // the caller named the offset
};

struct Location {
    uint32_t Offset; // of the archive's first header
    FoundBy How;
    // A chain of headers reaches an end marker from Offset. False only for a place the
    // file's layout names where a header begins but the chain breaks: a cut or damaged
    // archive, still read as far as it goes.
    bool Whole = true;
};

// Tries, in this order: the places the file's layout names (Bare, OurStub,
// OriginalStub, LoadModuleEnd) where a whole chain of headers holds up (behind a
// program, a chain of one entry at least); those places where a whole entry begins and
// the chain breaks later (Whole false); a forward scan for the first chain that holds
// up (Scan); a place the layout names where a header begins at all, cut or alone. At
// the layout's places a name of any bytes will do (the extractor judges names); the
// scan believes only names of DOS name bytes. False when nothing is found.
bool locate_archive(const uint8_t* file, uint32_t size, uint32_t our_image_length, Location& found);

// From `at`: plausible headers (a method the format knows, a name of DOS name bytes,
// sizes that keep the next header inside the file) one after another up to an end
// marker.
bool chain_holds(const uint8_t* file, uint32_t size, uint32_t at);

// "bare archive", "behind this stub", ... for messages and the page.
const char* found_by_text(FoundBy how);

} // namespace reader
