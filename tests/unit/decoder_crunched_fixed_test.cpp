// Methods 5 and 6 through the whole stub: the hashed string table, the code packing,
// the run-length stage of method 6, and the stack-overflow abort on a looping chain.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decoder_support.h"
#include "format/crunched_slots.h"
#include "lzw_code_packing.h"

using namespace decoder_support;
using lzw_code_packing::pack_fixed;
using testing_support::bytes;
using testing_support::bytes_of;
using testing_support::crc_of;

namespace {

constexpr uint8_t Method5 = format::method::CrunchedFixed;
constexpr uint8_t Method6 = format::method::CrunchedFixedRle;
constexpr uint16_t None = format::NoSlot;

// The compressor's side of the table, kept apart from the decoder's: the slots both
// take come from format::place_string, which the worked streams below pin down.
struct CrunchTable {
    struct Entry {
        uint16_t next = None, predecessor = None;
        uint8_t character = 0x3F;
        bool used = false;
    };
    std::vector<Entry> t = std::vector<Entry>(format::CrunchedSlots);
    int free = format::CrunchedSlots;

    bool used(uint16_t slot) const { return t[slot].used; }
    uint16_t next(uint16_t slot) const { return t[slot].next; }
    void set_next(uint16_t slot, uint16_t to) { t[slot].next = to; }

    static uint16_t hash(uint16_t p, uint8_t c) { return format::crunched_hash(p, c); }
    void add(uint16_t p, uint8_t c)
    {
        --free;
        const uint16_t slot = format::place_string(*this, p, c);
        t[slot] = {None, p, c, true};
    }
    int find(uint16_t p, uint8_t c) const
    {
        for (uint16_t e = hash(p, c); e != None && t[e].used; e = t[e].next)
            if (t[e].predecessor == p && t[e].character == c)
                return e;
        return -1;
    }
    CrunchTable()
    {
        for (int c = 0; c < 256; ++c)
            add(None, static_cast<uint8_t>(c));
    }
};

std::vector<uint16_t> crunch_codes(const Bytes& in)
{
    std::vector<uint16_t> codes;
    if (in.empty())
        return codes;
    CrunchTable table;
    int w = table.find(None, in[0]);
    for (size_t i = 1; i < in.size(); ++i) {
        int x = table.find(static_cast<uint16_t>(w), in[i]);
        if (x >= 0) {
            w = x;
            continue;
        }
        codes.push_back(static_cast<uint16_t>(w));
        if (table.free > 0)
            table.add(static_cast<uint16_t>(w), in[i]);
        w = table.find(None, in[i]);
    }
    codes.push_back(static_cast<uint16_t>(w));
    return codes;
}

// Words drawn at random: long enough to fill the table and decode on with it full.
Bytes sample_text(size_t size, unsigned seed)
{
    static const char* const words[] = {"alpha ", "beta ", "gamma ", "delta\r\n", "epsilon ", "zeta ",
                                        "eta ", "theta ", "\x90\x90 ", "iota ", "kappa\t"};
    return testing_support::random_words(words, size, seed);
}

} // namespace

