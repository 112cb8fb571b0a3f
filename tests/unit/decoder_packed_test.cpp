// Methods 1 to 3 and the run-length stage behind methods 6 and 8, through the whole
// stub: the 0x90 rule byte by byte, and output that fills the OutputBuffer exactly.
#include <gtest/gtest.h>

#include <string>

#include "decoder_support.h"
#include "flat_copy.h"
#include "writer/encoders.h"

using namespace decoder_support;
using testing_support::bytes;
using testing_support::crc_of;

namespace {

constexpr size_t Capacity = 36864; // the OutputBuffer when not testing

// The raw bytes as method 6 and method 8 data, so that their decoders hand exactly
// these bytes to the run-length stage.
Bytes crunched_fixed(const Bytes& raw) { return writer::encode_crunched_fixed(raw, {.run_length = false}); }
Bytes crunched_dynamic(const Bytes& raw) { return writer::encode_lzw_dynamic(raw, {12, true, false}); }

} // namespace

TEST(DecoderPacked, RunLengthRuleInTheDecoderAndTheStage)
{
    struct Case {
        const char* what;
        Bytes raw;
        Bytes expected;
    } cases[] = {
        {"a run", bytes({0x41, 0x90, 0x05}), Bytes(5, 0x41)},
        {"an escaped marker", bytes({0x90, 0x00}), bytes({0x90})},
        {"a count of 1 adds nothing", bytes({0x41, 0x90, 0x01}), bytes({0x41})},
        {"a count of 2 adds one copy", bytes({0x41, 0x90, 0x02}), Bytes(2, 0x41)},
        {"a run first repeats 0", bytes({0x90, 0x05}), Bytes(4, 0)},
        {"a run after a run repeats 0", bytes({0x41, 0x90, 0x03, 0x90, 0x03}), bytes({0x41, 0x41, 0x41, 0, 0})},
        {"a run after an escape repeats 0", bytes({0x41, 0x90, 0x00, 0x90, 0x04}), bytes({0x41, 0x90, 0, 0, 0})},
        {"a count of 0x90 is 144", bytes({0x41, 0x90, 0x90}), Bytes(144, 0x41)},
        {"a marker at the very end yields nothing", bytes({0x41, 0x90}), bytes({0x41})},
        {"no data", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            SCOPED_TRACE("method 3");
            expect_decodes(3, c.raw, c.expected);
        }
        {
            SCOPED_TRACE("method 6");
            expect_decodes(6, crunched_fixed(c.raw), c.expected);
        }
        {
            SCOPED_TRACE("method 8");
            expect_decodes(8, crunched_dynamic(c.raw), c.expected);
        }
    }
    // Stored data is the file itself, in either header form, down to no data at all.
    for (uint8_t method : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "method " << int(method));
        for (const Bytes& data : {Bytes{}, bytes({0x41, 0x90, 0x05})})
            expect_decodes(method, data, data);
    }
}

TEST(DecoderPacked, RunThatEndsAtTheEndOfTheBuffer)
{
    // 144 runs of 255 and a last one of 144 end exactly at the end of the buffer; one
    // byte more makes the last run cross it.
    for (size_t size : {Capacity, Capacity + 1}) {
        SCOPED_TRACE(size);
        const Bytes original(size, 'q');
        const Bytes raw = writer::encode_run_length(original);
        expect_decodes(3, raw, original);
        expect_decodes(6, crunched_fixed(raw), original);
        expect_decodes(8, crunched_dynamic(raw), original);
    }
}

