// When the LZW encoders clear the full table: only where a fresh table pays. The codes
// are read back with the decoder's own width bookkeeping and the clear codes counted.
#include <gtest/gtest.h>

#include <random>

#include "writer/encoders.h"
#include "writer_round_trip.h"

using namespace writer_tests;
using testing_support::program_like;

namespace {

// The number of clear codes in a squashed (method 9) stream.
int clear_codes(const Bytes& stream, int max_width = 13)
{
    const uint32_t table_size = 1u << max_width;
    int width = 9, clears = 0;
    uint32_t next_code = 257, max_code = 511;
    bool first = true;
    size_t at = 0;
    while (at < stream.size()) {
        // One group: up to `width` bytes holding eight codes.
        const size_t n = std::min<size_t>(width, stream.size() - at);
        const size_t group = at;
        at += n;
        for (size_t offset = 0; offset + width <= 8 * n; offset += width) {
            uint32_t code = 0;
            for (int b = 0; b < width; ++b)
                code |= ((stream[group + (offset + b) / 8] >> ((offset + b) % 8)) & 1u) << b;
            if (code == 256) {
                ++clears;
                next_code = 256, width = 9, max_code = 511;
                break;
            }
            if (first) {
                first = false;
                continue;
            }
            if (next_code >= table_size || ++next_code <= max_code)
                continue;
            ++width;
            max_code = width >= max_width ? table_size : (1u << width) - 1;
            break; // the rest of the group is dropped
        }
    }
    return clears;
}

// The text sample in another alphabet: none of the text's strings fit it.
Bytes shifted(Bytes data)
{
    for (uint8_t& b : data)
        b = static_cast<uint8_t>(b + 128);
    return data;
}

TEST(LzwClear, OnlyWhereAFreshTablePays)
{
    const Bytes text = text_sample(400000);
    struct Case {
        const char* what;
        Bytes data;
        bool clears;
    } cases[] = {
        // Stationary data: the full table keeps paying, though the ratio wobbles.
        {"text alone", text, false},
        {"text in a mix of alphabets", joined({text_sample(100000), shifted(text_sample(100000))}), true},
        // The ratio falls sharply where the second alphabet begins.
        {"text, then text in another alphabet", joined({text, shifted(text)}), true},
    };
    for (const Case& c : cases) {
        const Bytes coded = writer::encode_lzw_dynamic(c.data, writer::Squashed);
        EXPECT_EQ(clear_codes(coded) > 0, c.clears) << c.what << ": " << clear_codes(coded) << " clears";
    }
}

TEST(LzwClear, ATimelyClearCodesAlmostAsWellAsTwoFiles)
{
    // Coding each part on its own stands in for a perfectly timed clear. The ratio is
    // looked at every 10,000 bytes, so the clear comes up to that late, and a stretch
    // coded with the wrong strings takes at most 13 bits a byte; with the old table kept
    // the second part would take some 480,000 bytes.
    const Bytes a = text_sample(300000), b = shifted(text_sample(300000));
    const size_t apart = writer::encode_lzw_dynamic(a, writer::Squashed).size() +
                         writer::encode_lzw_dynamic(b, writer::Squashed).size();
    const size_t together = writer::encode_lzw_dynamic(joined({a, b}), writer::Squashed).size();
    EXPECT_LT(together, apart + 20000);
}

TEST(LzwClear, ANoiseTableMakesWayForWhatFollows)
{
    // Random bytes fill the table with strings nothing else has, and the ratio stays as
    // low for what follows: only the expansion shows that a fresh table is needed.
    const Bytes a = text_sample(200000), noise = random_bytes(300000), b = shifted(text_sample(200000));
    const size_t apart = writer::encode_lzw_dynamic(a, writer::Squashed).size() +
                         writer::encode_lzw_dynamic(noise, writer::Squashed).size() +
                         writer::encode_lzw_dynamic(b, writer::Squashed).size();
    const size_t together = writer::encode_lzw_dynamic(joined({a, noise, b}), writer::Squashed).size();
    EXPECT_LT(together, apart + 20000);
}

TEST(LzwClear, ARunTheTableHasNoStringsForClearsItSoon)
{
    // A full table of text holds no string of a byte the text never has, so a run of it
    // costs a 13-bit code a byte until the table is cleared: a glance every 1,000 bytes
    // sees it, where the looks every 10,000 would let thousands of bytes go at full width.
    const Bytes text = text_sample(300000), run = repeated(6000, 0xEE), between = text_sample(20000);
    const size_t with = writer::encode_lzw_dynamic(joined({text, run, between, run, text}), writer::Squashed).size();
    const size_t without = writer::encode_lzw_dynamic(joined({text, between, text}), writer::Squashed).size();
    const size_t runs = 2 * writer::encode_lzw_dynamic(run, writer::Squashed).size();
    // 12,000 bytes at full width would be 19,500 bytes; a timely clear costs a few thousand.
    EXPECT_LT(with, without + runs + 8000);
}

TEST(LzwClear, TheSameBytesForAnyNumberOfThreads)
{
    // Long enough for full tables parsed on threads, in blocks parsed ahead of the one
    // being coded and thrown away at a clear, with trials between: on one thread each
    // trial runs when it is asked for, on threads several run in a batch, and the full
    // table's codes past a block are counted from the next block's parse or from a
    // parse of their own. Program-like data makes many trials come out close, so a trial
    // counted a little wrong on one path shows.
    const Bytes data = joined({text_sample(600000), random_bytes(200000), shifted(text_sample(500000)),
                               repeated(100000, 'x'), text_sample(300000), program_like(1000000)});
    for (writer::LzwDynamicSettings s : {writer::Squashed, writer::CrunchedDynamic}) {
        s.threads = 1;
        const Bytes one = writer::encode_lzw_dynamic(data, s);
        for (size_t threads : {2u, 3u, 8u, 16u}) {
            s.threads = threads;
            EXPECT_TRUE(writer::encode_lzw_dynamic(data, s) == one) << threads << " threads, width " << s.max_width;
            // Read in pieces, the window holds little more than the blocks ask for.
            Trickle source(data);
            Bytes streamed;
            writer::MemorySink sink(streamed);
            writer::encode_lzw_dynamic(source, s, sink);
            EXPECT_TRUE(streamed == one) << threads << " threads from a stream, width " << s.max_width;
        }
    }
}

} // namespace

namespace {

// A file that cannot be read past a point, as one on a failing disk.
class FailingSource : public writer::ByteSource {
public:
    explicit FailingSource(size_t good) : good_(good) {}
    size_t read(uint8_t* into, size_t most) override
    {
        if (at_ >= good_)
            throw std::runtime_error("read failed");
        const size_t n = std::min(most, good_ - at_);
        std::fill_n(into, n, static_cast<uint8_t>('a' + at_ % 7));
        at_ += n;
        return n;
    }

private:
    size_t good_, at_ = 0;
};

// Read ahead on a thread of its own, a large file's read error still reaches the caller.
TEST(LzwDynamic, AReadErrorReachesTheCallerOnEveryThreadCount)
{
    for (writer::LzwDynamicSettings s : {writer::Squashed, writer::CrunchedDynamic})
        for (size_t threads : {1u, 4u}) {
            s.threads = threads;
            FailingSource source(3 << 20);
            writer::CountingSink sink;
            EXPECT_THROW(writer::encode_lzw_dynamic(source, s, sink), std::runtime_error) << threads << " threads";
        }
}

} // namespace
