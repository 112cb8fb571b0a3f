#include <gtest/gtest.h>

#include <string>

#include "stub_runner.h"
#include "support/test_support.h"
#include "tool/archive_file.h"
#include "writer/container.h"

namespace {

// Finding the archive reads a header on every page of an archive of small files; the
// pages it read do not stay in the process, whose memory would grow with the archive.
TEST(ArchiveFile, FindingTheArchiveKeepsLittleOfItResident)
{
    writer::ArchiveWriter archive;
    const writer::Bytes data(1000, 'x');
    for (int i = 0; i < 25000; ++i)
        archive.add_file("F" + std::to_string(i) + ".TXT", 2, data, 0, 1000, {});
    const writer::Bytes bytes = archive.finish();
    ASSERT_GT(bytes.size(), size_t{24} << 20);
    testing_support::ScratchFolder folder;
    const std::string path = (folder.path() / "SMALL.ARC").string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());

    const auto file = tool::ArchiveFile::open(path, std::nullopt, "list");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->location().Offset, 0u);
    EXPECT_TRUE(file->location().Whole);
    EXPECT_LE(testing_support::resident_bytes(file->bytes()), size_t{4} << 20);
}

} // namespace
