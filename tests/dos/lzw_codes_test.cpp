// Methods 8 and 9 on DOS take their common codes in a loop by hand and hand every other
// code back to the compiled loop: a clear, a code equal to NextCode, a code whose entry
// widens the codes, codes once the table is full, a string at the OutputBuffer's edge,
// a code group the window cannot give whole, a marker of the run-length stage in a
// string or at its edge, an enciphered entry. Random code streams that land on each,
// run by SELFX.EXE under DOSBox and by the host build: the same bytes, and the bytes
// the codes stand for. Methods 5 and 6 take theirs by hand once the table is full and
// hand back the same edges, a code whose one byte or two the window lacks, and a walk
// that never ends.
#include <gtest/gtest.h>

#include <random>

#include "side_by_side.h"
#include "unit/decoder_support.h"
#include "unit/lzw_code_packing.h"
#include "format/crunched_slots.h"
#include "writer/encoders.h"

using namespace side_by_side;
using namespace testing_support;

namespace {

struct CodeStream {
    std::vector<int> codes;
    Bytes bytes; // what the codes stand for, before any run-length stage
};

// Which codes a stream holds, in 1,000: clears, each followed by a literal, then
// literals, then codes being defined; the rest are codes of the table, most of them
// recent, whose strings are long.
struct Mix {
    unsigned clears;
    unsigned literals;
    unsigned defined;
};
constexpr Mix Common = {0, 450, 100};
constexpr Mix WithClears = {4, 450, 100};
constexpr Mix LongStrings = {0, 0, 550};

// `count` codes after a first literal, literals drawn from `alphabet`. Strings stay
// under 300 bytes.
CodeStream random_codes(unsigned seed, size_t count, int max_width, const Bytes& alphabet, Mix mix)
{
    std::mt19937 random(seed);
    const int table_size = static_cast<int>(format::table_size(static_cast<uint8_t>(max_width)));
    std::vector<Bytes> table(static_cast<size_t>(table_size));
    for (int i = 0; i < 256; ++i)
        table[static_cast<size_t>(i)] = {static_cast<uint8_t>(i)};
    int next = format::FirstFreeCode;
    Bytes last; // the string of the code before; none at the start
    CodeStream s;
    auto take = [&](int code) {
        Bytes string = code < next ? table[static_cast<size_t>(code)] : last;
        if (code >= next)
            string.push_back(last[0]); // the code being defined
        // After a clear the first code's entry is 256, which no code reaches.
        if (!last.empty() && next < table_size) {
            table[static_cast<size_t>(next)] = last;
            table[static_cast<size_t>(next++)].push_back(string[0]);
        }
        s.codes.push_back(code);
        s.bytes.insert(s.bytes.end(), string.begin(), string.end());
        last = string;
    };
    auto literal = [&] { return alphabet[random() % alphabet.size()]; };
    take(alphabet[0]);
    for (size_t i = 0; i < count; ++i) {
        const unsigned r = random() % 1000;
        int code = literal();
        if (r < mix.clears) {
            s.codes.push_back(lzw_code_packing::Clear);
            next = format::ClearCode;
        } else if (r < mix.literals) {
        } else if (r < mix.literals + mix.defined) {
            if (next < table_size && next != format::ClearCode)
                code = next;
        } else if (next > format::FirstFreeCode) {
            const int defined = next - format::FirstFreeCode;
            const int back = static_cast<int>(random() % static_cast<unsigned>(r < 800 ? std::min(defined, 32) : defined));
            code = next - 1 - back;
        }
        if (code != lzw_code_packing::Clear && code >= format::FirstFreeCode &&
            (code < next ? table[static_cast<size_t>(code)].size() : last.size()) >= 300)
            code = literal();
        take(code);
    }
    return s;
}

struct Stream {
    const char* name;
    uint8_t method;
    CodeStream codes;
};

Bytes original_of(const Stream& s)
{
    return s.method == format::method::CrunchedDynamic ? decoder_support::undo_runs(s.codes.bytes) : s.codes.bytes;
}

EntrySpec entry_with(uint8_t method, const char* name, Bytes data, const Bytes& original, const std::string& key)
{
    EntrySpec e;
    e.method = method;
    e.name = name;
    e.data = std::move(data);
    for (size_t i = 0; !key.empty() && i < e.data.size(); ++i)
        e.data[i] ^= static_cast<uint8_t>(key[i % key.size()]);
    e.crc = crc_of(original);
    e.uncompressed_size = static_cast<uint32_t>(original.size());
    return e;
}

EntrySpec entry_of(const Stream& s, const std::string& key = "")
{
    const bool crunched = s.method == format::method::CrunchedDynamic;
    return entry_with(s.method, s.name,
                      crunched ? lzw_code_packing::method8(lzw_code_packing::pack(s.codes.codes, 12))
                               : lzw_code_packing::pack(s.codes.codes, 13),
                      original_of(s), key);
}

// Methods 5 and 6: files the writer codes.
struct FixedStream {
    const char* name;
    uint8_t method;
    Bytes original;
};

EntrySpec entry_of(const FixedStream& s, const std::string& key = "")
{
    const bool runs = s.method == format::method::CrunchedFixedRle;
    return entry_with(s.method, s.name, writer::encode_crunched_fixed(s.original, {runs}), s.original, key);
}

// Words that fill the table in a few thousand codes and read on with it full, among them
// markers, a run and a literal marker for the run-length stage; and one phrase over and
// over, whose strings grow long and cross the OutputBuffer's edge often.
std::vector<FixedStream> fixed_streams()
{
    static const char* const words[] = {"an ", "ox ", "\x90", "zzzzzz ", "\x90\x90 ", "at\r\n", "ibex ", "ma\x90 "};
    const Bytes text = random_words(words, 120000, 7);
    Bytes phrase = random_words(words, 700, 8), long_strings;
    while (long_strings.size() < 120000)
        long_strings.insert(long_strings.end(), phrase.begin(), phrase.end());
    constexpr uint8_t Five = format::method::CrunchedFixed, Six = format::method::CrunchedFixedRle;
    return {{"WORDS.6", Six, text}, {"WORDS.5", Five, text}, {"LONG.6", Six, long_strings}, {"LONG.5", Five, long_strings}};
}

// Markers often, counts of 0 (a literal 0x90) and 3, so that runs and markers fall
// inside strings and at both their edges.
const Bytes WithMarkers = {'A', 0x90, 0x00, 0x03, 'B', 0x90, 'C', 0x04};
const Bytes Letters = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'};

std::vector<Stream> streams()
{
    constexpr uint8_t Crunched = format::method::CrunchedDynamic, Squashed = format::method::Squashed;
    // 9,000 codes with no clear fill method 9's 8,192 entries and read on, as 5,000
    // fill method 8's 4,096. Long strings cross the OutputBuffer's edge often.
    return {{"FULL.9", Squashed, random_codes(1, 9000, 13, Letters, Common)},
            {"CLEARS.9", Squashed, random_codes(2, 6000, 13, WithMarkers, WithClears)},
            {"LONG.9", Squashed, random_codes(5, 3000, 13, Letters, LongStrings)},
            {"FULL.8", Crunched, random_codes(3, 5000, 12, WithMarkers, Common)},
            {"CLEARS.8", Crunched, random_codes(4, 6000, 12, WithMarkers, WithClears)},
            {"LONG.8", Crunched, random_codes(6, 3000, 12, WithMarkers, LongStrings)}};
}

} // namespace

