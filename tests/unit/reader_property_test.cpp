// The reader on generated files: archives made by the writer behind every kind of
// front (bare, our stub, MZ headers of any size whose load module ends where the
// archive begins, some with a later header of the archive at one of our layout
// places, junk with no MZ header), whole and damaged. What must hold: a whole archive
// is found and every entry comes back; wherever the reader says whole and undamaged,
// every file comes back. Seeded, so every run makes the same files.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "format/exe_layout.h"
#include "layouts.h"
#include "host/host.h"
#include "platform/memory_plan.h"
#include "reader/archive_locator.h"
#include "reader/entry_walk.h"
#include "stub_runner.h"
#include "writer/container.h"
#include "writer/encoders.h"
#include "writer/method_choice.h"

using namespace testing_support;

namespace {

struct File {
    std::string path; // NAME, or SUB/NAME
    Bytes bytes;
};

struct Made {
    Bytes archive;
    std::vector<File> files;
    std::vector<uint32_t> headers; // offsets of the headers, the end marker's last
};

Bytes contents(std::mt19937& random)
{
    Bytes b(random() % 700);
    const uint32_t kind = random() % 3;
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = static_cast<uint8_t>(kind == 0 ? random() : kind == 1 ? "selfx reads DOS files "[i % 22] : i / 50);
    return b;
}

Made make_archive(std::mt19937& random)
{
    static const uint8_t Methods[] = {1, 2, 3, 4, 5, 6, 8, 9};
    writer::ArchiveWriter writer;
    Made made;
    const uint32_t files = 2 + random() % 5;
    const uint32_t sub_at = random() % (files + 2); // past the end: no subdirectory
    std::string sub;
    for (uint32_t i = 0; i < files; ++i) {
        if (i == sub_at) {
            sub = "SUB" + std::to_string(i);
            writer.begin_subdirectory(sub, {0x5A2F, 0x6000}); // a folder's date, as make gives it
        }
        const std::string name = "F" + std::to_string(i) + ".DAT";
        const Bytes data = contents(random);
        const uint8_t method = Methods[random() % 8];
        writer.add_file(name, method, writer::encode_with(method, data), crc_of(data),
                        static_cast<uint32_t>(data.size()), {0x5A2F, 0x6000});
        made.files.push_back({sub.empty() ? name : sub + "/" + name, data});
        if (!sub.empty() && (i + 1 == files || random() % 2 == 0)) {
            writer.end_subdirectory();
            sub.clear();
        }
    }
    made.archive = writer.finish();
    for (uint32_t at = 0;;) {
        made.headers.push_back(at);
        const uint8_t m = made.archive[at + 1];
        if (m == format::method::EndOfArchive)
            break;
        const uint32_t data = format::is_file_method(m) ? made.archive[at + 15] | made.archive[at + 16] << 8 : 0;
        at += format::header_length(m) + data;
    }
    return made;
}

enum class Front { Bare, OurStub, ModuleEnd, ModuleEndThroughOurPlace, Junk, Count };

// An MZ header of `paragraphs` whose load module of image_length bytes ends where the
// archive begins.
Bytes mz_front(uint32_t paragraphs, uint32_t image_length, std::mt19937& random)
{
    Bytes front = mz_header(paragraphs * 16 + image_length);
    front[format::mz::HeaderParagraphs] = static_cast<uint8_t>(paragraphs);
    front.resize(paragraphs * 16, 0);
    const Bytes image = program_bytes(image_length + 997);
    const uint32_t skip = random() % 997;
    front.insert(front.end(), image.begin() + skip, image.begin() + skip + image_length);
    return front;
}

Bytes front_for(Front kind, const Made& made, std::mt19937& random)
{
    switch (kind) {
    case Front::Bare:
        return {};
    case Front::OurStub:
        return self_extracting({});
    case Front::ModuleEnd:
        return mz_front(2 + random() % 63, random() % 9000, random);
    case Front::ModuleEndThroughOurPlace: {
        // A later header of the archive where our stub's, or the 7,684-byte image's,
        // archive would begin.
        const uint32_t paragraphs = 2 + random() % 63;
        const uint32_t image = random() % 2 ? plan::StubImageLength : format::ImageLength7684;
        const uint32_t later = made.headers[1 + random() % (made.headers.size() - 1)];
        return mz_front(paragraphs, image - later, random);
    }
    case Front::Junk:
    case Front::Count:
        break;
    }
    Bytes junk(1 + random() % 3000);
    for (uint8_t& b : junk)
        b = static_cast<uint8_t>(random() % 5 == 0 ? format::Marker : random());
    if (junk.size() >= 2 && format::is_exe_signature(junk[0], junk[1]))
        junk[0] = 'J';
    return junk;
}

enum class Damage { Flip, Cut, Insert, Size, Count };

// What was done, and the first offset in the archive it touched.
struct Damaged {
    Damage kind;
    uint32_t at;
};

Damaged damage(Bytes& file, uint32_t start, const Made& made, std::mt19937& random)
{
    const uint32_t length = static_cast<uint32_t>(made.archive.size());
    const Damage kind = static_cast<Damage>(random() % static_cast<uint32_t>(Damage::Count));
    uint32_t first = length;
    switch (kind) {
    case Damage::Flip:
        for (uint32_t n = 1 + random() % 3; n > 0; --n) {
            const uint32_t at = random() % length;
            file[start + at] ^= static_cast<uint8_t>(1 + random() % 255);
            first = std::min(first, at);
        }
        break;
    case Damage::Cut:
        first = random() % length;
        file.resize(start + first);
        break;
    case Damage::Insert: {
        Bytes extra(1 + random() % 16);
        for (uint8_t& b : extra)
            b = static_cast<uint8_t>(random());
        first = random() % length;
        file.insert(file.begin() + start + first, extra.begin(), extra.end());
        break;
    }
    case Damage::Size: {
        uint32_t at = start + made.headers[random() % (made.headers.size() - 1)];
        // A size where the header has one: two-byte headers have none.
        if (!format::has_fields(file[at + 1]))
            at = start + made.headers[0];
        const uint32_t old = file[at + 15] | file[at + 16] << 8 | file[at + 17] << 16 | uint32_t{file[at + 18]} << 24;
        const uint32_t size = random() % 3 == 0 ? static_cast<uint32_t>(random()) : old + 1 + random() % 300;
        for (int i = 0; i < 4; ++i)
            file[at + 15 + i] = static_cast<uint8_t>(size >> (8 * i));
        first = at - start + 15;
        break;
    }
    case Damage::Count:
        break;
    }
    return {kind, first};
}

// The file as the reader reads it, with what `test` would decide.
struct Reading {
    bool found = false;
    uint32_t offset = 0;
    bool undamaged = false; // whole, nothing passed over, every file decoded and its CRC right
    std::vector<File> files;
};

Bytes decoded(int in, const reader::WalkedEntry& e, bool& good)
{
    const int out = ::memfd_create("decoded", 0);
    const host::EntryOutcome outcome = host::decode_entry({in, e.DataOffset, e.Header, ""}, out);
    good = !outcome.run_ended && outcome.result == decoders::DecodeResult::Done && outcome.crc == e.Header.Crc;
    Bytes bytes(static_cast<size_t>(::lseek(out, 0, SEEK_END)));
    if (!bytes.empty() && ::pread(out, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
        good = false;
    ::close(out);
    return bytes;
}

Reading read(const Bytes& file)
{
    Reading r;
    const uint32_t size = static_cast<uint32_t>(file.size());
    reader::Location found;
    if (!reader::locate_archive(file.data(), size, plan::StubImageLength, found))
        return r;
    r.found = true;
    r.offset = found.Offset;
    const int in = ::memfd_create("archive", 0);
    if (::pwrite(in, file.data(), file.size(), 0) != static_cast<ssize_t>(file.size()))
        ADD_FAILURE() << "no memory file";
    bool undamaged = true;
    reader::Walk walk = reader::start_walk(file.data(), size, found.Offset);
    reader::WalkedEntry e;
    for (;;) {
        const reader::Step step = reader::next_entry(walk, e);
        if (step != reader::Step::Entry && step != reader::Step::EndOfArchive) {
            undamaged = false;
            break;
        }
        undamaged = undamaged && e.SkippedBytes == 0;
        if (step == reader::Step::EndOfArchive)
            break;
        if (!format::is_file_method(e.Header.Method))
            continue;
        const std::string name(reinterpret_cast<const char*>(e.Header.Name), strnlen(reinterpret_cast<const char*>(e.Header.Name), format::NameBytes));
        const std::string sub(reinterpret_cast<const char*>(e.Subdirectory));
        bool good = false;
        r.files.push_back({sub.empty() ? name : sub + "/" + name, decoded(in, e, good)});
        undamaged = undamaged && good;
    }
    ::close(in);
    r.undamaged = undamaged;
    return r;
}

std::vector<std::string> paths(const std::vector<File>& files)
{
    std::vector<std::string> out;
    for (const File& f : files)
        out.push_back(f.path);
    return out;
}

std::vector<Made> archives()
{
    std::mt19937 random(2024);
    std::vector<Made> made;
    for (int i = 0; i < 24; ++i)
        made.push_back(make_archive(random));
    return made;
}

const char* const FrontNames[] = {"bare", "our stub", "module end", "module end, a later header at our place", "junk"};

TEST(ReaderProperties, AWholeArchiveBehindAnyFrontIsFoundAndReadWhole)
{
    const std::vector<Made> made = archives();
    std::mt19937 random(1);
    for (int trial = 0; trial < 500; ++trial) {
        const Made& m = made[random() % made.size()];
        const Front kind = static_cast<Front>(trial % static_cast<int>(Front::Count));
        Bytes file = front_for(kind, m, random);
        const uint32_t start = static_cast<uint32_t>(file.size());
        file.insert(file.end(), m.archive.begin(), m.archive.end());
        const Reading r = read(file);
        const std::string what = std::string(FrontNames[static_cast<int>(kind)]) + ", trial " + std::to_string(trial);
        ASSERT_TRUE(r.found) << what;
        EXPECT_EQ(r.offset, start) << what;
        EXPECT_TRUE(r.undamaged) << what;
        EXPECT_EQ(paths(r.files), paths(m.files)) << what;
        for (size_t i = 0; i < r.files.size() && i < m.files.size(); ++i)
            EXPECT_EQ(r.files[i].bytes, m.files[i].bytes) << what << ", " << m.files[i].path;
    }
}

TEST(ReaderProperties, WhereTheReaderSaysUndamagedEveryFileComesBack)
{
    const std::vector<Made> made = archives();
    std::mt19937 random(2);
    int undamaged = 0;
    for (int trial = 0; trial < 1500; ++trial) {
        const Made& m = made[random() % made.size()];
        const Front kind = static_cast<Front>(trial % static_cast<int>(Front::Count));
        Bytes file = front_for(kind, m, random);
        const uint32_t start = static_cast<uint32_t>(file.size());
        file.insert(file.end(), m.archive.begin(), m.archive.end());
        const Bytes whole = file;
        const Damaged d = damage(file, start, m, random);
        const Reading r = read(file);
        if (!r.undamaged)
            continue;
        ++undamaged;
        const std::string what = std::string(FrontNames[static_cast<int>(kind)]) + ", trial " + std::to_string(trial) +
                                 ", damage " + std::to_string(static_cast<int>(d.kind)) + " at " + std::to_string(d.at) +
                                 " (second header at " + std::to_string(m.headers[1]) + "), found at " +
                                 std::to_string(r.offset - start);
        // By their bytes: a name or a date changed by the damage is no reader's to see.
        // Nor, behind junk, is a first header that damage made unlike one (its name,
        // its date, or a size that no longer fits); nor a first header whose marker or
        // method is gone, behind a front that does not say where the archive begins:
        // what is left there is junk. Only the first file may then be missing.
        const uint32_t first_end = format::header_length(m.archive[1]);
        const bool first_is_lost =
            (kind == Front::Junk && d.at < first_end) ||
            (kind != Front::OurStub && d.at <= format::field::Method && (d.kind == Damage::Flip || d.kind == Damage::Insert));
        const size_t lost = m.files.size() - r.files.size();
        bool same = lost == 0 || (lost == 1 && first_is_lost);
        for (size_t i = 0; same && i < r.files.size(); ++i)
            same = r.files[i].bytes == m.files[i + lost].bytes;
        EXPECT_TRUE(same) << what;
    }
    // Damage past the end marker, or bytes flipped to the same meaning, leave some whole.
    EXPECT_GT(undamaged, 0);
}

} // namespace
