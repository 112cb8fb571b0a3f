// Files made before the stub's image was packed carry a stub of 14,336 bytes: `selfx
// list` still finds their archive, where their MZ header says the stub ends.
#include <gtest/gtest.h>

#include "platform/memory_plan.h"
#include "stub_runner.h"
#include "writer/stub_image.h"

using namespace testing_support;

TEST(ListCommand, FindsTheArchiveBehindAnOlderLongerStub)
{
    constexpr size_t OlderImageLength = 14336;
    const Bytes stub = writer::built_stub();
    Bytes older(stub.begin(), stub.begin() + 32);
    older[2] = (32 + OlderImageLength) % 512;
    older[3] = 0;
    older[4] = (32 + OlderImageLength + 511) / 512;
    older[5] = 0;
    older.insert(older.end(), stub.begin() + 32, stub.end());
    older.resize(32 + OlderImageLength, 0);
    // Where our stub's image would end, the older one holds a marker byte of its own.
    older[32 + plan::StubImageLength] = 0x1A;
    const Bytes archive = archive_of({stored("OLD.TXT", "made long ago")});
    older.insert(older.end(), archive.begin(), archive.end());

    ScratchFolder folder;
    folder.write("OLD.EXE", older);
    const Process p = shell(folder, std::string(SELFX_BINARY) + " list OLD.EXE");
    EXPECT_EQ(p.status, 0) << p.out;
    EXPECT_NE(p.out.find("OLD.TXT"), std::string::npos) << p.out;
    EXPECT_NE(p.out.find(std::to_string(32 + OlderImageLength)), std::string::npos) << p.out;
}
