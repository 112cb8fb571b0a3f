// What became of decoding one entry, and the words that name it for people: selfx
// test and extract begin their messages with them, and the page takes the numbers and
// the words from its module. Each front end adds what it says of the cause.
#pragma once
#include <cstdint>

namespace format {

enum class Verdict : uint8_t {
    Good,             // decoded, and the CRC matches
    CrcMismatch,      // decoded, but the CRC of the bytes differs from the header's
    NotSupported,     // method 7, which no decoder takes
    InvalidTreeCount, // method 4: damaged
    InvalidCodes,     // methods 8 and 9: damaged, or the wrong password
    StackOverflow,    // methods 5 and 6: damaged
    Truncated,        // the file ends inside the entry's data
    NotAnEntry,       // no file entry's header at that offset
    OutOfMemory,      // the page's browser gave no more memory for the decoded bytes
    TooLarge,         // more decoded bytes than the page keeps; stopped
};

struct VerdictText {
    const char* Name;  // the Verdict's own name, by which the page knows its number
    const char* Words; // what people read
};

// Indexed by Verdict.
inline constexpr uint8_t VerdictCount = 10;
inline constexpr VerdictText Verdicts[VerdictCount] = {
    {"Good", ""},
    {"CrcMismatch", "CRC mismatch"},
    {"NotSupported", "is not supported; skipped"},
    {"InvalidTreeCount", "invalid decode tree count"},
    {"InvalidCodes", "invalid file codes"},
    {"StackOverflow", "a string of codes that never ends"},
    {"Truncated", "truncated: the file ends inside its data"},
    {"NotAnEntry", "no entry header at its offset"},
    {"OutOfMemory", "the browser gave no more memory for its bytes"},
    {"TooLarge", "too large for the page to keep"},
};
static_assert(static_cast<uint8_t>(Verdict::TooLarge) + 1 == VerdictCount, "a row for every verdict");

constexpr const char* verdict_words(Verdict v) { return Verdicts[static_cast<uint8_t>(v)].Words; }

} // namespace format
