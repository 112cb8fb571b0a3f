// Debian's uncompress as an outside judge of the LZW encoders: the squashed stream is
// what `compress -b13` writes, and the LZW stage of method 8 what `compress -b12`
// writes, once compress's three-byte header is put in front.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

#include "writer/encoders.h"
#include "writer_round_trip.h"

using namespace writer_tests;

namespace {

// Block mode (0x80) with the maximum width.
constexpr uint8_t CompressMagic[] = {0x1F, 0x9D};

bool have_uncompress() { return std::system("command -v uncompress > /dev/null 2>&1") == 0; }

// What uncompress makes of the stream; fails the test when it reports an error.
Bytes uncompressed(const Bytes& stream, int max_width)
{
    testing_support::ScratchFolder folder;
    Bytes file = {CompressMagic[0], CompressMagic[1], static_cast<uint8_t>(0x80 | max_width)};
    file.insert(file.end(), stream.begin(), stream.end());
    folder.write("in.Z", file);
    const std::string dir = folder.path().string();
    const int status = std::system(("uncompress -c '" + dir + "/in.Z' > '" + dir + "/out' 2> '" + dir + "/err'").c_str());
    const Bytes err = folder.read("err");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << std::string(err.begin(), err.end());
    return folder.read("out");
}

std::vector<Bytes> oracle_samples()
{
    return {
        text_sample(1000),
        text_sample(200000),    // up to the widest codes
        random_bytes(100000),  // a full table and clears
        joined({text_sample(300000), random_bytes(200000), text_sample(100000)}),
        joined({repeated(5000, 0), text_sample(3000), repeated(70000, 'x')}),
    };
}

TEST(Oracle, UncompressDecodesSquashedStreams)
{
    if (!have_uncompress())
        GTEST_SKIP() << "uncompress (ncompress) is not installed";
    for (const Bytes& sample : oracle_samples())
        EXPECT_TRUE(uncompressed(writer::encode_lzw_dynamic(sample, writer::Squashed), 13) == sample)
            << sample.size() << " bytes";
}

TEST(Oracle, UncompressDecodesTheLzwStageOfMethod8)
{
    if (!have_uncompress())
        GTEST_SKIP() << "uncompress (ncompress) is not installed";
    for (const Bytes& sample : oracle_samples()) {
        const Bytes coded = writer::encode_lzw_dynamic(sample, writer::CrunchedDynamic);
        ASSERT_EQ(coded.at(0), 12);
        // What the LZW stage gives back is the run-length coded file.
        EXPECT_TRUE(uncompressed(Bytes(coded.begin() + 1, coded.end()), 12) == writer::encode_run_length(sample))
            << sample.size() << " bytes";
    }
}

} // namespace
