// The archive locator and the entry walk on files of every layout, whole and damaged.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "layouts.h"
#include "platform/memory_plan.h"
#include "reader/archive_locator.h"
#include "reader/entry_walk.h"
#include "reader/header_check.h"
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

Bytes six_files()
{
    std::vector<EntrySpec> entries;
    for (const char* name : {"ONE.TXT", "TWO.TXT", "THREE.TXT", "FOUR.TXT", "FIVE.TXT", "SIX.TXT"})
        entries.push_back(stored(name, std::string(entries.empty() ? 3000 : 400, name[1])));
    return archive_of(entries);
}

uint32_t header_offset(const Bytes& archive, int n) // of the nth header, from 0
{
    uint32_t at = 0;
    for (int i = 0; i < n; ++i)
        at += format::header_length(archive[at + 1]) +
              (archive[at + 1] == format::method::Subdirectory ? 0 : archive[at + 15] | archive[at + 16] << 8);
    return at;
}

Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Junk with no MZ header that holds markers, a lone end marker and header-like bytes.
Bytes junk(size_t n, uint32_t seed = 5)
{
    Bytes b = program_bytes(n + 3000);
    b.erase(b.begin(), b.begin() + 3000 - (seed % 1000));
    b.resize(n);
    b[0] = 'J';
    return b;
}

TEST(ArchiveLocator, AChainThroughAnotherPlacesStartWins)
{
    // The load module ends at 4,171 where the archive begins; its second header lies at
    // 7,200, where our stub's archive would begin, and the chain from there holds too.
    const Bytes archive = six_files();
    const uint32_t second = header_offset(archive, 1);
    const uint32_t start = 32 + plan::StubImageLength - second;
    const Bytes file = behind_stub(archive, start - 32, start);
    ASSERT_EQ(start, 4171u);
    const reader::Location found = locate(file);
    EXPECT_EQ(found.Offset, 4171u);
    EXPECT_EQ(found.How, reader::FoundBy::LoadModuleEnd);
    EXPECT_TRUE(found.Whole);
    EXPECT_EQ(found.Why, reader::Preference::Covers);
    EXPECT_EQ(found.Other, reader::FoundBy::OurStub);
    EXPECT_EQ(found.OtherOffset, 7200u);
    char why[160];
    reader::preference_text(found, why, sizeof why);
    EXPECT_STREQ(why, "its chain of entries runs through offset 7200 (behind a selfx stub): the chain there is its tail");
    // Where its chain breaks before 7,200, the chain there is read as its tail.
    Bytes damaged = file;
    damaged[start + 15] ^= 0x01; // the first entry's size
    const reader::Location broken = locate(damaged);
    EXPECT_EQ(broken.Offset, 4171u);
    EXPECT_FALSE(broken.Whole);
    EXPECT_EQ(broken.Why, reader::Preference::Earlier);
    reader::preference_text(broken, why, sizeof why);
    EXPECT_STREQ(why, "its chain breaks; the one at offset 7200 (behind a selfx stub) is read as its tail past the damage");
    // A small text is cut, not overrun.
    EXPECT_EQ(reader::preference_text(found, why, 4), 3u);
    EXPECT_STREQ(why, "its");
    // Alone, no reason is given.
    EXPECT_EQ(reader::preference_text(locate(archive), why, sizeof why), 0u);
}

