// Every encoder against the stub's own decoders: what the writer codes, the stub must
// give back byte for byte, with the CRC right.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "writer/encoders.h"
#include "writer/method_choice.h"
#include "writer_round_trip.h"

using namespace writer_tests;
using testing_support::bytes_of;

namespace {

// Byte counts that follow the Fibonacci numbers, laid out so that no byte follows
// itself: the squeezed coder sees exactly these weights, whose Huffman tree is 24
// levels deep unless the code lengths are held down.
Bytes fibonacci_sample()
{
    std::vector<std::pair<uint32_t, uint8_t>> counts;
    for (uint32_t a = 1, b = 1, s = 0; s < 25; ++s, b = a + b, a = b - a)
        counts.push_back({a, static_cast<uint8_t>('A' + s)});
    std::sort(counts.rbegin(), counts.rend());
    Bytes order;
    for (auto [count, byte] : counts)
        order.insert(order.end(), count, byte);
    Bytes out(order.size());
    size_t at = 0;
    for (size_t i = 0; i < out.size(); i += 2)
        out[i] = order[at++];
    for (size_t i = 1; i < out.size(); i += 2)
        out[i] = order[at++];
    return out;
}

std::vector<Bytes> samples()
{
    Bytes all_bytes(256);
    for (int i = 0; i < 256; ++i)
        all_bytes[i] = static_cast<uint8_t>(i);
    return {
        {},
        {0x41},
        {0x90},
        bytes_of("ABABABA"),
        joined({repeated(5, 0), bytes_of("A"), repeated(300, 'A'), repeated(300, 0), repeated(7, 0x90),
                bytes_of("B"), repeated(4, 'B'), repeated(3, 'C'), repeated(2, 0x90), repeated(600, 0x90),
                repeated(144, 'Q')}), // a count of 0x90
        joined({all_bytes, all_bytes, all_bytes}),
        repeated(70000, 0), // longer than the stub's output buffer
        text_sample(60000),
        random_bytes(40000),
        // Fills every table, widens the LZW codes to the top, and makes the ratio fall
        // so that a clear code follows.
        joined({text_sample(300000), random_bytes(200000), text_sample(100000)}),
        fibonacci_sample(),
    };
}

struct MethodCase {
    uint8_t method;
    const char* name;
};

void PrintTo(const MethodCase& c, std::ostream* os) { *os << "method " << int(c.method); }

class EveryMethod : public ::testing::TestWithParam<MethodCase> {};

TEST_P(EveryMethod, StubExtractsWhatTheEncoderWrote)
{
    const uint8_t m = GetParam().method;
    const std::vector<Bytes> originals = samples();
    Extracted e = extract_all(originals, m, [m](const Bytes& b) { return writer::encode_with(m, b); });
    EXPECT_EQ(e.run.status, 0) << e.run.console;
    for (size_t i = 0; i < originals.size(); ++i) {
        const std::string name = "F" + std::to_string(i) + ".BIN";
        ASSERT_TRUE(e.files.count(name)) << name << "\n" << e.run.console;
        EXPECT_TRUE(e.files[name] == originals[i]) << "sample " << i << " of " << originals[i].size() << " bytes";
    }
}

INSTANTIATE_TEST_SUITE_P(Writer, EveryMethod,
                         ::testing::Values(MethodCase{1, "StoredShort"}, MethodCase{2, "Stored"},
                                           MethodCase{3, "Packed"}, MethodCase{4, "Squeezed"},
                                           MethodCase{5, "CrunchedFixed"}, MethodCase{6, "CrunchedFixedRuns"},
                                           MethodCase{8, "CrunchedDynamic"}, MethodCase{9, "Squashed"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CrunchedFixed, CodesAreTheSlotsTheDecoderWillFill)
{
    // 165 and 130 are the slots of 0x41 and 0x42; 3,430 holds "AB", and 2,443 is the
    // slot that "ABA" takes in the very step that reads it.
    const Bytes abababa = bytes_of("ABABABA");
    EXPECT_EQ(writer::encode_crunched_fixed(abababa, {.run_length = false}),
              (Bytes{0x0A, 0x50, 0x82, 0xD6, 0x69, 0x8B}));
    // Method 6 codes the run-length stage's output, which here is the same bytes.
    EXPECT_EQ(writer::encode_crunched_fixed(abababa, {.run_length = true}),
              writer::encode_crunched_fixed(abababa, {.run_length = false}));
    // An odd number of codes ends with half a byte to spare.
    EXPECT_EQ(writer::encode_crunched_fixed(bytes_of("A"), {.run_length = false}), (Bytes{0x0A, 0x50}));
}

TEST(LzwDynamic, CodesArePackedLowBitFirst)
{
    // 65, 66, 257: 257 is "AB", made when 66 is read.
    EXPECT_EQ(writer::encode_lzw_dynamic(bytes_of("ABAB"), writer::Squashed), (Bytes{0x41, 0x84, 0x04, 0x04}));
    // 65, 257: the second code is the one its own step defines.
    EXPECT_EQ(writer::encode_lzw_dynamic(bytes_of("AAA"), writer::Squashed), (Bytes{0x41, 0x02, 0x02}));
    // Method 8 leads with its maximum width.
    EXPECT_EQ(writer::encode_lzw_dynamic(bytes_of("ABAB"), writer::CrunchedDynamic),
              (Bytes{0x0C, 0x41, 0x84, 0x04, 0x04}));
    EXPECT_EQ(writer::encode_lzw_dynamic({}, writer::CrunchedDynamic), (Bytes{0x0C}));
    EXPECT_TRUE(writer::encode_lzw_dynamic({}, writer::Squashed).empty());
}

int tree_depth(const Bytes& coded, uint16_t child, int depth)
{
    if (child & 0x8000)
        return depth;
    const size_t node = 2 + 4 * static_cast<size_t>(child);
    const uint16_t zero = static_cast<uint16_t>(coded[node] | coded[node + 1] << 8);
    const uint16_t one = static_cast<uint16_t>(coded[node + 2] | coded[node + 3] << 8);
    return std::max(tree_depth(coded, zero, depth + 1), tree_depth(coded, one, depth + 1));
}

TEST(Squeezed, TreeStaysWithin258NodesAnd16BitCodes)
{
    for (const Bytes& sample : {fibonacci_sample(), random_bytes(50000), Bytes{}, Bytes{0x41}}) {
        const Bytes coded = writer::encode_squeezed(sample);
        const uint16_t nodes = static_cast<uint16_t>(coded[0] | coded[1] << 8);
        EXPECT_GE(nodes, 1);
        EXPECT_LE(nodes, 258);
        EXPECT_LE(tree_depth(coded, 0, 0), 16);
    }
}

TEST(Squeezed, EmptyFileIsOneNodeAndOneWord)
{
    // Both children the end-of-data symbol; its one-bit code fills one word.
    EXPECT_EQ(writer::encode_squeezed({}), (Bytes{0x01, 0x00, 0xFF, 0xFE, 0xFF, 0xFE, 0x00, 0x00}));
}

TEST(MethodChoice, SmallestWinsAndTiesGoToTheLowerMethod)
{
    // Nothing beats stored on an empty file; packed, squashed tie with it at 0 bytes.
    EXPECT_EQ(writer::encode_entry({}).method, 2);
    EXPECT_EQ(writer::encode_entry(random_bytes(5000)).method, 2);
    EXPECT_EQ(writer::encode_entry(repeated(10, 'A')).method, 3);
    const Bytes text = text_sample(100000);
    writer::Encoded chosen = writer::encode_entry(text);
    for (uint8_t m : writer::DefaultMethods)
        EXPECT_LE(chosen.data.size(), writer::encode_with(m, text).size()) << "method " << int(m);
    EXPECT_EQ(chosen.data, writer::encode_with(chosen.method, text));
    // Methods 1, 5 and 6 only when asked for.
    EXPECT_EQ(writer::encode_entry(text, 5).method, 5);
}

} // namespace


// Counted from a stream and coded again from it, every method gives the bytes and the
// choice it gives from memory: runs longer than a run code, 0x90 runs, text, noise, a
// table that fills and clears.
TEST(WriterEncoders, StreamedCodingIsTheCodingInMemory)
{
    Bytes mixed = text_sample(300000);
    const Bytes noise = random_bytes(200000);
    mixed.insert(mixed.end(), noise.begin(), noise.end());
    mixed.insert(mixed.end(), 70000, 'A');
    mixed.insert(mixed.end(), 1000, 0x90);
    mixed.insert(mixed.end(), 5000, 0);
    const Bytes more = text_sample(400000);
    mixed.insert(mixed.end(), more.begin(), more.end());
    for (const Bytes& data : {mixed, repeated(600, 0x90), repeated(3 * 255 + 1, 'x'), random_bytes(3000), Bytes{}}) {
        SCOPED_TRACE(data.size());
        const writer::Encoded whole = writer::encode_entry(data);
        Trickle counted_from(data);
        const writer::Counted counted = writer::count_entry(counted_from);
        EXPECT_EQ(counted.method, whole.method);
        EXPECT_EQ(counted.size, whole.data.size());
        for (uint8_t m : {2, 3, 4, 8, 9}) {
            SCOPED_TRACE(int(m));
            Trickle first(data), second(data);
            writer::SqueezedCounter squeezed;
            Bytes piece(1 << 16);
            for (size_t n; (n = first.read(piece.data(), piece.size())) != 0;)
                squeezed.put({piece.data(), n});
            const writer::SqueezedPlan plan = squeezed.finish();
            Bytes out;
            writer::MemorySink sink(out);
            writer::encode_streamed(m, second, sink, &plan);
            const Bytes expected = writer::encode_with(m, data);
            EXPECT_TRUE(out == expected) << out.size() << " bytes, not " << expected.size();
            if (m == 4)
                EXPECT_EQ(plan.size, expected.size());
        }
    }
}