TEST(DecoderPacked, OutputThatFillsTheBufferWaitsForTheFinalFlush)
{
    // A refused write shows who flushed: the loop's final flush leaves it to the CRC
    // check, the decoder's own flush before the next byte is a write error.
    const std::string Written1 = Bell + " - error writing file, or disk full (1).\r\n" + Bell;
    const std::string Written3 = Bell + " - error writing file, or disk full (3).\r\n" + Bell;
    struct Case {
        uint8_t method;
        size_t size;
        std::string refused;
    } cases[] = {
        {1, Capacity, CrcWarning}, {1, Capacity + 1, Written1}, {2, Capacity, CrcWarning},
        {2, Capacity + 1, Written1}, {3, Capacity, CrcWarning}, {3, Capacity + 1, Written3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "method " << int(c.method) << ", " << c.size << " bytes");
        Bytes original(c.size);
        for (size_t i = 0; i < c.size; ++i)
            original[i] = static_cast<uint8_t>(i % 7 == 0 ? 'z' : 'a' + i % 5);
        testing_support::EntrySpec e;
        e.method = c.method;
        e.data = c.method == 3 ? writer::encode_packed(original) : original;
        e.crc = crc_of(original);
        testing_support::ScratchFolder folder;
        folder.write("X.EXE", testing_support::self_extracting(testing_support::archive_of({e})));
        const std::string head = testing_support::banner() + testing_support::archive_line("C:\\X.EXE") +
                                 testing_support::progress_line(c.method, "A.TXT");

        host::Machine m = testing_support::machine_in(folder, "X.EXE", "");
        m.faults.write_fails_after = 0;
        testing_support::StubRun refused = testing_support::run(m);
        EXPECT_EQ(refused.console, head + c.refused);
        EXPECT_EQ(refused.status, 1);

        testing_support::StubRun written = testing_support::run_in(folder, "X.EXE", " /R");
        EXPECT_EQ(written.console, head);
        EXPECT_EQ(written.status, 0);
        EXPECT_EQ(folder.read("A.TXT"), original);
    }
}

// The flat platforms' run-length pass over a whole batch (the string history's way),
// against the rule read plainly: literal stretches longer than its eight-byte steps with
// a marker at each place in a step, runs of every kind, the escaped marker, a batch cut
// anywhere (the stage's two bytes carried between the calls), and a block that ends
// right where the bytes do, so that no store may reach past it.
TEST(DecoderPacked, BatchPassGivesWhatTheRuleGives)
{
    const Bytes streams[] = {
        bytes({0x41, 0x90, 0x05}),
        bytes({0x90, 0x00, 0x90, 0x00, 0x41, 0x90, 0x03, 0x90, 0x04}),
        bytes({0x90, 0x05, 0x42, 0x90, 0xFF, 0x90, 0x01, 0x90, 0x02}),
        // Raw bytes to spare at the block's end: runs that add nothing.
        bytes({0x61, 0x62, 0x90, 0x01, 0x90, 0x01, 0x90, 0x01, 0x90, 0x01}),
        [] {
            // Literal stretches of 0 to 19 bytes, each ended by a run, an escape or a
            // count that is itself 0x90.
            Bytes raw;
            const uint8_t counts[] = {0x00, 0x01, 0x02, 0x90, 0xFF, 0x11};
            for (int len = 0; len < 20; ++len) {
                for (int i = 0; i < len; ++i)
                    raw.push_back(static_cast<uint8_t>('a' + (len + i) % 26));
                raw.push_back(0x90);
                raw.push_back(counts[len % 6]);
            }
            raw.insert(raw.end(), {'t', 'a', 'i', 'l', 'e', 'n', 'd', 's', 'h', 'e', 'r', 'e'});
            return raw;
        }(),
    };
    for (const Bytes& raw : streams) {
        const Bytes expected = undo_runs(raw);
        for (size_t cut = 0; cut <= raw.size(); ++cut) {
            SCOPED_TRACE(testing::Message() << raw.size() << " bytes cut at " << cut);
            // The block: exactly the bytes expected, then bytes that must stay as they are.
            Bytes block(expected.size() + 32, 0xEE);
            uint8_t* const limit = block.data() + expected.size();
            uint8_t last = 0, before = 0;
            uint8_t* d = flat::expand_runs(block.data(), limit, raw.data(), static_cast<uint32_t>(cut), last, before);
            d = flat::expand_runs(d, limit, raw.data() + cut, static_cast<uint32_t>(raw.size() - cut), last, before);
            ASSERT_EQ(d, limit);
            EXPECT_EQ(Bytes(block.data(), limit), expected);
            EXPECT_EQ(Bytes(limit, block.data() + block.size()), Bytes(32, 0xEE));
        }
    }
}
