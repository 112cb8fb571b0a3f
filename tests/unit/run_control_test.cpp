// Start-up on the simulated machine: version, program path, memory, the archive's
// own file, the self-check and the exit status.
#include <gtest/gtest.h>

#include <algorithm>

#include "output/output_buffer.h"
#include "platform/memory_plan.h"
#include "run/run_context.h"
#include "stub_runner.h"
#include "writer/stub_image.h"

using namespace testing_support;

namespace {

// Closes the console text of the failures below, except in runs given /Q or /q, which expect the
// same kind of message without it.
const std::string Bell = "\a";

Bytes one_entry_file() { return self_extracting(archive_of({stored("A.TXT", "some text")})); }

} // namespace

TEST(RunControl, DosOneIsRefused)
{
    ScratchFolder folder;
    folder.write("X.EXE", one_entry_file());
    host::Machine m = machine_in(folder, "X.EXE", "");
    m.dos_major = 1;
    StubRun r = run(m);
    EXPECT_EQ(r.console, banner() + "You must use DOS version 2.0 or higher.\r\n" + Bell);
    EXPECT_EQ(r.status, 1);
}

TEST(RunControl, DosTwoOpensTheBuiltInName)
{
    ScratchFolder folder;
    Bytes exe = one_entry_file();
    // The name must go into the bytes before they are saved. The patched image still has to pass
    // the self-check, as the second run ends with status 0.
    ASSERT_TRUE(writer::set_program_name(exe, "DEMO.EXE"));
    // Saved under a name other than the built-in one, so the first run fails although the
    // program's own file is there: under DOS 2 the stub looks for DEMO.EXE.
    folder.write("ELSEWHERE.EXE", exe);
    host::Machine m = machine_in(folder, "ELSEWHERE.EXE", "");
    m.dos_major = 2;
    StubRun missing = run(m);
    // The message carries a NUL after the name. It is added as a counted string because a "\0"
    // literal would convert to an empty string and drop out of the comparison.
    EXPECT_EQ(missing.console, banner() + "\r\nUnable to open DEMO.EXE" + std::string(1, '\0') + Bell);
    EXPECT_EQ(missing.status, 1);

    folder.write("DEMO.EXE", exe);
    StubRun found = run(m);
    EXPECT_EQ(found.console, banner() + archive_line("DEMO.EXE") + progress_line(2, "A.TXT"));
    EXPECT_EQ(found.status, 0);
}

TEST(RunControl, ProgramPathTooLongKeepsTheBuiltInName)
{
    ScratchFolder folder;
    Bytes exe = one_entry_file();
    ASSERT_TRUE(writer::set_program_name(exe, "DEMO.EXE"));
    folder.write("DEMO.EXE", exe);
    host::Machine m = machine_in(folder, "DEMO.EXE", "");
    // 3 + 80 + 4 = 87 characters, and no such file exists in the folder, so the run can succeed
    // only by opening DEMO.EXE.
    m.program_dos_name = "C:\\" + std::string(80, 'P') + ".EXE";
    StubRun r = run(m);
    EXPECT_EQ(r.console, banner() + archive_line("DEMO.EXE") + progress_line(2, "A.TXT"));
}

