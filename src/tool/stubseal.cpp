// Build step: makes SELFX.EXE from the link's output (stub.ld): keeps the MZ header
// and the head of the image as they are, packs the rest behind them, pads the image
// to StubImageLength and seals it, so that its self-check holds.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "packer/image_packer.h"
#include "platform/memory_plan.h"
#include "writer/stub_image.h"

extern const unsigned char StubExe[] = {0};
extern const size_t StubExeSize = 0;

namespace {

constexpr size_t HeaderBytes = 32;

size_t word_at(const std::vector<uint8_t>& b, size_t at) { return static_cast<size_t>(b[at] | b[at + 1] << 8); }

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: stubseal RAW OUT.EXE\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<uint8_t> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The header, the image room and the two words the linker script leaves behind.
    if (raw.size() != HeaderBytes + plan::ImageBytes + 4) {
        std::fprintf(stderr, "stubseal: %s is not a linked stub of %u bytes\n", argv[1], plan::ImageBytes);
        return 1;
    }
    const size_t head = word_at(raw, HeaderBytes + plan::ImageBytes);
    const size_t used = word_at(raw, HeaderBytes + plan::ImageBytes + 2);
    if (head > used || used > plan::ImageBytes) {
        std::fprintf(stderr, "stubseal: %s gives a head of %zu and an image of %zu bytes\n", argv[1], head, used);
        return 1;
    }
    const auto image = raw.begin() + HeaderBytes;
    const packer::Bytes rest(image + static_cast<long>(head), image + static_cast<long>(used));
    const packer::Bytes packed = packer::pack(rest, static_cast<uint16_t>(plan::ImageOffset + head));
    if (packer::unpack(packed, rest.size(), static_cast<uint16_t>(plan::ImageOffset + head)) != rest) {
        std::fprintf(stderr, "stubseal: the packed image does not unpack to the image\n");
        return 1;
    }
    if (head + packed.size() > plan::StubImageLength) {
        std::fprintf(stderr, "stubseal: the image packs to %zu bytes, more than StubImageLength (%u)\n",
                     head + packed.size(), plan::StubImageLength);
        return 1;
    }

    std::vector<uint8_t> exe(raw.begin(), image + static_cast<long>(head));
    exe.insert(exe.end(), packed.begin(), packed.end());
    exe.resize(HeaderBytes + plan::StubImageLength, 0);
    if (!writer::seal_image(exe)) {
        std::fprintf(stderr, "stubseal: %s carries no image descriptor\n", argv[1]);
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(exe.data()), static_cast<std::streamsize>(exe.size()));
    std::printf("SELFX.EXE: an image of %zu bytes (head %zu) packed to %zu of %u on disk\n", used, head,
                head + packed.size(), plan::StubImageLength);
    return out ? 0 : 1;
}