TEST(ArchiveLocator, TheScanTakesTheFirstWholeEntryDamagedOrNot)
{
    const Bytes archive = six_files();
    const Bytes front = junk(300);
    // The second entry's size changed by one: the chain from 300 breaks after one entry.
    Bytes damaged = archive;
    damaged[header_offset(archive, 1) + 15] ^= 0x10;
    {
        const reader::Location found = locate(cat({front, damaged}));
        EXPECT_EQ(found.Offset, 300u);
        EXPECT_EQ(found.How, reader::FoundBy::Scan);
        EXPECT_FALSE(found.Whole);
    }
    // The first entry's size changed: its link to the second is gone, and the chain
    // that holds from there on is the archive's tail, not the archive.
    for (const uint8_t bit : {0x01, 0x02, 0x04}) {
        Bytes first = archive;
        first[header_offset(archive, 0) + 16] ^= bit;
        const reader::Location found = locate(cat({front, first}));
        EXPECT_EQ(found.Offset, 300u) << int(bit);
        EXPECT_FALSE(found.Whole) << int(bit);
    }
    // Its size run past the end of the file: an entry that cannot be read whole, so the
    // scan starts behind it. Where the walk stands on it (given the offset), it passes
    // over the header as damage and reads the entries behind it.
    {
        Bytes over = archive;
        over[header_offset(archive, 0) + 18] ^= 0x40;
        const Bytes file = cat({front, over});
        EXPECT_EQ(locate(file).Offset, 300u + header_offset(archive, 1));
        reader::Walk walk = reader::start_walk(file.data(), static_cast<uint32_t>(file.size()), 300);
        reader::WalkedEntry e;
        ASSERT_EQ(reader::next_entry(walk, e), reader::Step::Entry);
        EXPECT_EQ(e.HeaderOffset, 300u + header_offset(archive, 1));
        EXPECT_EQ(e.SkippedBytes, header_offset(archive, 1));
    }
    // Bytes inserted into the second entry's data: the same.
    Bytes inserted = archive;
    inserted.insert(inserted.begin() + header_offset(archive, 1) + 40, {1, 2, 3});
    EXPECT_EQ(locate(cat({front, inserted})).Offset, 300u);
    // Half an archive: the entries before the cut are found.
    Bytes half = archive;
    half.resize(header_offset(archive, 3) + 100);
    const reader::Location cut = locate(cat({front, half}));
    EXPECT_EQ(cut.Offset, 300u);
    EXPECT_FALSE(cut.Whole);
    // An end marker alone at the start of a file is no reason to stop looking.
    const reader::Location behind_marker = locate(cat({{format::Marker, 0}, front, archive}));
    EXPECT_EQ(behind_marker.Offset, 302u);
    EXPECT_EQ(behind_marker.How, reader::FoundBy::Scan);
    EXPECT_EQ(locate(archive_of({})).How, reader::FoundBy::Bare);
}

TEST(ArchiveLocator, WhereTheStubItselfReadsTheArchiveBegins)
{
    const Bytes archive = six_files();
    const uint32_t ours = 32 + plan::StubImageLength;
    // The first entry's size runs past the end; a later header lies where the other
    // layout's archive would begin, and its chain holds.
    Bytes file = self_extracting(archive_of({stored("ONE.TXT", std::string(7684 - plan::StubImageLength - 29, 'a')),
                                             stored("TWO.TXT", "two"), stored("THREE.TXT", "three")}));
    file[ours + 18] = 0x7F;
    EXPECT_TRUE(reader::chain_holds(file.data(), static_cast<uint32_t>(file.size()), 32 + 7684));
    const reader::Location cut = locate(file);
    EXPECT_EQ(cut.Offset, ours);
    EXPECT_EQ(cut.How, reader::FoundBy::OurStub);
    EXPECT_FALSE(cut.Whole);
    // The first marker gone: our stub reads there all the same, and the bytes up to the
    // next whole entry are damage.
    Bytes unmarked = self_extracting(archive);
    unmarked[ours] = 0;
    const reader::Location damaged = locate(unmarked);
    EXPECT_EQ(damaged.Offset, ours);
    EXPECT_FALSE(damaged.Whole);
    EXPECT_EQ(damaged.Other, reader::FoundBy::Scan);
    EXPECT_EQ(damaged.OtherOffset, ours + header_offset(archive, 1));
}

TEST(ArchiveLocator, JunkHoldsNoArchive)
{
    // A lone header in junk, however plausible, is not believed without a second one.
    Bytes lone = junk(4000);
    const Bytes header = entry_bytes(stored("FAKE.TXT", "x"));
    std::copy(header.begin(), header.end(), lone.begin() + 1000);
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        std::mt19937 random(seed);
        Bytes b(1000 + random() % 60000);
        for (uint8_t& v : b)
            v = static_cast<uint8_t>(random() % 4 == 0 ? format::Marker : random());
        b[0] = 'J';
        reader::Location found;
        EXPECT_FALSE(reader::locate_archive(b.data(), static_cast<uint32_t>(b.size()), plan::StubImageLength, found))
            << "seed " << seed << " at " << found.Offset;
    }
    reader::Location found;
    EXPECT_FALSE(reader::locate_archive(lone.data(), static_cast<uint32_t>(lone.size()), plan::StubImageLength, found));
}

