// Methods 8 and 9 (and the answer to method 7) through the whole stub: code sequences
// packed by hand, the invalid-codes abort, and streams made by `compress`.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <string>
#include <vector>

#include "decoder_support.h"
#include "lzw_code_packing.h"
#include "format/lzw_widths.h"
#include "platform/memory_plan.h"

using namespace decoder_support;
using lzw_code_packing::method8;
using lzw_code_packing::pack;
using testing_support::bytes_of;
using testing_support::crc_of;
using testing_support::joined;
using testing_support::random_bytes;
using testing_support::repeated;

namespace {

constexpr uint8_t Method8 = format::method::CrunchedDynamic;
constexpr uint8_t Method9 = format::method::Squashed;
constexpr int Clear = lzw_code_packing::Clear;

// The run-length form of bytes: runs of 3 to 255 as byte 0x90 count, 0x90 as 0x90 0.
Bytes run_length(const Bytes& in)
{
    Bytes out;
    for (size_t i = 0; i < in.size();) {
        size_t n = 1;
        while (i + n < in.size() && in[i + n] == in[i] && n < 255)
            ++n;
        if (in[i] == 0x90) {
            out.insert(out.end(), {0x90, 0x00});
            n = 1;
        } else if (n >= 3) {
            out.insert(out.end(), {in[i], 0x90, static_cast<uint8_t>(n)});
        } else {
            out.push_back(in[i]);
            n = 1;
        }
        i += n;
    }
    return out;
}

// `compress -b bits` of data, its three-byte header checked and dropped.
Bytes compressed(const Bytes& data, int bits)
{
    testing_support::ScratchFolder folder;
    folder.write("in", data);
    std::string command = "compress -c -b" + std::to_string(bits) + " < '" + (folder.path() / "in").string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    Bytes out;
    if (pipe == nullptr)
        return out;
    for (int c; (c = std::fgetc(pipe)) != EOF;)
        out.push_back(static_cast<uint8_t>(c));
    int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 2)) // 2: no saving
        << status;
    EXPECT_GE(out.size(), 3u);
    if (out.size() < 3)
        return out;
    EXPECT_EQ(out[0], 0x1F);
    EXPECT_EQ(out[1], 0x9D);
    EXPECT_EQ(out[2], 0x80 | bits);
    return Bytes(out.begin() + 3, out.end());
}

Bytes sample_text(size_t size, unsigned seed)
{
    static const char* const words[] = {"squash ", "crunch ", "the ", "archive ", "\r\n", "of ", "DOS ",
                                        "files ", "\x90", "        ", "table "};
    return testing_support::random_words(words, size, seed);
}

} // namespace

