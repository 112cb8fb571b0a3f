// The archive locator and the entry walk on files of every layout, whole and damaged.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "layouts.h"
#include "platform/memory_plan.h"
#include "reader/archive_locator.h"
#include "reader/entry_walk.h"
#include "stub_runner.h"

using namespace testing_support;

namespace {

Bytes two_files()
{
    EntrySpec sub{30, "DOCS"};
    EntrySpec end{31, ""};
    return archive_of({stored("README.TXT", "hello\r\n"), sub, stored("NOTES.TXT", "notes"), end,
                       stored("LAST.TXT", "x")});
}

reader::Location locate(const Bytes& file)
{
    reader::Location found{0xFFFFFFFF, reader::FoundBy::Forced, false};
    EXPECT_TRUE(reader::locate_archive(file.data(), static_cast<uint32_t>(file.size()), plan::StubImageLength, found));
    return found;
}

TEST(ArchiveLocator, EveryLayout)
{
    const Bytes archive = two_files();
    const uint32_t ours = 32 + plan::StubImageLength;
    struct Case {
        const char* what;
        Bytes file;
        uint32_t offset;
        reader::FoundBy how;
    } cases[] = {
        {"bare", archive, 0, reader::FoundBy::Bare},
        {"our stub", self_extracting(archive), ours, reader::FoundBy::OurStub},
        {"7,684 bytes", behind_7684_image(archive), 32 + 7684, reader::FoundBy::Image7684},
        {"load module end", other_stub(archive), 32 + 5000, reader::FoundBy::LoadModuleEnd},
        {"scan", scan_only(archive), 32 + 9001, reader::FoundBy::Scan},
    };
    for (const Case& c : cases) {
        const reader::Location found = locate(c.file);
        EXPECT_EQ(found.Offset, c.offset) << c.what;
        EXPECT_EQ(found.How, c.how) << c.what;
        EXPECT_TRUE(found.Whole) << c.what;
    }
}

TEST(ArchiveLocator, NoArchive)
{
    for (const Bytes& file : {Bytes{}, program_bytes(20000), behind_stub({}, 7684, 7716), bytes_of("MZ")}) {
        reader::Location found;
        EXPECT_FALSE(reader::locate_archive(file.data(), static_cast<uint32_t>(file.size()), plan::StubImageLength, found));
    }
}

TEST(ArchiveLocator, LayoutPlacesComeBeforeTheScan)
{
    // An archive in the stub's own bytes, ahead of the one the layout names: the layout wins.
    Bytes decoy = archive_of({stored("DECOY.TXT", "no")});
    Bytes file = mz_header(32 + 7684);
    Bytes image = program_bytes(7684);
    std::copy(decoy.begin(), decoy.end(), image.begin() + 50);
    file.insert(file.end(), image.begin(), image.end());
    const Bytes archive = two_files();
    file.insert(file.end(), archive.begin(), archive.end());
    EXPECT_EQ(locate(file).How, reader::FoundBy::Image7684);
    // Without it, the scan finds the decoy, the first chain that holds.
    file.resize(32 + 7684);
    const reader::Location found = locate(file);
    EXPECT_EQ(found.How, reader::FoundBy::Scan);
    EXPECT_EQ(found.Offset, 32u + 50u);
}

TEST(ArchiveLocator, ACutArchiveIsFoundWhereTheLayoutPutsIt)
{
    Bytes file = behind_7684_image(two_files());
    file.resize(file.size() - 6); // into LAST.TXT's header
    const reader::Location found = locate(file);
    EXPECT_EQ(found.Offset, 32u + 7684u);
    EXPECT_EQ(found.How, reader::FoundBy::Image7684);
    EXPECT_FALSE(found.Whole);
}

TEST(ArchiveLocator, WhatAChainNeeds)
{
    struct Case {
        const char* what;
        Bytes file;
        bool holds;
    } cases[] = {
        {"end marker alone", archive_of({}), true},
        {"hostile names", archive_of({stored("..", "a"), stored("A\\B", "b"), stored("CON", "c"), stored("", "d")}), true},
        {"size past the end", [] { Bytes b = archive_of({stored("A", "abc")}); b[15] = 40; return b; }(), false},
        {"control byte in a name", archive_of({stored("A\nB", "abc")}), false},
        {"no end marker", entry_bytes(stored("A", "abc")), false},
        {"a method the format lacks", archive_of({EntrySpec{12, "A"}}), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reader::chain_holds(c.file.data(), static_cast<uint32_t>(c.file.size()), 0), c.holds) << c.what;
}

struct Walked {
    std::vector<std::string> names; // SUB/NAME, "<" + name for a method 31
    std::vector<uint32_t> skipped;
    reader::Step last;
};

Walked walk(const Bytes& file, uint32_t from = 0)
{
    Walked w;
    reader::Walk walk = reader::start_walk(file.data(), static_cast<uint32_t>(file.size()), from);
    reader::WalkedEntry e;
    for (int guard = 0; guard < 100; ++guard) {
        w.last = reader::next_entry(walk, e);
        if (w.last != reader::Step::Entry)
            return w;
        std::string sub(reinterpret_cast<const char*>(e.Subdirectory));
        std::string name(reinterpret_cast<const char*>(e.Header.Name), strnlen(reinterpret_cast<const char*>(e.Header.Name), 13));
        if (e.Header.Method == format::method::EndOfSubdirectory)
            name = "<" + sub;
        else if (!sub.empty())
            name = sub + "/" + name;
        w.names.push_back(name);
        w.skipped.push_back(e.SkippedBytes);
    }
    ADD_FAILURE() << "the walk never ended";
    return w;
}

TEST(EntryWalk, SubdirectoriesAndTheEnd)
{
    const Walked w = walk(two_files());
    EXPECT_EQ(w.names, (std::vector<std::string>{"README.TXT", "DOCS", "DOCS/NOTES.TXT", "<DOCS", "LAST.TXT"}));
    EXPECT_EQ(w.last, reader::Step::EndOfArchive);
}

TEST(EntryWalk, OneLevelKeptAsTheStubKeepsIt)
{
    const Bytes a = archive_of({EntrySpec{30, "OUTER"}, EntrySpec{30, "INNER"}, stored("A", "a"), EntrySpec{31, ""},
                                stored("B", "b"), EntrySpec{31, ""}, stored("C", "c")});
    EXPECT_EQ(walk(a).names, (std::vector<std::string>{"OUTER", "OUTER/INNER", "OUTER/A", "<OUTER", "OUTER/B",
                                                        "<OUTER", "C"}));
}

TEST(EntryWalk, Damage)
{
    const Bytes first = entry_bytes(stored("A.TXT", "first"));
    const Bytes second = entry_bytes(stored("B.TXT", "second"));
    auto cat = [](std::initializer_list<Bytes> parts) {
        Bytes out;
        for (const Bytes& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    const Bytes end = {format::Marker, 0};
    const Bytes garbage = {1, 2, format::Marker, 0x1A, 0x02, 9, format::Marker};
    {
        const Walked w = walk(cat({first, garbage, second, end}));
        EXPECT_EQ(w.names, (std::vector<std::string>{"A.TXT", "B.TXT"}));
        EXPECT_EQ(w.skipped, (std::vector<uint32_t>{0, static_cast<uint32_t>(garbage.size())}));
        EXPECT_EQ(w.last, reader::Step::EndOfArchive);
    }
    {
        // The data of the second runs past the end: the first still comes.
        Bytes cut = cat({first, second});
        cut.resize(cut.size() - 2);
        const Walked w = walk(cut);
        EXPECT_EQ(w.names, (std::vector<std::string>{"A.TXT"}));
        EXPECT_EQ(w.last, reader::Step::Truncated);
    }
    EXPECT_EQ(walk(cat({first, second})).last, reader::Step::Truncated); // no end marker
    EXPECT_EQ(walk(cat({first, Bytes(40, 7)})).last, reader::Step::Damaged);
    // A cut garbage tail, then a whole header whose chain breaks: taken all the same.
    {
        Bytes b = cat({first, garbage, second, entry_bytes(stored("C.TXT", "third"))});
        b.resize(b.size() - 1);
        const Walked w = walk(b);
        EXPECT_EQ(w.names, (std::vector<std::string>{"A.TXT", "B.TXT"}));
        EXPECT_EQ(w.last, reader::Step::Truncated);
    }
}

TEST(EntryWalk, TruncatedGivesTheHeaderWhenItIsWhole)
{
    Bytes b = entry_bytes(stored("CUT.TXT", "0123456789"));
    b.resize(b.size() - 3);
    reader::Walk w = reader::start_walk(b.data(), static_cast<uint32_t>(b.size()), 0);
    reader::WalkedEntry e;
    ASSERT_EQ(reader::next_entry(w, e), reader::Step::Truncated);
    EXPECT_STREQ(reinterpret_cast<const char*>(e.Header.Name), "CUT.TXT");
    EXPECT_EQ(e.DataOffset, 29u);
    EXPECT_EQ(reader::next_entry(w, e), reader::Step::Truncated); // and stays there
}

} // namespace