TEST(ArchiveLocator, ExaminesAFewHeadersPerByteAndFindsAnArchiveBehindAnyAmount)
{
    // 50 MB of markers before a good archive.
    Bytes file(50'000'000, format::Marker);
    file[0] = 'J';
    const Bytes archive = two_files();
    file.insert(file.end(), archive.begin(), archive.end());
    const uint64_t before = reader::headers_examined();
    const reader::Location found = locate(file);
    EXPECT_EQ(found.Offset, 50'000'000u);
    EXPECT_LE(reader::headers_examined() - before, 4 * file.size());
    // Chains that break everywhere: every byte starts one that runs on for long.
    Bytes chains;
    for (int i = 0; i < 20000; ++i)
        chains.insert(chains.end(), {format::Marker, format::method::EndOfSubdirectory});
    for (const Bytes& f : {cat({chains, Bytes{7}}), cat({mz_header(32), chains}), cat({{7}, chains, {7}})}) {
        const uint64_t start = reader::headers_examined();
        reader::Location ignored;
        reader::locate_archive(f.data(), static_cast<uint32_t>(f.size()), plan::StubImageLength, ignored);
        EXPECT_LE(reader::headers_examined() - start, 4 * f.size() + 16);
    }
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
    {
        // The damage is where the header must be.
        const Bytes b = cat({first, Bytes(40, 7)});
        reader::Walk w = reader::start_walk(b.data(), static_cast<uint32_t>(b.size()), 0);
        reader::WalkedEntry e;
        ASSERT_EQ(reader::next_entry(w, e), reader::Step::Entry);
        ASSERT_EQ(reader::next_entry(w, e), reader::Step::Damaged);
        EXPECT_EQ(e.HeaderOffset, first.size());
    }
    {
        // The first entry's size damaged to run into the second: the second is found
        // inside the data the first claims, and the damage told as an overrun.
        Bytes b = cat({first, second, entry_bytes(stored("C.TXT", "third")), end});
        b[15] = static_cast<uint8_t>(b[15] + 10);
        reader::Walk w = reader::start_walk(b.data(), static_cast<uint32_t>(b.size()), 0);
        reader::WalkedEntry e;
        ASSERT_EQ(reader::next_entry(w, e), reader::Step::Entry);
        ASSERT_EQ(reader::next_entry(w, e), reader::Step::Entry);
        EXPECT_EQ(e.HeaderOffset, first.size());
        EXPECT_EQ(e.OverrunBytes, 10u);
        EXPECT_EQ(e.SkippedBytes, 0u);
        EXPECT_TRUE(reader::damage_before(e));
        EXPECT_EQ(walk(b).names, (std::vector<std::string>{"A.TXT", "B.TXT", "C.TXT"}));
    }
    {
        // An archive stored inside an entry, then damage: the archive inside ends inside
        // the entry, so it is no part of the outer one, which goes on past the damage.
        const Bytes inner = cat({second, end});
        const Bytes holder = entry_bytes(stored("INNER.ARC", std::string(inner.begin(), inner.end())));
        const Walked w = walk(cat({holder, garbage, entry_bytes(stored("C.TXT", "third")), end}));
        EXPECT_EQ(w.names, (std::vector<std::string>{"INNER.ARC", "C.TXT"}));
        EXPECT_EQ(w.last, reader::Step::EndOfArchive);
    }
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

namespace {

TEST(EntryWalk, RepeatedDamageIsWalkedInLinearWork)
{
    // An empty stored entry and a stray byte, 100,000 times: every entry is damage.
    const Bytes block = cat({entry_bytes(stored("A.TXT", "")), {7}});
    Bytes file;
    for (int i = 0; i < 100000; ++i)
        file.insert(file.end(), block.begin(), block.end());
    const uint64_t before = reader::headers_examined();
    reader::Walk walk = reader::start_walk(file.data(), static_cast<uint32_t>(file.size()), 0);
    reader::WalkedEntry e;
    size_t entries = 0, skipped = 0;
    for (reader::Step step; (step = reader::next_entry(walk, e)) == reader::Step::Entry;) {
        ++entries;
        skipped += e.SkippedBytes != 0;
    }
    EXPECT_EQ(entries, 100000u);
    EXPECT_EQ(skipped, 99999u);
    EXPECT_LE(reader::headers_examined() - before, 4 * file.size());
    // The locator on the same bytes, and behind junk.
    const uint64_t located = reader::headers_examined();
    EXPECT_EQ(locate(file).Offset, 0u);
    const Bytes behind = cat({{7}, file});
    reader::Location found;
    reader::locate_archive(behind.data(), static_cast<uint32_t>(behind.size()), plan::StubImageLength, found);
    EXPECT_LE(reader::headers_examined() - located, 4 * (file.size() + behind.size()));
}

} // namespace
