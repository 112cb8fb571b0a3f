// Files laid out as the format's files are found in the wild: an archive behind a stub
// with a 7,684-byte image, behind a stub of another size that its MZ header
// describes, or somewhere only a scan finds it.
#pragma once
#include <cstdint>
#include <vector>

#include "format/entry_header.h"
#include "format/exe_layout.h"

namespace testing_support {

// Program bytes that hold stray markers and a lone end marker, as code and data do.
inline std::vector<uint8_t> program_bytes(size_t n)
{
    std::vector<uint8_t> b(n);
    uint32_t x = 2463534242u;
    for (uint8_t& v : b) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        v = static_cast<uint8_t>(x);
    }
    for (size_t at = 100; at + 2 < n; at += 997) {
        b[at] = format::Marker;
        b[at + 1] = at % 2 ? 0x00 : 0x02;
    }
    return b;
}

// An MZ header of 2 paragraphs declaring a load module that ends at module_end.
inline std::vector<uint8_t> mz_header(uint32_t module_end)
{
    std::vector<uint8_t> h(32, 0);
    h[0] = 'M';
    h[1] = 'Z';
    const uint32_t pages = (module_end + 511) / 512;
    h[format::mz::BytesInLastPage] = static_cast<uint8_t>(module_end % 512);
    h[format::mz::BytesInLastPage + 1] = static_cast<uint8_t>((module_end % 512) >> 8);
    h[format::mz::Pages] = static_cast<uint8_t>(pages);
    h[format::mz::Pages + 1] = static_cast<uint8_t>(pages >> 8);
    h[format::mz::HeaderParagraphs] = 2;
    return h;
}

// A stub of image_length bytes whose header declares a load module of declared_end,
// then the archive.
inline std::vector<uint8_t> behind_stub(const std::vector<uint8_t>& archive, uint32_t image_length,
                                        uint32_t declared_end)
{
    std::vector<uint8_t> file = mz_header(declared_end);
    const std::vector<uint8_t> image = program_bytes(image_length);
    file.insert(file.end(), image.begin(), image.end());
    file.insert(file.end(), archive.begin(), archive.end());
    return file;
}

inline std::vector<uint8_t> behind_7684_image(const std::vector<uint8_t>& archive)
{
    return behind_stub(archive, format::ImageLength7684, 32 + format::ImageLength7684);
}
inline std::vector<uint8_t> other_stub(const std::vector<uint8_t>& archive)
{
    return behind_stub(archive, 5000, 32 + 5000);
}
// The header tells nothing true about where its module ends.
inline std::vector<uint8_t> scan_only(const std::vector<uint8_t>& archive) { return behind_stub(archive, 9001, 1234); }

} // namespace testing_support