TEST(RunControl, ReadBufferStepsDownAsMemoryShrinks)
{
    ScratchFolder folder;
    folder.write("X.EXE", one_entry_file());
    StubRun plenty = run_in(folder, "X.EXE", "");
    EXPECT_EQ(plenty.status, 0);
    EXPECT_EQ(::Run.ReadBufferSize, 16384);
    EXPECT_EQ(plenty.machine.read_sizes.at(0), 20); // the signature
    EXPECT_EQ(plenty.machine.read_sizes.at(1), 16384);

    // Memory that ends right behind the program's block: the ReadBuffer takes what fits.
    struct Case {
        uint16_t read_buffer;
        // Each refusal takes 1,024 bytes off the next request: 16384 - 8 * 1024 = 8192, and 15
        // refusals lead down to 1024.
        size_t refused; // requests refused before the one granted
    } cases[] = {{16384, 0}, {15360, 1}, {8192, 8}, {1024, 15}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.read_buffer);
        host::Machine m = machine_in(folder, "X.EXE", "");
        // Memory ends exactly where a program with this buffer would, counted in paragraphs, so
        // every larger request is refused and this one just fits.
        m.memory_top = static_cast<uint16_t>(m.prefix_segment + plan::program_paragraphs(c.read_buffer));
        StubRun r = run(m);
        EXPECT_EQ(::Run.ReadBufferSize, c.read_buffer);
        // The granted request is recorded too, hence the one more. A wrong count has to stop the
        // test here, as the loop indexes the list up to c.refused.
        ASSERT_EQ(r.machine.resize_requests.size(), c.refused + 1);
        for (size_t i = 0; i <= c.refused; ++i)
            EXPECT_EQ(r.machine.resize_requests[i], plan::program_paragraphs(16384 - 1024 * static_cast<uint32_t>(i)));
        EXPECT_EQ(r.console, banner() + "Not enough memory." + Bell); // nothing left behind it
    }
}

TEST(RunControl, TooLittleMemory)
{
    ScratchFolder folder;
    folder.write("X.EXE", one_entry_file());

    host::Machine none = machine_in(folder, "X.EXE", "");
    // One paragraph short of the smallest program, so all 16 sizes from 16384 down to 1024 are
    // refused.
    none.memory_top = static_cast<uint16_t>(none.prefix_segment + plan::program_paragraphs(1024) - 1);
    StubRun insufficient = run(none);
    EXPECT_EQ(insufficient.console, banner() + "Insufficient memory." + Bell);
    EXPECT_EQ(insufficient.status, 1);
    EXPECT_EQ(insufficient.machine.resize_requests.size(), 16u);

    host::Machine tight = machine_in(folder, "X.EXE", "");
    // The last term is what remains for the output buffer: one paragraph, 16 bytes, which is too
    // little to go on with. OutputBufferSettlesForTheLargestBlock leaves 100 and succeeds.
    tight.memory_top = static_cast<uint16_t>(tight.prefix_segment + 4096 + 1 + 1);
    StubRun not_enough = run(tight);
    EXPECT_EQ(not_enough.console, banner() + "Not enough memory." + Bell);
    EXPECT_EQ(not_enough.status, 1);

    host::Machine refusing = machine_in(folder, "X.EXE", " /Q");
    // Memory is ample here; the allocation itself is refused, with one paragraph reported as the
    // largest block.
    refusing.faults.refuse_allocation = true;
    refusing.faults.refused_largest = 1;
    StubRun refused = run(refusing);
    EXPECT_EQ(refused.console, banner() + "Not enough memory.");
}

TEST(RunControl, OutputBufferSettlesForTheLargestBlock)
{
    ScratchFolder folder;
    std::string text;
    // Makes 6,890 bytes, over four times the 1,600-byte buffer, so the file comes out whole only
    // if the buffer is emptied and refilled along the way.
    for (int i = 0; i < 700; ++i)
        text += "line " + std::to_string(i) + "\r\n";
    folder.write("X.EXE", self_extracting(archive_of({stored("BIG.TXT", text)})));
    host::Machine m = machine_in(folder, "X.EXE", "");
    // 100 paragraphs remain, and 100 * 16 = 1,600 bytes is the capacity expected below.
    m.memory_top = static_cast<uint16_t>(m.prefix_segment + 4096 + 1 + 100);
    StubRun r = run(m);
    EXPECT_EQ(Output.OutputCapacity, 1600);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(folder.read("BIG.TXT"), bytes_of(text));
}

TEST(RunControl, TestOnlyAsksForTheLargerBuffer)
{
    ScratchFolder folder;
    folder.write("X.EXE", one_entry_file());
    // Output is shared by both runs, and the larger request comes first, so a capacity left over
    // from it would show in the second check.
    run_in(folder, "X.EXE", " /T");
    EXPECT_EQ(Output.OutputCapacity, 65024);
    run_in(folder, "X.EXE", "");
    EXPECT_EQ(Output.OutputCapacity, 36864);
}

