// Files coded by every method, made by the writer, run by SELFX.EXE under DOSBox and by
// the host build: the same transcripts, statuses and files, byte for byte.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>

#include "side_by_side.h"
#include "unit/writer_round_trip.h"
#include "writer/encoders.h"

using namespace side_by_side;
using namespace testing_support;

namespace {

// Gives the data as an entry of that method stores it. Methods 1 and 2 fall to the default and
// keep the bytes unchanged; 5 and 6 share an encoder and differ only in its flag.
Bytes code(uint8_t method, const Bytes& original)
{
    switch (method) {
    case 3: return writer::encode_packed(original);
    case 4: return writer::encode_squeezed(original);
    case 5: return writer::encode_crunched_fixed(original, {false});
    case 6: return writer::encode_crunched_fixed(original, {true});
    case 8: return writer::encode_lzw_dynamic(original, writer::CrunchedDynamic);
    case 9: return writer::encode_lzw_dynamic(original, writer::Squashed);
    default: return original;
    }
}

// The corpus: empty, one byte, runs, noise, text and a file one byte over 64 KB.
std::vector<std::pair<std::string, Bytes>> corpus()
{
    // Run lengths cycle from 1 to 300, so some are longer than one count byte can state, and every
    // third run is of the marker 0x90, which has to be escaped. For example, i = 3 gives four
    // bytes of 0x90, and i = 299 gives 300 bytes of 43, the low byte of 299.
    Bytes runs;
    for (int i = 0; i < 3000; ++i)
        runs.insert(runs.end(), static_cast<size_t>(1 + i % 300), static_cast<uint8_t>(i % 3 == 0 ? 0x90 : i));
    return {{"EMPTY", {}},
            {"ONE", {0x42}},
            {"RUNS", runs},
            {"NOISE", testing_support::random_bytes(20000)},
            {"TEXT", writer_tests::text_sample(100000)},
            {"BIG", writer_tests::text_sample(65537)}};
}

} // namespace

TEST(DosEveryMethod, CorpusInOneFileTestedAndExtracted)
{
    std::vector<EntrySpec> entries;
    for (uint8_t method : {1, 2, 3, 4, 5, 6, 8, 9}) {
        for (const auto& [stem, original] : corpus()) {
            EntrySpec e;
            e.method = method;
            // The method number serves as the extension, as in RUNS.3, which keeps the names of
            // the 48 entries distinct and lets the final loop find each file again.
            e.name = stem + "." + std::to_string(method);
            e.data = code(method, original);
            // The CRC and this size describe the original bytes, not the coded ones in e.data.
            e.crc = crc_of(original);
            e.uncompressed_size = static_cast<uint32_t>(original.size());
            entries.push_back(e);
        }
    }
    Scenario s;
    s.files["X.EXE"] = self_extracting(archive_of(entries));
    // The order matters: the loop leaves s.tail empty, and the run after it relies on that to
    // extract rather than test.
    for (const char* tail : {" /T", ""}) {
        SCOPED_TRACE(tail);
        s.tail = tail;
        Outcome host = on_host(s);
        Outcome dos = under_dosbox(s);
        expect_same(dos, host);
        EXPECT_EQ(dos.status, 0) << dos.console;
    }
    Outcome extracted = under_dosbox(s);
    // Comparing with the originals catches an error that DOS and host share, which expect_same
    // alone would let through.
    for (uint8_t method : {1, 2, 3, 4, 5, 6, 8, 9})
        for (const auto& [stem, original] : corpus())
            EXPECT_EQ(extracted.drive[stem + "." + std::to_string(method)], original) << stem << " " << int(method);
}

TEST(DosEveryMethod, AFolderMadeBySelfxMake)
{
    ScratchFolder source;
    std::filesystem::create_directories(source.path() / "SUB");
    source.write("README.TXT", writer_tests::text_sample(5000));
    source.write("PROGRAM.BIN", testing_support::random_bytes(3000));
    // At 70,000 bytes this file is larger than 64 KB, and it lies in a subfolder, so the run must
    // create the folder too.
    source.write("SUB/NOTES.TXT", writer_tests::text_sample(70000));
    source.write("SUB/ZEROS.DAT", Bytes(40000, 0));
    // The names are given relative to the source folder, hence the cd; it takes place in the shell
    // that std::system starts and leaves the test's own working folder alone.
    std::string command =
        "cd '" + source.path().string() + "' && " + Selfx + " make --quiet X.EXE README.TXT PROGRAM.BIN SUB";
    // An assertion rather than an expectation, because the rest of the test needs the X.EXE this
    // command makes.
    ASSERT_EQ(std::system(command.c_str()), 0);
    Scenario s;
    s.files["X.EXE"] = source.read("X.EXE");
    Outcome host = on_host(s);
    Outcome dos = under_dosbox(s);
    expect_same(dos, host);
    EXPECT_EQ(dos.status, 0);
    EXPECT_EQ(dos.drive["SUB/NOTES.TXT"], source.read("SUB/NOTES.TXT"));
    EXPECT_EQ(dos.drive["PROGRAM.BIN"], source.read("PROGRAM.BIN"));
}

TEST(DosEveryMethod, DosGrantsTheFullReadBuffer)
{
    // A header read may take one ReadBuffer of bytes, so a marker behind 16,300 stray
    // bytes is found only with the full 16,384-byte ReadBuffer.
    Bytes archive(16300, 'x');
    // The real archive starts at offset 16,300 of the data, only 84 bytes before the end of a
    // 16,384-byte buffer, so even a slightly smaller one could miss it.
    Bytes rest = archive_of({stored("A.TXT", "found")});
    archive.insert(archive.end(), rest.begin(), rest.end());
    Scenario s;
    s.files["X.EXE"] = self_extracting(archive);
    Outcome dos = under_dosbox(s);
    EXPECT_EQ(dos.status, 0) << dos.console;
    EXPECT_EQ(dos.drive["A.TXT"], bytes_of("found"));
}
