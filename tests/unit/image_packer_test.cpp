// The packer of the stub's image against its reference unpacker: every kind of input
// comes back whole, the call transform included, and the stream is no longer than
// the bits it must hold. The real image is unpacked by the 8086 code itself in
// tests/dos/entry_code_test.py.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "packer/image_packer.h"
#include "support/test_support.h"

using packer::Bytes;
using testing_support::bytes_of;
using testing_support::random_bytes;

namespace {

// Calls (66 E8 and a displacement) to a few targets among random bytes, one at the
// very end where no call may begin, and two that overlap.
Bytes code_like()
{
    Bytes b = random_bytes(3000, 7);
    for (size_t at = 0; at + 6 <= b.size(); at += 37) {
        const uint16_t target = static_cast<uint16_t>(0x400 + (at % 3) * 0x100);
        const uint16_t displacement = static_cast<uint16_t>(target - (0x500 + at + 6));
        const uint8_t call[6] = {0x66, 0xE8, static_cast<uint8_t>(displacement), static_cast<uint8_t>(displacement >> 8),
                                 static_cast<uint8_t>(displacement & 0x8000 ? 0xFF : 0), static_cast<uint8_t>(displacement & 0x8000 ? 0xFF : 0)};
        std::copy(call, call + 6, b.begin() + static_cast<long>(at));
    }
    const uint8_t overlap[] = {0x66, 0xE8, 0x66, 0xE8, 0x01, 0x02, 0x03, 0x04};
    std::copy(std::begin(overlap), std::end(overlap), b.begin() + 100);
    b.insert(b.end(), {0x66, 0xE8, 0x10, 0x20, 0x30});
    return b;
}

} // namespace

TEST(ImagePacker, EveryInputComesBackWhole)
{
    Bytes long_run(5000, 0);
    Bytes far_repeat = random_bytes(300, 1);
    const Bytes filler = random_bytes(40000, 2);
    far_repeat.insert(far_repeat.end(), filler.begin(), filler.end());
    far_repeat.insert(far_repeat.end(), far_repeat.begin(), far_repeat.begin() + 300);
    const struct {
        const char* name;
        Bytes data;
        uint16_t base;
    } cases[] = {
        {"empty", {}, 0x100},
        {"one byte", {0x42}, 0x100},
        {"two alike", {7, 7}, 0x100},
        {"text", bytes_of("the quick brown fox jumps over the lazy dog; the quick brown fox jumps again"), 0x100},
        {"a long run of zeros", long_run, 0x200},
        {"random bytes", random_bytes(2000, 3), 0x100},
        {"a repeat 40 KB back", far_repeat, 0x100},
        {"calls", code_like(), 0x500},
        {"calls with the address wrapping", code_like(), 0xFF00},
    };
    for (const auto& c : cases) {
        const Bytes packed = packer::pack(c.data, c.base);
        EXPECT_EQ(packer::unpack(packed, c.data.size(), c.base), c.data) << c.name;
    }
}

TEST(ImagePacker, PacksWhatRepeats)
{
    // 5,000 zeros: a literal and one copy of 4,999 bytes from 1 back.
    EXPECT_LE(packer::pack(Bytes(5000, 0), 0x100).size(), 8u);
    // Random bytes cannot shrink: each literal costs 9 bits.
    const Bytes noise = random_bytes(2000, 4);
    EXPECT_LE(packer::pack(noise, 0x100).size(), 2000u * 9 / 8 + 1);
}

TEST(ImagePacker, ACutStreamGivesNoMoreThanItHolds)
{
    const Bytes data = bytes_of("abcabcabcabcabc, then something else entirely, abcabcabc");
    const Bytes packed = packer::pack(data, 0x100);
    for (size_t keep = 0; keep < packed.size(); ++keep) {
        const Bytes cut(packed.begin(), packed.begin() + static_cast<long>(keep));
        const Bytes out = packer::unpack(cut, data.size(), 0x100);
        EXPECT_LT(out.size(), data.size()) << keep;
        EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin())) << keep;
    }
}
