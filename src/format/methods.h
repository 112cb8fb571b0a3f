// The storage methods: what each method byte of a header means, how long its header
// is, which decoder takes its data, and what the writer does with it.
#pragma once
#include <cstdint>

namespace format {

namespace method {
inline constexpr uint8_t EndOfArchive = 0;
inline constexpr uint8_t StoredShort = 1; // 25-byte header without the uncompressed size
inline constexpr uint8_t Stored = 2;
inline constexpr uint8_t Packed = 3;
inline constexpr uint8_t Squeezed = 4;
inline constexpr uint8_t CrunchedFixed = 5;
inline constexpr uint8_t CrunchedFixedRle = 6;
inline constexpr uint8_t Method7 = 7;
inline constexpr uint8_t CrunchedDynamic = 8;
inline constexpr uint8_t Squashed = 9;
inline constexpr uint8_t Subdirectory = 30;
inline constexpr uint8_t EndOfSubdirectory = 31;
} // namespace method

enum class HeaderForm : uint8_t {
    None,  // no header: a marker in front of this byte was a stray one
    End,   // the marker and the method byte alone
    Short, // 25 bytes, no uncompressed size
    Full,  // 29 bytes
};

// The decoder of a file method's data.
enum class Decoder : uint8_t { Stored, Packed, Squeezed, CrunchedFixed, NotSupported, CrunchedDynamic, Squashed };

inline constexpr uint8_t VerbBytes = 8;

struct FileMethod {
    const char* Name;            // as listings show it
    const char* Word;            // the verb a person may type for it in place of the name
    char Verb[VerbBytes + 1];    // the stub's progress verb, before "ing > "; eight characters
    HeaderForm Form;
    Decoder DecodedBy;
    char WriteErrorCode;         // a refused write ends the run with this code; 0: the entry ends
    bool Written;                // the writer can code files with it
};

// Methods 1 to 9, the ones that hold a file; indexed by method - 1.
inline constexpr uint8_t FileMethodCount = 9;
inline constexpr FileMethod FileMethods[FileMethodCount] = {
    {"stored", "store", " extract", HeaderForm::Short, Decoder::Stored, '1', true},
    {"stored", "store", " Extract", HeaderForm::Full, Decoder::Stored, '1', true},
    {"packed", "pack", " un-Pack", HeaderForm::Full, Decoder::Packed, '3', true},
    {"squeezed", "squeeze", "unSqueez", HeaderForm::Full, Decoder::Squeezed, '4', true},
    {"crunched", "crunch", "uncrunch", HeaderForm::Full, Decoder::CrunchedFixed, 0, true},
    {"crunched", "crunch", "unCrunch", HeaderForm::Full, Decoder::CrunchedFixed, 0, true},
    {"crunched", "crunch", "Uncrunch", HeaderForm::Full, Decoder::NotSupported, 0, false},
    {"crunched", "crunch", "UnCrunch", HeaderForm::Full, Decoder::CrunchedDynamic, 0, true},
    {"squashed", "squash", "UnSquash", HeaderForm::Full, Decoder::Squashed, 0, true},
};

constexpr bool is_file_method(uint8_t m) { return m >= 1 && m <= FileMethodCount; }
constexpr const FileMethod& file_method(uint8_t m) { return FileMethods[m - 1]; }

// The method a person names by its name or its word ("squeezed", "squeeze"): of the
// methods so named, the last the writer codes, so "stored" is 2 and "crunch" 8; 0 for
// a word that names none.
constexpr bool same_text(const char* a, const char* b)
{
    while (*a != 0 && *a == *b)
        ++a, ++b;
    return *a == *b;
}
constexpr uint8_t method_named(const char* word)
{
    uint8_t found = 0;
    for (uint8_t m = 1; m <= FileMethodCount; ++m)
        if (file_method(m).Written && (same_text(word, file_method(m).Name) || same_text(word, file_method(m).Word)))
            found = m;
    return found;
}

// The one file method whose header stops before the uncompressed size.
constexpr uint8_t short_form_method()
{
    uint8_t found = 0;
    for (uint8_t m = 1; m <= FileMethodCount; ++m)
        if (file_method(m).Form == HeaderForm::Short)
            found = found == 0 ? m : 0xFF;
    return found;
}
inline constexpr uint8_t ShortFormMethod = short_form_method();
static_assert(ShortFormMethod == method::StoredShort, "one method, and only method 1, has the short header");

// The two-byte headers: the ends of the archive and of a subdirectory.
constexpr bool is_end_form(uint8_t m) { return m == method::EndOfArchive || m == method::EndOfSubdirectory; }
// A header with a name, sizes, date, time and CRC behind its method byte.
constexpr bool has_fields(uint8_t m) { return m == method::Subdirectory || is_file_method(m); }

constexpr HeaderForm header_form(uint8_t m)
{
    if (is_end_form(m))
        return HeaderForm::End;
    if (m == ShortFormMethod)
        return HeaderForm::Short;
    return has_fields(m) ? HeaderForm::Full : HeaderForm::None;
}

} // namespace format
