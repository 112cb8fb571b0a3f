// The archive as stored: header forms, the cipher, names, passwords and dates, and
// the reader that `selfx list` uses.
#include <gtest/gtest.h>

#include "writer/container.h"
#include "writer/dos_names.h"
#include "writer_round_trip.h"
#include "support/archive_entries.h"

using namespace writer_tests;
using testing_support::bytes_of;

namespace {

writer::EntryHeader sample_header(uint8_t method)
{
    return writer::make_header(method, "ABCDEFGH.TXT", 0x04030201, {0x5A2F, 0x6000}, 0xBEEF, 0x08070605);
}

TEST(Container, HeaderForms)
{
    const Bytes name = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', '.', 'T', 'X', 'T', 0};
    const Bytes fields = {0x01, 0x02, 0x03, 0x04, 0x2F, 0x5A, 0x00, 0x60, 0xEF, 0xBE};
    const Bytes original = {0x05, 0x06, 0x07, 0x08};
    struct Form {
        uint8_t method;
        Bytes bytes;
    };
    const Form forms[] = {
        {1, joined({{0x1A, 0x01}, name, fields})}, // short: no original size
        {2, joined({{0x1A, 0x02}, name, fields, original})},
        {9, joined({{0x1A, 0x09}, name, fields, original})},
        {30, joined({{0x1A, 0x1E}, name, fields, original})},
        {31, {0x1A, 0x1F}},
        {0, {0x1A, 0x00}},
    };
    for (const Form& f : forms) {
        EXPECT_EQ(writer::header_bytes(sample_header(f.method)), f.bytes) << "method " << int(f.method);
        EXPECT_EQ(format::header_length(f.method), f.bytes.size()) << "method " << int(f.method);
        // and back: the fields parse to what was serialised
        format::EntryHeader back{};
        format::parse_header(f.bytes.data(), back);
        EXPECT_EQ(writer::header_bytes(back), f.bytes) << "method " << int(f.method);
    }
    // A shorter name is padded with NULs to its 13 bytes.
    const Bytes padded = writer::header_bytes(writer::make_header(2, "A"));
    EXPECT_EQ(Bytes(padded.begin() + 2, padded.begin() + 15), (Bytes{'A', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(Container, ArchiveWithSubdirectory)
{
    writer::ArchiveWriter w;
    w.add_file("A.TXT", 2, bytes_of("hi"), 0x1234, 2, {1, 2});
    w.begin_subdirectory("DOCS", {3, 4});
    w.add_file("B.TXT", 1, bytes_of("yo"), 0x5678, 2, {5, 6});
    w.end_subdirectory();
    const Bytes a = w.finish();
    const Bytes expected = joined({
        writer::header_bytes(writer::make_header(2, "A.TXT", 2, {1, 2}, 0x1234, 2)), bytes_of("hi"),
        writer::header_bytes(writer::make_header(30, "DOCS", 0, {3, 4}, 0, 0)),
        writer::header_bytes(writer::make_header(1, "B.TXT", 2, {5, 6}, 0x5678, 2)), bytes_of("yo"),
        {0x1A, 0x1F, 0x1A, 0x00},
    });
    EXPECT_EQ(a, expected);
}

TEST(Container, PasswordEnciphersEachEntrysDataFromTheFirstKeyByte)
{
    const Bytes key = {'K', 'E', 'Y'};
    writer::ArchiveWriter w(key);
    w.add_file("A", 2, {0, 0, 0, 0, 0}, 0, 5, {});
    w.add_file("B", 2, {0x01, 0x02}, 0, 2, {});
    const Bytes a = w.finish();
    // Headers come through as they are; each entry starts again with 'K'.
    EXPECT_EQ(Bytes(a.begin() + 29, a.begin() + 34), (Bytes{'K', 'E', 'Y', 'K', 'E'}));
    EXPECT_EQ(a[34], 0x1A);
    EXPECT_EQ(a[35], 0x02);
    EXPECT_EQ(Bytes(a.begin() + 34 + 29, a.begin() + 34 + 31), (Bytes{'K' ^ 0x01, 'E' ^ 0x02}));
}

TEST(Container, StubExtractsAnEncipheredArchiveWithItsPassword)
{
    const writer::PasswordKey key = writer::password_key("Sesame");
    ASSERT_TRUE(key.ok());
    const Bytes text = text_sample(5000);
    writer::ArchiveWriter w(key.key);
    w.add_file("A.TXT", 2, text, testing_support::crc_of(text), 5000, {});
    testing_support::ScratchFolder folder;
    folder.write("X.EXE", testing_support::self_extracting(w.finish()));
    // The stub upper-cases what follows /G by the same rule.
    testing_support::StubRun good = testing_support::run_in(folder, "X.EXE", " /T /Gsesame");
    EXPECT_EQ(good.status, 0) << good.console;
    testing_support::StubRun bad = testing_support::run_in(folder, "X.EXE", " /T /Gother");
    EXPECT_NE(bad.status, 0);
}

TEST(DosNames, FitOrAreRefused)
{
    struct NameCase {
        const char* host;
        const char* stored; // nullptr: refused
    };
    const NameCase cases[] = {
        {"readme.txt", "README.TXT"},
        {"ABCDEFGH.XYZ", "ABCDEFGH.XYZ"},
        {"noext", "NOEXT"},
        {"a$b~c_d!.{}", "A$B~C_D!.{}"},
        {"caf\u00e9.txt", "CAF\x90.TXT"},      // é takes its capital in code page 437
        {"na\u00efve", "NAIVE"},               // ï has none, and loses its accent
        {"abcdefghi.txt", nullptr},            // 9 before the dot
        {"a.text", nullptr},                   // 4 after it
        {"a.b.c", nullptr},
        {".profile", nullptr},
        {"..", nullptr},
        {"trailing.", nullptr},
        {"with space", nullptr},
        {"a+b", nullptr},
        {"x*.txt", nullptr},
        {"con", nullptr},
        {"LPT1.TXT", nullptr},
        {"clock$", nullptr},
        {"\u4e2d.txt", nullptr},               // not in code page 437
        {"", nullptr},
    };
    for (const NameCase& c : cases) {
        writer::DosName n = writer::dos_name(c.host);
        if (c.stored) {
            EXPECT_TRUE(n.ok()) << c.host << ": " << n.why;
            EXPECT_EQ(n.name, c.stored) << c.host;
        } else {
            EXPECT_FALSE(n.ok()) << c.host << " was taken as " << n.name;
            EXPECT_FALSE(n.why.empty());
        }
    }
}

TEST(Password, TheStubsCaseRuleAndLimits)
{
    // 0x20 comes off every byte from 0x61 up: '{' becomes '[', and é (0x82) 0x62.
    EXPECT_EQ(writer::password_key("abc{Z9").key, (Bytes{'A', 'B', 'C', '[', 'Z', '9'}));
    EXPECT_EQ(writer::password_key("\u00e9").key, (Bytes{0x62}));
    EXPECT_TRUE(writer::password_key(std::string(32, 'x')).ok());
    EXPECT_FALSE(writer::password_key(std::string(33, 'x')).ok());
    EXPECT_FALSE(writer::password_key("").ok());
    EXPECT_FALSE(writer::password_key("two words").ok());
    EXPECT_FALSE(writer::password_key("tab\there").ok());
}

TEST(DosStamp, LocalTimeInDosFields)
{
    std::tm t{};
    t.tm_year = 2025 - 1900;
    t.tm_mon = 0;
    t.tm_mday = 15;
    t.tm_hour = 12;
    t.tm_min = 34;
    t.tm_sec = 57;
    t.tm_isdst = -1;
    const writer::DosStamp s = writer::dos_stamp(std::mktime(&t));
    EXPECT_EQ(s.date, (45 << 9) | (1 << 5) | 15);
    EXPECT_EQ(s.time, (12 << 11) | (34 << 5) | 28); // seconds in twos, rounded down
    // Before 1980 there is no DOS date: the first day stands in.
    EXPECT_EQ(writer::dos_stamp(0).date, (0 << 9) | (1 << 5) | 1);
}

// What the writer writes, bare and behind the stub, is what the reader reads back.
TEST(Container, ReadsBackBareAndSelfExtracting)
{
    writer::ArchiveWriter w;
    w.add_file("A.TXT", 2, bytes_of("hi"), 0x1234, 2, {1, 2});
    w.begin_subdirectory("DOCS", {3, 4});
    w.add_file("B.TXT", 1, bytes_of("yo!"), 0x5678, 3, {5, 6});
    w.end_subdirectory();
    const Bytes bare = w.finish();
    for (const Bytes& file : {bare, testing_support::self_extracting(bare)}) {
        const testing_support::ReadArchive l = testing_support::read_archive(file);
        EXPECT_TRUE(l.whole());
        EXPECT_EQ(l.location.How, file.size() != bare.size() ? reader::FoundBy::OurStub : reader::FoundBy::Bare);
        ASSERT_EQ(l.entries.size(), 4u);
        EXPECT_EQ(writer::name_of(l.entries[0].header), "A.TXT");
        EXPECT_EQ(l.entries[0].header.Crc, 0x1234);
        EXPECT_EQ(l.entries[0].data, bytes_of("hi"));
        EXPECT_EQ(l.entries[1].header.Method, 30);
        EXPECT_EQ(writer::name_of(l.entries[1].header), "DOCS");
        EXPECT_EQ(l.entries[2].header.UncompressedSize, 3u); // method 1: the compressed size
        EXPECT_EQ(l.entries[2].header.Date, 5);
        EXPECT_EQ(l.entries[3].header.Method, 31);
    }
}

// Bytes that are no archive, and the writer's archive cut short, read back as such.
TEST(Container, WhatIsNoArchiveOrIsCutReadsBackSo)
{
    using testing_support::read_archive;
    EXPECT_FALSE(read_archive(bytes_of("plain text")).found);
    EXPECT_FALSE(read_archive({}).found);
    // A stub with nothing behind it.
    EXPECT_FALSE(read_archive(testing_support::self_extracting({})).whole());
    // Cut inside the second header: the first entry is still read.
    writer::ArchiveWriter w;
    w.add_file("A.TXT", 2, bytes_of("hi"), 0, 2, {});
    w.add_file("B.TXT", 2, bytes_of("yo"), 0, 2, {});
    Bytes cut = w.finish();
    cut.resize(31 + 10);
    const testing_support::ReadArchive l = read_archive(cut);
    EXPECT_EQ(l.entries.size(), 1u);
    EXPECT_EQ(l.end, reader::Step::Truncated);
    // Data that runs past the end.
    Bytes longer = writer::header_bytes(writer::make_header(2, "A.TXT", 100, {}, 0, 100));
    const testing_support::ReadArchive past_end = read_archive(longer);
    EXPECT_TRUE(past_end.entries.empty());
    EXPECT_EQ(past_end.end, reader::Step::Truncated);
}

} // namespace