TEST(RunControl, OwnFileMissingOrNotAnExecutable)
{
    ScratchFolder folder;
    StubRun missing = run_in(folder, "GONE.EXE", "");
    EXPECT_EQ(missing.console, banner() + "\r\nUnable to open C:\\GONE.EXE" + std::string(1, '\0') + Bell);
    EXPECT_EQ(missing.status, 1);

    host::Machine m = machine_in(folder, "GONE.EXE", " /q");
    folder.write("GONE.EXE", std::string("PK not an executable at all"));
    StubRun not_mz = run(m);
    // The archive line comes before the error: the file is opened and announced, and only then is
    // its header judged.
    EXPECT_EQ(not_mz.console, banner() + archive_line("C:\\GONE.EXE") + "\r\nBad header signature on C:\\GONE.EXE" +
                                  std::string(1, '\0'));
    EXPECT_EQ(not_mz.status, 1);

    folder.write("GONE.EXE", std::string("MZ"));
    EXPECT_EQ(run(m).status, 1); // too short to hold a header: a bad signature too
}

TEST(RunControl, DamagedImageFailsTheSelfCheck)
{
    ScratchFolder folder;
    Bytes exe = one_entry_file();
    size_t image = writer::image_offset(exe);
    for (size_t at : {image + 1, image + 200, image + 5000}) {
        // A fresh copy for each offset, so that exactly one bit differs from the good file.
        Bytes damaged = exe;
        damaged[at] ^= 0x01;
        folder.write("X.EXE", damaged);
        StubRun r = run_in(folder, "X.EXE", "");
        // No banner in front: the self-check ends the run before anything else is printed.
        EXPECT_EQ(r.console, "\r\nProgram image damaged: self-check failed.\a") << at;
        EXPECT_EQ(r.status, 1);
    }
}

TEST(RunControl, ErrorCountStopsAt255)
{
    std::vector<EntrySpec> entries;
    for (int i = 0; i < 300; ++i) {
        EntrySpec e = stored("F" + std::to_string(i) + ".TXT", "x");
        // A wrong CRC makes each of the 300 entries an error. Kept to eight bits without a limit,
        // the count would come out as 300 - 256 = 44.
        e.crc ^= 1;
        entries.push_back(e);
    }
    ScratchFolder folder;
    folder.write("X.EXE", self_extracting(archive_of(entries)));
    StubRun r = run_in(folder, "X.EXE", " /T /Q");
    EXPECT_EQ(r.status, 255);
}

TEST(RunControl, ArchiveStartWrapsAtSixtyFourKilobytes)
{
    // A header of 4,096 paragraphs puts the image at 65,536; the archive's offset,
    // worked out in 16 bits, wraps to StubImageLength, inside that header.
    const Bytes stub = one_entry_file();
    const Bytes archive(stub.begin() + 32 + plan::StubImageLength, stub.end());
    Bytes exe(65536 + plan::StubImageLength, 0);
    std::copy(stub.begin(), stub.begin() + 32, exe.begin());
    // Bytes 8 and 9 hold the header size in paragraphs, low byte first: 0x1000 * 16 = 65,536.
    exe[8] = 0x00;
    exe[9] = 0x10;
    std::copy(archive.begin(), archive.end(), exe.begin() + plan::StubImageLength);
    // The image ends exactly at the end of the file, so nothing lies at the unwrapped offset and
    // A.TXT can come only from the archive inside the header.
    std::copy(stub.begin() + 32, stub.begin() + 32 + plan::StubImageLength, exe.begin() + 65536);
    ScratchFolder folder;
    folder.write("X.EXE", exe);
    StubRun r = run_in(folder, "X.EXE", "");
    EXPECT_EQ(r.console, banner() + archive_line("C:\\X.EXE") + progress_line(2, "A.TXT"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(folder.read("A.TXT"), bytes_of("some text"));
}
