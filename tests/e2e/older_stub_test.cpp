// Files made before the stub's image was packed carry a stub of 14,336 bytes: `selfx
// list` still finds their archive, where their MZ header says the stub ends, and
// `selfx run`, which cannot stand in for that stub, says to run it under DOSBox.
#include <gtest/gtest.h>

#include "platform/memory_plan.h"
#include "stub_runner.h"
#include "writer/stub_image.h"

using namespace testing_support;

namespace {

constexpr size_t OlderImageLength = 14336;

// Our stub's image padded to the older length, its descriptor covering as much as an
// older one did, then an archive.
Bytes older_file()
{
    const Bytes stub = writer::built_stub();
    Bytes older(stub.begin(), stub.begin() + 32);
    older[2] = (32 + OlderImageLength) % 512;
    older[3] = 0;
    older[4] = (32 + OlderImageLength + 511) / 512;
    older[5] = 0;
    older.insert(older.end(), stub.begin() + 32, stub.end());
    older.resize(32 + OlderImageLength, 0);
    older[32 + 8] = 12620 & 0xFF; // the checked length of the last stub before packing
    older[32 + 9] = 12620 >> 8;
    // Where our stub's image would end, the older one holds a marker byte of its own.
    older[32 + plan::StubImageLength] = 0x1A;
    const Bytes archive = archive_of({stored("OLD.TXT", "made long ago")});
    older.insert(older.end(), archive.begin(), archive.end());
    return older;
}

} // namespace

TEST(ListCommand, FindsTheArchiveBehindAnOlderLongerStub)
{
    ScratchFolder folder;
    folder.write("OLD.EXE", older_file());
    const Process p = shell(folder, Selfx + " list OLD.EXE");
    EXPECT_EQ(p.status, 0) << p.out;
    EXPECT_NE(p.out.find("OLD.TXT"), std::string::npos) << p.out;
    EXPECT_NE(p.out.find(std::to_string(32 + OlderImageLength)), std::string::npos) << p.out;
}

TEST(RunCommand, SendsAnOlderStubToDosbox)
{
    ScratchFolder folder;
    folder.write("OLD.EXE", older_file());
    const Process p = shell(folder, Selfx + " run OLD.EXE");
    EXPECT_EQ(p.status, 126);
    EXPECT_NE(p.out.find("OLD.EXE: made by an older selfx"), std::string::npos) << p.out;
    EXPECT_NE(p.out.find("selfx dos OLD.EXE"), std::string::npos) << p.out;
    EXPECT_FALSE(folder.exists("OLD.TXT"));
}