TEST(DecoderCrunchedFixed, SmallStreams)
{
    const Bytes abab = bytes({0x41, 0x42, 0x41, 0x42, 0x41, 0x42, 0x41});
    struct Case {
        const char* what;
        Bytes data;
        Bytes expected5;
        Bytes expected6;
    } cases[] = {
        {"codes 165, 130, 3430, 2443: 2443 is the entry its own step makes",
         bytes({0x0A, 0x50, 0x82, 0xD6, 0x69, 0x8B}), abab, abab},
        {"then 887 and 2443, the entries that 3430 and 2443 made",
         bytes({0x0A, 0x50, 0x82, 0xD6, 0x69, 0x8B, 0x37, 0x79, 0x8B}),
         bytes({0x41, 0x42, 0x41, 0x42, 0x41, 0x42, 0x41, 0x42, 0x41, 0x41, 0x42, 0x41}),
         bytes({0x41, 0x42, 0x41, 0x42, 0x41, 0x42, 0x41, 0x42, 0x41, 0x41, 0x42, 0x41})},
        {"an odd number of codes leaves a half byte that ends the data",
         bytes({0x0A, 0x50, 0x82, 0xD6, 0x60}), bytes({0x41, 0x42, 0x41, 0x42}), bytes({0x41, 0x42, 0x41, 0x42})},
        {"one byte holds no code", bytes({0x0A}), {}, {}},
        {"the fourth byte alone holds no code", bytes({0x0A, 0x50, 0x82, 0xD6}), bytes({0x41, 0x42}), bytes({0x41, 0x42})},
        {"no data", {}, {}, {}},
        {"a first code naming a free entry gives its template byte", bytes({0x74, 0xE0}), bytes({0x3F}), bytes({0x3F})},
        {"single bytes sit where the hash puts them, 0xF2 probed past slot 4095 to 48",
         bytes({0x80, 0x00, 0x00, 0x04, 0x00, 0xA5, 0x08, 0x20, 0x30, 0x37, 0x04, 0xFF}),
         bytes({0x00, 0x01, 0x02, 0x41, 0x42, 0xF2, 0xFF, 0x90}), bytes({0x00, 0x01, 0x02, 0x41, 0x42, 0xF2, 0xFF})},
        {"codes 165, 1000, 1000: a free entry's string does not change the first byte repeated after it",
         bytes({0x0A, 0x53, 0xE8, 0x3E, 0x80}), bytes({0x41, 0x41, 0x41, 0x3F, 0x41}),
         bytes({0x41, 0x41, 0x41, 0x3F, 0x41})},
        {"method 6 expands a run, method 5 keeps the bytes", pack_fixed(crunch_codes(bytes({0x41, 0x90, 0x05}))),
         bytes({0x41, 0x90, 0x05}), Bytes(5, 0x41)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            SCOPED_TRACE("method 5");
            expect_decodes(Method5, c.data, c.expected5);
        }
        {
            SCOPED_TRACE("method 6");
            expect_decodes(Method6, c.data, c.expected6);
        }
    }
}

