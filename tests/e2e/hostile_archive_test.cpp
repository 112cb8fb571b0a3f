// Archives a user may meet that no writer of ours makes: huge entries, huge counts,
// sizes that lie, and every method through buffers far smaller than its entry.
#include <gtest/gtest.h>

#include <numeric>

#include "output/output_buffer.h"
#include "platform/memory_plan.h"
#include "run/run_context.h"
#include "stub_runner.h"
#include "writer/encoders.h"
#include "unit/writer_round_trip.h"

using namespace testing_support;

namespace {

EntrySpec coded(uint8_t method, const std::string& name, const Bytes& original)
{
    EntrySpec e;
    e.method = method;
    e.name = name;
    switch (method) {
    case 3: e.data = writer::encode_packed(original); break;
    case 4: e.data = writer::encode_squeezed(original); break;
    case 5: e.data = writer::encode_crunched_fixed(original, {false}); break;
    case 6: e.data = writer::encode_crunched_fixed(original, {true}); break;
    case 8: e.data = writer::encode_lzw_dynamic(original, writer::CrunchedDynamic); break;
    case 9: e.data = writer::encode_lzw_dynamic(original, writer::Squashed); break;
    default: e.data = original;
    }
    e.crc = crc_of(original);
    e.uncompressed_size = static_cast<uint32_t>(original.size());
    return e;
}

std::string okay_line(uint8_t method, const std::string& name) { return progress_line(method, name) + " - okay"; }

} // namespace

TEST(HostileArchive, EveryMethodThroughTinyBuffers)
{
    // Runs, text and noise, so that every decoder meets literals, runs and long strings.
    Bytes original = writer_tests::text_sample(150000);
    Bytes noise = testing_support::random_bytes(30000);
    original.insert(original.end(), noise.begin(), noise.end());
    original.insert(original.end(), 5000, 0x90);
    original.insert(original.end(), 70000, 'z');
    std::vector<EntrySpec> entries;
    std::string expected;
    for (uint8_t method : {1, 2, 3, 4, 5, 6, 8, 9}) {
        std::string name = "M" + std::to_string(method) + ".DAT";
        entries.push_back(coded(method, name, original));
    }
    ScratchFolder folder;
    folder.write("X.EXE", self_extracting(archive_of(entries)));
    host::Machine m = machine_in(folder, "X.EXE", "");
    m.program_block_limit = plan::program_paragraphs(1024);                   // a 1,024-byte ReadBuffer
    m.memory_top = static_cast<uint16_t>(m.prefix_segment + *m.program_block_limit + 1 + 4); // a block header and 4 paragraphs
    StubRun r = run(m);
    EXPECT_EQ(::Run.ReadBufferSize, 1024);
    EXPECT_EQ(Output.OutputCapacity, 64);
    EXPECT_EQ(r.status, 0) << r.console;
    for (uint8_t method : {1, 2, 3, 4, 5, 6, 8, 9})
        EXPECT_EQ(folder.read("M" + std::to_string(method) + ".DAT"), original) << int(method);
}

TEST(HostileArchive, SizesWithTheTopBitSetDeliverNothing)
{
    EntrySpec huge = stored("HUGE.DAT", "");
    huge.crc = 0x1234;
    Bytes archive = archive_of({huge, stored("NEXT.TXT", "next")});
    archive[15 + 3] = 0x80; // 2,147,483,648 bytes claimed
    ScratchFolder folder;
    folder.write("X.EXE", self_extracting(archive));
    StubRun r = run_in(folder, "X.EXE", " /T");
    // Nothing is read as its data, so the next header is sought 2 GiB further on.
    EXPECT_EQ(r.console, banner() + archive_line("C:\\X.EXE", true) + progress_line(2, "HUGE.DAT") +
                             "\a - WARNING: file CRC does not match!\r\n=== Invalid archive format!");
    EXPECT_EQ(r.status, 2);
}

TEST(HostileArchive, ThousandsOfEntries)
{
    std::vector<EntrySpec> entries;
    std::string expected;
    for (int i = 0; i < 5000; ++i) {
        std::string name = "F" + std::to_string(i) + ".TXT";
        entries.push_back(stored(name, "entry " + std::to_string(i)));
        expected += okay_line(2, name);
    }
    ScratchFolder folder;
    folder.write("X.EXE", self_extracting(archive_of(entries)));
    StubRun r = run_in(folder, "X.EXE", " /T");
    EXPECT_EQ(r.console, banner() + archive_line("C:\\X.EXE", true) + expected);
    EXPECT_EQ(r.status, 0);

    // With a filespec, the others are passed over by seeking, 64 bytes a header.
    StubRun one = run_in(folder, "X.EXE", " F4999.TXT /T");
    EXPECT_EQ(one.console, banner() + archive_line("C:\\X.EXE", true) + okay_line(2, "F4999.TXT"));
    size_t read = std::accumulate(one.machine.read_sizes.begin(), one.machine.read_sizes.end(), size_t{0});
    EXPECT_EQ(read, 20 + 64 * 5000u); // one read a header; the end marker comes with the last
}

TEST(HostileArchive, AnEntryOfOverOneHundredMegabytes)
{
    // 100 MB + 1 of text-like data, squashed, then tested and piped.
    const size_t size = 100u * 1024 * 1024 + 1;
    Bytes original = writer_tests::text_sample(size);
    EntrySpec big = coded(9, "BIG.TXT", original);
    original.clear();
    original.shrink_to_fit();
    ScratchFolder folder;
    folder.write("X.EXE", self_extracting(archive_of({big})));
    StubRun t = run_in(folder, "X.EXE", " /T");
    EXPECT_EQ(t.console, banner() + archive_line("C:\\X.EXE", true) + okay_line(9, "BIG.TXT"));
    EXPECT_EQ(t.status, 0);
    StubRun x = run_in(folder, "X.EXE", "");
    EXPECT_EQ(x.status, 0);
    EXPECT_EQ(std::filesystem::file_size(folder.path() / "BIG.TXT"), size);
}
