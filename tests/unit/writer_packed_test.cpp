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