TEST(DosLzwCodes, EveryHandBackPointGivesTheHostsBytes)
{
    const std::vector<Stream> all = streams();
    const std::vector<FixedStream> fixed = fixed_streams();
    std::vector<EntrySpec> entries;
    for (const Stream& s : all)
        entries.push_back(entry_of(s));
    for (const FixedStream& s : fixed)
        entries.push_back(entry_of(s));
    Scenario scenario;
    scenario.files["X.EXE"] = self_extracting(archive_of(entries));
    for (const char* tail : {" /T", ""}) {
        SCOPED_TRACE(tail);
        scenario.tail = tail;
        Outcome dos = under_dosbox(scenario);
        expect_same(dos, on_host(scenario));
        EXPECT_EQ(dos.status, 0) << dos.console;
        if (*tail == '\0') {
            for (const Stream& s : all)
                EXPECT_EQ(dos.drive[s.name], original_of(s)) << s.name;
            for (const FixedStream& s : fixed)
                EXPECT_EQ(dos.drive[s.name], s.original) << s.name;
        }
    }
}

// Slot 1870 is free and hash(1870, 0x3F) is 1870 itself: the first two codes make entry
// 1870 a chain that loops, the byte 0 fills the table, and the hand-written loop meets
// the loop in the full table. It hands the code back, and the compiled loop's walk
// reaches its bound: the stack-overflow abort, as on the host.
TEST(DosLzwCodes, LoopingChainInTheFullTableIsAStackOverflow)
{
    // The first insert, the byte 0's, finds its slot free.
    const uint16_t zero = format::crunched_hash(format::NoSlot, 0);
    ASSERT_NE(zero, 1870);
    std::vector<uint16_t> codes = {1870, 1870};
    codes.insert(codes.end(), 3900, zero);
    codes.push_back(1870);
    const Bytes data = lzw_code_packing::pack_fixed(codes);
    for (uint8_t method : {format::method::CrunchedFixed, format::method::CrunchedFixedRle}) {
        SCOPED_TRACE(method);
        Scenario scenario;
        scenario.files["X.EXE"] = self_extracting(archive_of({entry_with(method, "LOOP", data, {}, "")}));
        scenario.tail = " /T";
        Outcome dos = under_dosbox(scenario);
        expect_same(dos, on_host(scenario));
        EXPECT_NE(dos.console.find("Abort: Stack overflow"), std::string::npos) << dos.console;
        EXPECT_EQ(dos.status, 1);
    }
}

TEST(DosLzwCodes, EncipheredEntriesGiveTheHostsBytes)
{
    std::vector<Stream> enciphered;
    for (const Stream& s : streams())
        if (std::string(s.name).starts_with("CLEARS"))
            enciphered.push_back(s);
    ASSERT_EQ(enciphered.size(), 2u);
    const FixedStream fixed = fixed_streams()[0];
    Scenario scenario;
    scenario.files["X.EXE"] = self_extracting(
        archive_of({entry_of(enciphered[0], "KEY"), entry_of(enciphered[1], "KEY"), entry_of(fixed, "KEY")}));
    scenario.tail = " /Gkey";
    Outcome dos = under_dosbox(scenario);
    expect_same(dos, on_host(scenario));
    EXPECT_EQ(dos.status, 0) << dos.console;
    for (const Stream& s : enciphered)
        EXPECT_EQ(dos.drive[s.name], original_of(s)) << s.name;
    EXPECT_EQ(dos.drive[fixed.name], fixed.original);
}