TEST(DecoderLzwDynamic, CodeSequences)
{
    std::vector<int> fill9 = {65};
    fill9.insert(fill9.end(), 7935, 66); // entries 257 (AB) and 258 to 8191 (BB)
    std::vector<int> fill8 = {65};
    fill8.insert(fill8.end(), 3839, 66); // entries 257 to 4095
    std::vector<int> to511 = {65};
    to511.insert(to511.end(), 255, 66); // the last of them makes entry 511
    auto with = [](std::vector<int> v, std::initializer_list<int> more) {
        v.insert(v.end(), more);
        return v;
    };
    struct Case {
        const char* what;
        std::vector<int> codes;
        Bytes expected;
    } cases[] = {
        {"a code made by the code before", {65, 66, 257}, {0x41, 0x42, 0x41, 0x42}},
        {"the code being defined", {65, 257}, {0x41, 0x41, 0x41}},
        {"clear, then a new group", {65, 66, Clear, 67, 68, 257}, {0x41, 0x42, 0x43, 0x44, 0x43, 0x44}},
        {"a clear before any code", {Clear, 65, 66, 257}, {0x41, 0x42, 0x42, 0x42}},
        {"two clears, then the code being defined", {Clear, 65, Clear, 66, 257}, {0x41, 0x42, 0x42, 0x42}},
        {"a single code in a group of two bytes", {65}, {0x41}},
        {"10-bit codes after entry 511", with(to511, {511, 257}), joined({{0x41}, repeated(257, 0x42), {0x41, 0x42}})},
        {"method 9: the table full at 8191", with(fill9, {8191, 66, 8191, 257}),
         joined({{0x41}, repeated(7935 + 2 + 1 + 2, 0x42), {0x41, 0x42}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expect_decodes(Method9, pack(c.codes, 13), c.expected);
        if (c.codes.size() < 1000) {
            SCOPED_TRACE("method 8");
            expect_decodes(Method8, method8(pack(c.codes, 12)), c.expected);
        }
    }
    SCOPED_TRACE("method 8: the table full at 4095");
    expect_decodes(Method8, method8(pack(with(fill8, {4095, 66, 4095, 257}), 12)),
                   joined({{0x41}, repeated(3839 + 2 + 1 + 2, 0x42), {0x41, 0x42}}));
}

// Once the table is full, whole groups in the input window are read eight codes at a
// time; a clear amid one drops the rest of it, wherever in the group it falls, and the
// entries the next codes make are the ones the walk makes.
TEST(DecoderLzwDynamic, AClearAnywhereInAGroupOfTheFullTable)
{
    for (const auto& [method, width, fill] : {std::tuple{Method9, 13, 7935}, std::tuple{Method8, 12, 3839}}) {
        for (int k = 0; k < 8; ++k) {
            SCOPED_TRACE(testing::Message() << "method " << int(method) << ", " << k << " codes more before the clear");
            std::vector<int> codes = {65};
            codes.insert(codes.end(), fill + 16 + k, 66); // 16 + k codes of the full table
            codes.insert(codes.end(), {Clear, 67, 257});  // 257: the code being defined
            codes.insert(codes.end(), 40, 67);            // groups enough after it to read whole
            const Bytes data = pack(codes, width);
            const Bytes expected = joined({{0x41}, repeated(fill + 16 + k, 0x42), repeated(43, 0x43)});
            expect_decodes(method, method == Method8 ? method8(data) : data, expected);
        }
    }
}

// While the table grows, whole groups are read eight codes at a time too, at each
// width: a clear or a bad code amid one ends it wherever it falls.
TEST(DecoderLzwDynamic, AClearOrABadCodeAnywhereInAGroupOfEachWidth)
{
    // The first code of each width: one code defines nothing, then each defines one entry.
    struct Width {
        int bits;
        int first;
    };
    const Width widths[] = {{9, 0}, {10, 256}, {11, 768}, {12, 1792}, {13, 3840}};
    for (const auto& [method, widest] : {std::pair{Method8, 12}, std::pair{Method9, 13}}) {
        for (const Width& w : widths) {
            if (w.bits > widest)
                continue;
            for (int k = 0; k < 8; ++k) {
                SCOPED_TRACE(testing::Message() << "method " << int(method) << ", width " << w.bits << ", code "
                                                << k << " of a group");
                const int before = w.first + 8 + k; // codes before the one under test, in the second group
                std::vector<int> codes = {65};
                codes.insert(codes.end(), before - 1, 66);
                std::vector<int> cleared = codes;
                cleared.insert(cleared.end(), {Clear, 67, 257});
                cleared.insert(cleared.end(), 40, 67);
                const Bytes data = pack(cleared, widest);
                expect_decodes(method, method == Method8 ? method8(data) : data,
                               joined({{0x41}, repeated(before - 1, 0x42), repeated(43, 0x43)}));
                std::vector<int> bad = codes;
                bad.push_back(4095 + 4096 * (widest == 13)); // far above the next code
                bad.insert(bad.end(), 40, 67);
                const Bytes bad_data = pack(bad, widest);
                const Direct d = decode_directly(method, method == Method8 ? method8(bad_data) : bad_data);
                EXPECT_EQ(d.result, decoders::DecodeResult::InvalidCodes);
                EXPECT_EQ(text_of(d.out), text_of(joined({{0x41}, repeated(before - 1, 0x42)})));
            }
        }
    }
}

TEST(DecoderLzwDynamic, WhereTheDataEnds)
{
    Bytes eight = pack({65, 66, 67, 68, 69, 70, 71, 72}, 13); // one whole group of 9 bytes
    ASSERT_EQ(eight.size(), 9u);
    Bytes letters = bytes_of("ABCDEFGH");
    struct Case {
        const char* what;
        uint8_t method;
        Bytes data;
        Bytes expected;
    } cases[] = {
        {"method 9 without data", Method9, {}, {}},
        {"method 8 without data", Method8, {}, {}},
        {"method 8 with its leading byte alone", Method8, {0x0C}, {}},
        {"a last group of one byte holds no code", Method9, joined({eight, {0xFF}}), letters},
        {"a last group of two bytes holds one", Method9, joined({eight, {0x49, 0x00}}), bytes_of("ABCDEFGHI")},
        {"the rest of a group after a clear is not read", Method9,
         joined({pack({65, Clear}, 13), pack({66}, 13)}), {0x41, 0x42}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expect_decodes(c.method, c.data, c.expected);
    }
}

TEST(DecoderLzwDynamic, RunLengthStageOnlyForMethod8)
{
    std::vector<int> codes = {0x41, 0x90, 0x04};
    expect_decodes(Method8, method8(pack(codes, 12)), repeated(4, 0x41));
    expect_decodes(Method9, pack(codes, 13), {0x41, 0x90, 0x04});
}

TEST(DecoderLzwDynamic, InvalidCodesAbort)
{
    struct Case {
        const char* what;
        uint8_t method;
        Bytes data;
        std::string tail;
        std::string after;
    } cases[] = {
        {"method 8 leading byte 13", Method8, joined({{0x0D}, pack({65}, 12)}), " /P", InvalidCodes},
        {"method 8 leading byte 13, quiet", Method8, joined({{0x0D}, pack({65}, 12)}), " /P /Q",
         InvalidCodes.substr(1)},
        {"a first code above 255", Method9, pack({257}, 13), " /P", InvalidCodes},
        {"a first code above 255 after a clear", Method9, pack({Clear, 300}, 13), " /P", InvalidCodes},
        {"a code above NextCode, the bytes before it unwritten", Method9, pack({65, 66, 259}, 13), " /P",
         InvalidCodes},
        {"after a clear, 257 is above NextCode", Method8, method8(pack({65, 66, Clear, 257}, 12)), " /P",
         InvalidCodes},
        {"testing only", Method9, pack({65, 300}, 13), " /T", InvalidCodes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Decoded d = decode_entry(c.method, c.data, 0, c.tail);
        EXPECT_EQ(d.after, c.after);
        EXPECT_EQ(d.status, 1);
    }
}

TEST(DecoderLzwDynamic, StreamsOfCompress)
{
    struct Case {
        const char* what;
        Bytes original;
    } cases[] = {
        {"empty", {}},
        {"one byte", {0x90}},
        {"short text", bytes_of("to be or not to be, that is the question")},
        {"text that fills the table", sample_text(400000, 1)},
        {"random bytes, with clear codes", random_bytes(200000, 2)},
        {"long runs", joined({repeated(70000, 'a'), repeated(5000, 0), random_bytes(3000, 3), repeated(600, 0x90)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            SCOPED_TRACE("compress -b13 as method 9");
            Decoded d = decode_entry(Method9, compressed(c.original, 13), crc_of(c.original), " /T");
            EXPECT_EQ(d.after, " - okay");
            EXPECT_EQ(d.status, 0);
        }
        {
            SCOPED_TRACE("compress -b12 over the run-length form as method 8");
            Decoded d = decode_entry(Method8, method8(compressed(run_length(c.original), 12)), crc_of(c.original),
                                     " /T");
            EXPECT_EQ(d.after, " - okay");
            EXPECT_EQ(d.status, 0);
        }
    }
}

TEST(DecoderLzwDynamic, FilesAndPasswords)
{
    // Two entries in one archive, extracted to files; then the same enciphered, when
    // every group is read byte by byte through the key.
    Bytes text = sample_text(150000, 7);
    Bytes noise = random_bytes(50000, 8);
    std::string password = "SECRET";
    auto entry = [](const char* name, uint8_t method, Bytes data, const Bytes& original) {
        testing_support::EntrySpec e;
        e.name = name;
        e.method = method;
        e.data = std::move(data);
        e.crc = crc_of(original);
        return e;
    };
    auto enciphered = [&](Bytes data) {
        for (size_t i = 0; i < data.size(); ++i)
            data[i] ^= static_cast<uint8_t>(password[i % password.size()]);
        return data;
    };
    Bytes a9 = compressed(text, 13), b8 = method8(compressed(run_length(noise), 12));
    struct Case {
        const char* what;
        std::vector<testing_support::EntrySpec> entries;
        std::string tail;
    } cases[] = {
        {"plain", {entry("A.TXT", Method9, a9, text), entry("B.BIN", Method8, b8, noise)}, ""},
        {"enciphered",
         {entry("A.TXT", Method9, enciphered(a9), text), entry("B.BIN", Method8, enciphered(b8), noise)},
         " /G" + password},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::ScratchFolder folder;
        folder.write("X.EXE", testing_support::self_extracting(testing_support::archive_of(c.entries)));
        testing_support::StubRun r = testing_support::run_in(folder, "X.EXE", c.tail);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(folder.read("A.TXT"), text);
        EXPECT_EQ(folder.read("B.BIN"), noise);
    }
}

TEST(DecoderLzwDynamic, RefusedWrites)
{
    // Method 9 ends the entry at a refused write; so does method 8 inside a string.
    // Neither has a write-error message: the CRC comparison reports the entry.
    Bytes text = sample_text(120000, 4);
    struct Case {
        uint8_t method;
        Bytes data;
    } cases[] = {
        {Method9, compressed(text, 13)},
        {Method8, method8(compressed(run_length(text), 12))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        testing_support::EntrySpec e;
        e.method = c.method;
        e.data = c.data;
        e.crc = crc_of(text);
        testing_support::ScratchFolder folder;
        folder.write("X.EXE", testing_support::self_extracting(testing_support::archive_of({e})));
        host::Machine m = testing_support::machine_in(folder, "X.EXE", "");
        m.faults.write_fails_after = 0;
        testing_support::StubRun r = testing_support::run(m);
        EXPECT_EQ(r.console, testing_support::banner() + testing_support::archive_line("C:\\X.EXE") +
                                 testing_support::progress_line(c.method, "A.TXT") + CrcWarning);
        EXPECT_EQ(r.status, 1);
    }
}

// The host copies strings from its history where DOS walks them (window 0); a small
// window mixes both. Long text makes strings leave the history and the history slide;
// runs make the code a step defines; noise after text makes compress clear.
TEST(DecoderLzwDynamic, HistoryGivesWhatTheWalkGives)
{
    const Bytes text = sample_text(6 << 20, 21);
    Bytes mixed = sample_text(200000, 22);
    const Bytes noise = random_bytes(300000, 23);
    mixed.insert(mixed.end(), noise.begin(), noise.end());
    const Bytes runs(70000, 'z');
    for (const Bytes* original : {&text, static_cast<const Bytes*>(&mixed), &runs}) {
        const Bytes data = compressed(*original, 13);
        testing_support::EntrySpec e;
        e.method = Method9;
        e.data = data;
        e.crc = crc_of(*original);
        testing_support::ScratchFolder folder;
        folder.write("X.EXE", testing_support::self_extracting(testing_support::archive_of({e})));
        for (uint32_t window : {0u, 16u, 4096u, history::WindowMax}) {
            SCOPED_TRACE(testing::Message() << original->size() << " bytes, window " << window);
            host::Machine m = testing_support::machine_in(folder, "X.EXE", "");
            m.string_history_window = window;
            testing_support::StubRun r = testing_support::run(m);
            EXPECT_EQ(r.status, 0) << r.console;
            EXPECT_TRUE(folder.read("A.TXT") == *original);
            std::filesystem::remove(folder.path() / "A.TXT");
        }
    }
}

// After a refused write whose lost bytes leave the CRC right, the stub looks for the
// next header from the decoder's last window: the history's batched hand-over must stop
// after the very code the walk stops after.
TEST(DecoderLzwDynamic, HistoryStopsWhereTheWalkStopsOnARefusedWrite)
{
    const Bytes text = sample_text(400000, 24);
    const Bytes data = compressed(text, 13);
    auto run = [&](uint16_t crc, uint64_t fails_after, uint32_t window, Bytes* written) {
        testing_support::EntrySpec e;
        e.method = Method9;
        e.data = data;
        e.crc = crc;
        testing_support::ScratchFolder folder;
        folder.write("X.EXE", testing_support::self_extracting(
                                  testing_support::archive_of({e, testing_support::stored("B.TXT", "after")})));
        host::Machine m = testing_support::machine_in(folder, "X.EXE", "");
        m.string_history_window = window;
        m.faults.write_fails_after = fails_after;
        // A small ReadBuffer, so that the scan starts close to where the decoder stopped.
        m.program_block_limit = plan::program_paragraphs(1024);
        testing_support::StubRun r = testing_support::run(m);
        if (written)
            *written = folder.read("A.TXT");
        return r;
    };
    for (uint64_t fails_after : {36864u, 73728u, 150000u}) {
        SCOPED_TRACE(fails_after);
        Bytes written;
        run(0, fails_after, 0, &written);
        ASSERT_LT(written.size(), text.size());
        const uint16_t crc = crc_of(written);
        testing_support::StubRun walk = run(crc, fails_after, 0, nullptr);
        testing_support::StubRun kept = run(crc, fails_after, history::WindowMax, nullptr);
        // A's CRC is right, so the header scan starts inside its data.
        EXPECT_EQ(walk.console.find("A.TXT" + std::string(8, '\0') + CrcWarning), std::string::npos) << walk.console;
        EXPECT_EQ(kept.console, walk.console);
        EXPECT_EQ(kept.status, walk.status);
        EXPECT_EQ(kept.machine.read_sizes, walk.machine.read_sizes); // the file read no further
    }
}

// Method 8's strings from the history pass the run-length stage in batches, where the
// walk passes each string as it is made: markers and counts fall on string boundaries,
// counts are markers, runs follow runs, and a run may fill the OutputBuffer past a
// flush. The raw bytes need not be a run-length form compress's peers would write.
// Methods 8 and 9 keep a place as one word and make the next code's with an add: the
// length grows by one, the first byte stays, and the markers stop at MarkersMany, as
// markers_with counts them, rather than carry out of the word.
TEST(DecoderLzwDynamic, APlaceWordIsAStringPlace)
{
    const history::PlaceWord shape = history::shape(300, 'x', 254);
    const history::PlaceWord one_more = history::longer(shape, true);
    const history::PlaceWord many = history::longer(one_more, true);
    EXPECT_EQ(history::length_of(many), 302);
    EXPECT_EQ(history::first_of(many), 'x');
    EXPECT_EQ(history::markers_of(one_more), history::MarkersMany);
    EXPECT_EQ(history::markers_of(many), history::MarkersMany);
    EXPECT_EQ(history::markers_of(history::longer(history::shape(2, 'y', 7), false)), 7);
    // Stored as a word, read as a StringPlace.
    history::set_word(300, many | 123456u);
    const history::StringPlace p = history::place_of(300);
    EXPECT_EQ(p.Start, 123456u);
    EXPECT_EQ(p.Length, 302);
    EXPECT_EQ(p.First, 'x');
    EXPECT_EQ(p.Markers, history::MarkersMany);
}

TEST(DecoderLzwDynamic, HistoryThroughTheRunLengthStageGivesWhatTheWalkGives)
{
    static const char* const marked[] = {"\x90", "\x90\x90", "\x90", "\x01", "A", "AB", "\xff\x90", "\x05"};
    const Bytes markers = testing_support::random_words(marked, 200000, 31);
    struct Case {
        const char* what;
        Bytes raw;
    } cases[] = {
        {"text in run-length form, sliding the history", run_length(sample_text(5 << 20, 32))},
        {"markers everywhere, noise between for clears", joined({markers, random_bytes(150000, 33), markers})},
        {"runs longer than the OutputBuffer", joined({repeated(40000, 'a'), {0x90, 0xff}, repeated(30000, 'b')})},
    };
    for (const Case& c : cases) {
        const Bytes expected = undo_runs(c.raw);
        const Bytes data = method8(compressed(c.raw, 12));
        for (uint32_t window : {0u, 16u, 4096u, history::WindowMax}) {
            SCOPED_TRACE(testing::Message() << c.what << ", window " << window);
            const Extracted x = extracted_with(Method8, data, crc_of(expected), window);
            EXPECT_EQ(x.run.status, 0) << x.run.console;
            EXPECT_TRUE(x.file == expected);
        }
    }
}

TEST(DecoderLzwDynamic, HistoryThroughTheRunLengthStageStopsWhereTheWalkStops)
{
    // Long runs, so that a flush also falls inside a run.
    const Bytes raw = run_length(joined({sample_text(300000, 34), repeated(3000, 'r'), sample_text(100000, 35)}));
    expect_history_stops_like_the_walk(Method8, method8(compressed(raw, 12)), {0, 36864, 73728, 150000, 300000});
}

// A bad code ends the entry; what came before it is in the OutputBuffer, for the caller
// to flush (selfx extract does), whether the strings were walked or copied.
TEST(DecoderLzwDynamic, BytesBeforeABadCodeReachTheBuffer)
{
    for (uint8_t method : {Method8, Method9}) {
        SCOPED_TRACE(method);
        const std::vector<int> codes = {65, 66, 257, 260}; // 260: above NextCode
        const Direct d = decode_directly(method, method == Method8 ? method8(pack(codes, 12)) : pack(codes, 13));
        EXPECT_EQ(d.result, decoders::DecodeResult::InvalidCodes);
        EXPECT_EQ(text_of(d.out), "ABAB");
    }
}

TEST(DecoderMethod7, ReportedAndLeftEmpty)
{
    struct Case {
        const char* what;
        uint16_t crc;
        std::string warning;
        int status;
    } cases[] = {
        {"a CRC other than 0 is reported", 0x1234, CrcWarning, 1},
        {"a CRC of 0 matches the empty file", 0, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::EntrySpec e;
        e.method = 7;
        e.crc = c.crc;
        testing_support::ScratchFolder folder;
        folder.write("X.EXE", testing_support::self_extracting(testing_support::archive_of({e})));
        testing_support::StubRun r = testing_support::run_in(folder, "X.EXE", "");
        EXPECT_EQ(r.console, testing_support::banner() + testing_support::archive_line("C:\\X.EXE") +
                                 testing_support::progress_line(7, "A.TXT") +
                                 "\r\narchive format 7 not yet supported" + c.warning);
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(folder.exists("A.TXT"));
        EXPECT_TRUE(folder.read("A.TXT").empty());
    }
}