TEST(DecoderCrunchedFixed, FullTableRoundTrips)
{
    // 300,000 bytes make far more than the 3,840 inserts the table holds; decoding
    // goes on with the full table. Each entry starts from the template again, so the
    // second copy in one archive decodes the same.
    Bytes text = sample_text(300000, 5);
    std::vector<uint16_t> codes = crunch_codes(text);
    ASSERT_GT(codes.size(), 3840u * 4);
    Bytes data = pack_fixed(codes);
    testing_support::EntrySpec e;
    e.method = Method5;
    e.name = "A.TXT";
    e.data = data;
    e.crc = crc_of(text);
    testing_support::EntrySpec f = e;
    f.name = "B.TXT";
    testing_support::ScratchFolder folder;
    folder.write("X.EXE", testing_support::self_extracting(testing_support::archive_of({e, f})));
    testing_support::StubRun r = testing_support::run_in(folder, "X.EXE", "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(folder.read("A.TXT"), text);
    EXPECT_EQ(folder.read("B.TXT"), text);

    // Method 6 over the run-length form of the text: its pairs 0x90 0x90 are escaped.
    Bytes rle;
    for (uint8_t b : text) {
        rle.push_back(b);
        if (b == 0x90)
            rle.push_back(0x00);
    }
    Decoded d = decode_entry(Method6, pack_fixed(crunch_codes(rle)), crc_of(text), " /T");
    EXPECT_EQ(d.after, " - okay");
    EXPECT_EQ(d.status, 0);
}

TEST(DecoderCrunchedFixed, LoopingChainIsAStackOverflow)
{
    // Slot 1870 is free and hash(1870, 0x3F) is 1870 itself. The first code 1870 gives
    // the template byte; the second, still free, makes entry 1870 = (1870, 0x3F), a
    // chain that loops; the third walks it until the bound.
    ASSERT_FALSE(CrunchTable().t[1870].used);
    ASSERT_EQ(CrunchTable::hash(1870, 0x3F), 1870);
    Bytes data = pack_fixed({1870, 1870, 1870});
    for (uint8_t method : {Method5, Method6}) {
        SCOPED_TRACE(method);
        Decoded d = decode_entry(method, data, 0);
        EXPECT_EQ(d.after, "\r\nAbort: Stack overflow"); // no bell, and the buffer is not written
        EXPECT_EQ(d.status, 1);
    }
}

// The host copies strings from its history, and from its dictionary once the table is
// full, where DOS walks them (window 0); a small window mixes both. Method 6 passes the
// copies through the run-length stage in batches: markers and counts fall on string
// boundaries, counts are markers and runs follow runs. A run of one byte makes strings
// of up to 3,840 bytes, more than the dictionary holds, which are then walked.
TEST(DecoderCrunchedFixed, HistoryGivesWhatTheWalkGives)
{
    static const char* const marked[] = {"\x90", "\x90\x90", "\x90", "\x01", "A", "AB", "\xff\x90", "\x05"};
    struct Case {
        const char* what;
        Bytes raw;
    } cases[] = {
        {"text, sliding the history", sample_text(5 << 20, 41)},
        {"markers everywhere, then noise",
         testing_support::joined({testing_support::random_words(marked, 300000, 42),
                                  testing_support::random_bytes(100000, 43)})},
        {"one long run", Bytes(8 << 20, 'a')},
    };
    for (const Case& c : cases) {
        const Bytes data = pack_fixed(crunch_codes(c.raw));
        for (uint8_t method : {Method5, Method6}) {
            const Bytes expected = method == Method5 ? c.raw : undo_runs(c.raw);
            for (uint32_t window : {0u, 16u, 4096u, history::WindowMax}) {
                SCOPED_TRACE(testing::Message() << c.what << ", method " << int(method) << ", window " << window);
                const Extracted x = extracted_with(method, data, crc_of(expected), window);
                EXPECT_EQ(x.run.status, 0) << x.run.console;
                EXPECT_TRUE(x.file == expected);
            }
        }
    }
}

TEST(DecoderCrunchedFixed, HistoryStopsWhereTheWalkStopsOnARefusedWrite)
{
    const Bytes text = pack_fixed(crunch_codes(sample_text(400000, 44)));
    for (uint8_t method : {Method5, Method6}) {
        SCOPED_TRACE(method);
        expect_history_stops_like_the_walk(method, text, {0, 36864, 73728, 150000, 300000});
    }
    // Method 6 stops only where a flush fails inside a run: with runs most of the
    // output, most flushes do, the later ones with the table full.
    static const char* const runs[] = {"x\x90\xff", "y\x90\x80", "ab", "cd ", "e"};
    const Bytes data = pack_fixed(crunch_codes(testing_support::random_words(runs, 200000, 45)));
    expect_history_stops_like_the_walk(Method6, data, {65024, 40 * 65024, 41 * 65024 + 1000});
}

// The looping chain's abort: what came before it is in the OutputBuffer, for the caller
// to flush (selfx extract does), whether the strings were walked or copied.
TEST(DecoderCrunchedFixed, BytesBeforeALoopingChainReachTheBuffer)
{
    for (uint8_t method : {Method5, Method6}) {
        SCOPED_TRACE(method);
        const Direct d = decode_directly(method, pack_fixed({1870, 1870, 1870}));
        EXPECT_EQ(d.result, decoders::DecodeResult::StackOverflow);
        EXPECT_EQ(text_of(d.out), "???");
    }
}

TEST(DecoderCrunchedFixed, RefusedWriteIsLeftToTheCrcCheck)
{
    // Unlike methods 1 to 4, a refused write does not end the run: the bytes are lost
    // and the CRC comparison reports the entry.
    Bytes text = sample_text(100000, 9);
    for (uint8_t method : {Method5, Method6}) {
        SCOPED_TRACE(method);
        testing_support::EntrySpec e;
        e.method = method;
        e.data = pack_fixed(crunch_codes(text));
        e.crc = crc_of(text);
        testing_support::ScratchFolder folder;
        folder.write("X.EXE", testing_support::self_extracting(testing_support::archive_of({e})));
        host::Machine m = testing_support::machine_in(folder, "X.EXE", "");
        m.faults.write_fails_after = 0;
        testing_support::StubRun r = testing_support::run(m);
        EXPECT_EQ(r.console, testing_support::banner() + testing_support::archive_line("C:\\X.EXE") +
                                 testing_support::progress_line(method, "A.TXT") + CrcWarning);
        EXPECT_EQ(r.status, 1);
    }
}
