// The 0x90 run-length coder: the exact bytes for the cases where the decoder's rule
// for the repeated byte matters, and each case decoded back by the stub.
#include <gtest/gtest.h>

#include "writer/encoders.h"
#include "writer_round_trip.h"

using namespace writer_tests;
using testing_support::bytes_of;

namespace {

struct PackedCase {
    const char* what;
    Bytes file;
    Bytes packed;
};

std::vector<PackedCase> cases()
{
    return {
        {"a short stretch stays literal", bytes_of("AAA"), {0x41, 0x41, 0x41}},
        {"four copies become a run", bytes_of("AAAA"), {0x41, 0x90, 0x04}},
        {"a count of 144 is the byte 0x90", repeated(144, 'A'), {0x41, 0x90, 0x90}},
        {"255 copies fill one run", repeated(255, 'A'), {0x41, 0x90, 0xFF}},
        {"a run over 255 needs a fresh literal", repeated(300, 'A'), {0x41, 0x90, 0xFF, 0x41, 0x90, 0x2D}},
        {"a run after a run repeats 0, so B is written first", joined({repeated(5, 'A'), repeated(5, 'B')}),
         {0x41, 0x90, 0x05, 0x42, 0x90, 0x05}},
        {"zeros run straight after a run", joined({repeated(5, 'A'), repeated(5, 0)}), {0x41, 0x90, 0x05, 0x90, 0x06}},
        {"zeros at the start need no literal", repeated(5, 0), {0x90, 0x06}},
        {"a literal 0x90 is escaped", {0x41, 0x90, 0x42}, {0x41, 0x90, 0x00, 0x42}},
        {"0x90 never runs", repeated(3, 0x90), {0x90, 0x00, 0x90, 0x00, 0x90, 0x00}},
        {"after an escape a run repeats 0", joined({{0x90}, repeated(4, 'A')}), {0x90, 0x00, 0x41, 0x90, 0x04}},
        {"zeros straight after an escape", joined({{0x90}, repeated(4, 0)}), {0x90, 0x00, 0x90, 0x05}},
        {"zeros after a literal need a literal 0", joined({{0x41}, repeated(4, 0)}), {0x41, 0x00, 0x90, 0x04}},
        {"zeros over 254 chain runs", repeated(600, 0), {0x90, 0xFF, 0x90, 0xFF, 0x90, 0x5D}},
    };
}

TEST(Packed, WritesTheShortestFormTheRuleAllows)
{
    for (const PackedCase& c : cases())
        EXPECT_EQ(writer::encode_packed(c.file), c.packed) << c.what;
}

// Coded a piece at a time, a run or an escape cut by a piece's end comes out as it
// does whole.
TEST(Packed, PiecesCodeAsTheWhole)
{
    auto in_pieces = [](const Bytes& file, size_t piece) {
        writer::RunLengthCoder coder;
        Bytes out;
        for (size_t at = 0; at < file.size(); at += piece)
            coder.put(writer::ByteView(file).subspan(at, std::min(piece, file.size() - at)), out);
        coder.finish(out);
        return out;
    };
    for (const PackedCase& c : cases())
        for (size_t piece = 1; piece <= 4; ++piece)
            EXPECT_EQ(in_pieces(c.file, piece), c.packed) << c.what << ", pieces of " << piece;
    // Stretches of single bytes, markers and runs of many lengths, each next to the others.
    Bytes mixed;
    for (size_t n = 1; n < 300; n += 7)
        mixed = joined(
            {mixed, bytes_of("ab"), repeated(n, static_cast<uint8_t>('a' + n % 3)), {0x90}, repeated(n % 5, 0)});
    const Bytes whole = writer::encode_run_length(mixed);
    for (size_t piece : {1u, 2u, 3u, 5u, 254u, 255u, 256u})
        EXPECT_TRUE(in_pieces(mixed, piece) == whole) << "pieces of " << piece;
}

TEST(Packed, StubDecodesEveryCase)
{
    std::vector<Bytes> files;
    for (const PackedCase& c : cases())
        files.push_back(c.file);
    Extracted e = extract_all(files, 3, writer::encode_packed);
    EXPECT_EQ(e.run.status, 0) << e.run.console;
    for (size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(e.files["F" + std::to_string(i) + ".BIN"], files[i]) << cases()[i].what;
}

} // namespace
