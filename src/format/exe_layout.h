// Where the archive of a self-extracting file lies: behind the MZ header and the stub's
// load image, at header paragraphs x 16 + the image's length.
#pragma once
#include <cstdint>

namespace format {

namespace mz {
inline constexpr uint8_t BytesInLastPage = 2;
inline constexpr uint8_t Pages = 4;
inline constexpr uint8_t HeaderParagraphs = 8;
inline constexpr uint8_t FieldsEnd = 10; // the fields read here
} // namespace mz

// A stub image length that many files of the format have: their archive begins at
// header paragraphs x 16 + 7,684.
inline constexpr uint16_t ImageLength7684 = 7684;

constexpr bool is_exe_signature(uint8_t first, uint8_t second)
{
    return (first == 'M' && second == 'Z') || (first == 'Z' && second == 'M');
}

// Where the load image begins: behind the header, whose size the header gives in
// paragraphs. `exe` holds at least mz::FieldsEnd bytes of the file.
constexpr uint32_t image_start(const uint8_t* exe)
{
    return static_cast<uint32_t>(exe[mz::HeaderParagraphs] | exe[mz::HeaderParagraphs + 1] << 8) * 16;
}

constexpr uint32_t archive_start(const uint8_t* exe, uint32_t image_length) { return image_start(exe) + image_length; }

// The end of the load module the header declares: pages of 512 bytes, the last one
// holding BytesInLastPage of them (0: all 512).
constexpr uint32_t load_module_end(const uint8_t* exe)
{
    const uint32_t pages = static_cast<uint32_t>(exe[mz::Pages] | exe[mz::Pages + 1] << 8);
    const uint32_t last = static_cast<uint32_t>(exe[mz::BytesInLastPage] | exe[mz::BytesInLastPage + 1] << 8) & 511;
    if (pages == 0)
        return 0;
    return last == 0 ? pages * 512 : (pages - 1) * 512 + last;
}

} // namespace format
