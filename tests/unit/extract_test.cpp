// The entry loop on the simulated machine: options, the overwrite question, damaged
// archives, failing disks, subdirectories and names that must not be used.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>

#include "platform/memory_plan.h"
#include "run/run_context.h"
#include "stub_runner.h"
#include "writer/encoders.h"

using namespace testing_support;

namespace {

const std::string Bell = "\a";
// Built by count, because a std::string made from the literal "\0" would stop at the zero and be
// empty.
const std::string Nul(1, '\0');
const std::string X = "C:\\X.EXE";

// What the console holds before the first entry in every case here; testing picks the archive line
// that /T gives.
std::string head(bool testing = false) { return banner() + archive_line(X, testing); }

// Writes the archive as X.EXE into the caller's folder, so the caller can look at the files after
// the run. The tail is passed as typed, with its leading blank.
StubRun run_archive(const ScratchFolder& folder, const Bytes& archive, const std::string& tail)
{
    folder.write("X.EXE", self_extracting(archive));
    return run_in(folder, "X.EXE", tail);
}

// A method 3 entry from data that is already encoded. CRC and uncompressed size are taken from
// original, so data has to decode to exactly those bytes for the entry to pass.
EntrySpec packed(const std::string& name, const Bytes& data, const Bytes& original)
{
    EntrySpec e;
    e.method = 3;
    e.name = name;
    e.data = data;
    e.crc = crc_of(original);
    e.uncompressed_size = static_cast<uint32_t>(original.size());
    return e;
}

} // namespace

// Each tail is checked by the whole console text, the status and whether A.TXT reached the disk.
// With /T/P together the testing wins: the console is the one of /T and no data is piped.
TEST(Extract, TwoEntriesWithOptions)
{
    ScratchFolder folder;
    Bytes archive = archive_of({stored("A.TXT", "alpha"), stored("B.DAT", "beta")});
    struct Case {
        const char* tail;
        std::string console;
        bool a_extracted;
    } cases[] = {
        {"", head() + progress_line(2, "A.TXT") + progress_line(2, "B.DAT"), true},
        {" /T", head(true) + progress_line(2, "A.TXT") + " - okay" + progress_line(2, "B.DAT") + " - okay", false},
        {" /P", head() + progress_line(2, "A.TXT") + "\r\nalpha" + progress_line(2, "B.DAT") + "\r\nbeta", false},
        {" /T/P", head(true) + progress_line(2, "A.TXT") + " - okay" + progress_line(2, "B.DAT") + " - okay", false},
        {" *.DAT", head() + progress_line(2, "B.DAT"), false},
        {" ?.T?T", head() + progress_line(2, "A.TXT"), true},
        {" Z*", head() + "\r\nNo matching file(s) found." + Bell, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        // A new folder for each tail, since an A.TXT left by an earlier case would bring up the
        // overwrite question.
        ScratchFolder f;
        StubRun r = run_archive(f, archive, c.tail);
        EXPECT_EQ(r.console, c.console);
        // The status is 1 just where no entry matched; passing over some of the entries is no
        // error.
        EXPECT_EQ(r.status, std::string(c.tail) == " Z*" ? 1 : 0);
        EXPECT_EQ(f.exists("A.TXT"), c.a_extracted);
    }
}

// One archive of twenty names is tested against each filespec. Under /T no files are made, so
// names such as "" and "." can take part in the matching.
TEST(Extract, FilespecsSelectByNamePartAndExtension)
{
    const std::vector<std::string> names = {"README", "A",   "A.",    "A.TXT", "AB",    "ABC", "A.T",  "B.TT", "C.T",
                                            "A.B.C",  "a.b.c", "A.BXC", "ABC.D", ".TXT", "X",   "Y",    "Z",    "",
                                            ".",      ".X"};
    Bytes archive;
    {
        std::vector<EntrySpec> entries;
        for (const std::string& n : names)
            entries.push_back(stored(n, "x"));
        archive = archive_of(entries);
    }
    const std::vector<std::string> every = names;
    // A "?" at the end of a part may match nothing, so A? takes A as well as AB, but *.T?T refuses
    // C.T because its last T has no partner. Letter case is ignored, and the order of several
    // filespecs makes no difference. The empty filespec in X,,Y selects the names "" and ".".
    struct Case {
        const char* tail;
        std::vector<std::string> selected;
        // Samples of what must not match, not the full rest: a name in neither list goes
        // unchecked, as AB does for " *".
        std::vector<std::string> passed_over;
    } cases[] = {
        {"", every, {}},
        {" *", {"README", "A", "A."}, {"A.TXT"}},
        {" *.*", every, {}},
        {" A?", {"A", "AB"}, {"ABC", "A.T"}},
        {" *.T?T", {"A.TXT"}, {"B.TT", "C.T"}},
        {" A.B.C", {"A.B.C", "a.b.c"}, {"A.BXC"}},
        {" ab*.", {"ABC", "AB"}, {"ABC.D"}},
        {" .TXT", {".TXT"}, {"A.TXT"}},
        {" X,,Y", {"X", "Y", "", "."}, {"Z"}},
        {" a.txt", {"A.TXT"}, {"A.T", "A"}},
        {" Y Z", {"Y", "Z"}, {"X"}},
        {" Z Y", {"Y", "Z"}, {"X"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        ScratchFolder folder;
        StubRun r = run_archive(folder, archive, std::string(" /T /Q") + c.tail);
        // A selected name is recognised by its progress line, wherever it stands in the console,
        // so the order of the entries is not checked here.
        for (const std::string& n : c.selected)
            EXPECT_NE(r.console.find(progress_line(2, n)), std::string::npos) << "not selected: " << n;
        for (const std::string& n : c.passed_over)
            EXPECT_EQ(r.console.find(progress_line(2, n)), std::string::npos) << "selected: " << n;
    }
}

// With a filespec given, the data of an entry that does not match is not read. The 5,000 bytes of
// BIG.TXT would otherwise show up as many more reads.
TEST(Extract, FilespecsReadHeadersSixtyFourBytesAtATime)
{
    ScratchFolder folder;
    std::string big(5000, 'b');
    // The last 64-byte read has room for all that is left: A.TXT's 29 header bytes, its one data
    // byte and the two bytes of the end marker. That is why no fourth read follows.
    StubRun r = run_archive(folder, archive_of({stored("BIG.TXT", big), stored("A.TXT", "a")}), " A.*");
    EXPECT_EQ(r.console, head() + progress_line(2, "A.TXT"));
    // The signature, then 64-byte header reads with BIG.TXT passed over by a seek.
    EXPECT_EQ(r.machine.read_sizes, (std::vector<uint16_t>{20, 64, 64}));
    EXPECT_FALSE(folder.exists("BIG.TXT"));
}

TEST(Extract, DateAndTimeAreSet)
{
    ScratchFolder folder;
    EntrySpec e = stored("A.TXT", "dated");
    // The DOS date word holds the years since 1980 from bit 9, the month from bit 5 and the day
    // below: 39, 7 and 4 give 0x4EE4.
    e.date = static_cast<uint16_t>((2019 - 1980) << 9 | 7 << 5 | 4); // 2019-07-04
    // The time word counts seconds in twos, so 30 is stored as 15 and the word is 0x6DAF. An odd
    // second could not come back unchanged.
    e.time = static_cast<uint16_t>(13 << 11 | 45 << 5 | 30 / 2);    // 13:45:30
    run_archive(folder, archive_of({e}), "");
    struct stat st;
    // Asserted rather than expected, because st holds nothing usable when stat fails.
    ASSERT_EQ(::stat((folder.path() / "A.TXT").c_str(), &st), 0);
    std::tm local{};
    std::time_t when = st.st_mtime;
    // The header carries no time zone, so the stamp is compared as local time.
    localtime_r(&when, &local);
    EXPECT_EQ(local.tm_year + 1900, 2019);
    EXPECT_EQ(local.tm_mon + 1, 7);
    EXPECT_EQ(local.tm_mday, 4);
    EXPECT_EQ(local.tm_hour, 13);
    EXPECT_EQ(local.tm_min, 45);
    EXPECT_EQ(local.tm_sec, 30);

    // A.TXT is still there from the first run; /R keeps the overwrite question out of the expected
    // console. A stamp that can't be set adds a message but leaves the status at 0.
    host::Machine m = machine_in(folder, "X.EXE", " /R");
    m.faults.set_date_fails = true;
    StubRun r = run(m);
    EXPECT_EQ(r.console, head() + progress_line(2, "A.TXT") + " - unable to set file datestamp");
    EXPECT_EQ(r.status, 0);
}

// Just y or Y overwrites. A bare Enter, another letter and a keyboard with no keys at all count as
// no, and the last of these still echoes a CR.
TEST(Extract, OverwriteQuestion)
{
    const std::string question = "\r\n - file already exists. Overwrite it? (y/N) ";
    struct Case {
        std::string keys;
        bool overwrites;
        std::string echo;
    } cases[] = {
        {"y\r", true, "y\r"}, {"Y\r", true, "Y\r"}, {"n\r", false, "n\r"},
        {"\r", false, "\r"},  {"x\r", false, "x\r"}, {"", false, "\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        ScratchFolder folder;
        folder.write("A.TXT", std::string("old"));
        folder.write("X.EXE", self_extracting(archive_of({stored("A.TXT", "new")})));
        host::Machine m = machine_in(folder, "X.EXE", "");
        // The answer has to be queued before the run, since the machine takes its keys from here.
        m.keyboard.assign(c.keys.begin(), c.keys.end());
        StubRun r = run(m);
        std::string expected = head() + progress_line(2, "A.TXT") + question + c.echo;
        // A declined entry does not count as a match. As it is the only one in the archive, the
        // run ends with the no-match message and status 1.
        expected += c.overwrites ? "\r\n" : "\r\nNo matching file(s) found." + Bell;
        EXPECT_EQ(r.console, expected);
        EXPECT_EQ(r.status, c.overwrites ? 0 : 1);
        EXPECT_EQ(text_of(folder.read("A.TXT")), c.overwrites ? "new" : "old");
    }
    ScratchFolder folder;
    folder.write("A.TXT", std::string("old"));
    // /R replaces the file without asking: the console goes straight from the progress line to the
    // end.
    StubRun reuse = run_archive(folder, archive_of({stored("A.TXT", "new")}), " /R");
    EXPECT_EQ(reuse.console, head() + progress_line(2, "A.TXT"));
    EXPECT_EQ(text_of(folder.read("A.TXT")), "new");
}

// Declining A.TXT must leave the reader at the next header. B.TXT is extracted, so there is a
// match and the status is 0, unlike a declined entry that stands alone.
TEST(Extract, DeclinedEntryIsSkippedAndTheNextOneRead)
{
    ScratchFolder folder;
    folder.write("A.TXT", std::string("old"));
    folder.write("X.EXE", self_extracting(archive_of({stored("A.TXT", "new"), stored("B.TXT", "bee")})));
    host::Machine m = machine_in(folder, "X.EXE", "");
    m.keyboard = {'n', '\r'};
    StubRun r = run(m);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(text_of(folder.read("A.TXT")), "old");
    EXPECT_EQ(text_of(folder.read("B.TXT")), "bee");
}

TEST(Extract, OutputDirectoryAndSubdirectories)
{
    ScratchFolder folder;
    std::filesystem::create_directory(folder.path() / "OUT");
    // Method 30 opens a subdirectory and method 31 closes it; the entries between them belong
    // inside.
    EntrySpec sub{30, "SUB", {}, 0, 0};
    EntrySpec end{31};
    Bytes archive = archive_of({stored("TOP.TXT", "top"), sub, stored("IN.TXT", "in"), end, stored("AFTER.TXT", "after")});
    StubRun r = run_archive(folder, archive, " C:\\OUT");
    // The full output path is shown with a zero byte behind it, so the expected text needs Nul
    // there.
    EXPECT_EQ(r.console, head() + progress_line(2, "TOP.TXT") + "\r\nProcessing subdirectory file: C:\\OUT\\SUB\\" + Nul +
                             progress_line(2, "IN.TXT") + "\r\nEnd of subdirectory file." + progress_line(2, "AFTER.TXT"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(text_of(folder.read("OUT/TOP.TXT")), "top");
    EXPECT_EQ(text_of(folder.read("OUT/SUB/IN.TXT")), "in");
    EXPECT_EQ(text_of(folder.read("OUT/AFTER.TXT")), "after");

    ScratchFolder flat;
    // With /5 the entries of methods 30 and 31 print nothing and change no path, so all three
    // files land side by side.
    StubRun five = run_archive(flat, archive, " /5");
    EXPECT_EQ(five.console, head() + progress_line(2, "TOP.TXT") + progress_line(2, "IN.TXT") + progress_line(2, "AFTER.TXT"));
    EXPECT_TRUE(flat.exists("IN.TXT"));
    EXPECT_FALSE(flat.exists("SUB"));

    // Testing and piping show the same path, and make no directory.
    for (const char* tail : {" /T", " /P"}) {
        SCOPED_TRACE(tail);
        ScratchFolder testing;
        StubRun t = run_archive(testing, archive, tail);
        // No output directory is given here, so the path starts at SUB. Nul is part of the
        // searched text, which also pins where the path ends.
        EXPECT_NE(t.console.find("\r\nProcessing subdirectory file: SUB\\" + Nul), std::string::npos);
        EXPECT_NE(t.console.find("\r\nEnd of subdirectory file."), std::string::npos);
        EXPECT_FALSE(testing.exists("SUB"));
        EXPECT_FALSE(testing.exists("IN.TXT"));
    }
}

// The first end goes back from SUB\INNER to SUB; the second changes nothing, so B.TXT is expected
// in SUB and not beside X.EXE.
TEST(Extract, NestedSubdirectoriesRememberOneLevel)
{
    ScratchFolder folder;
    std::filesystem::create_directory(folder.path() / "SUB"); // already there: used without a word
    Bytes archive = archive_of({EntrySpec{30, "SUB"}, EntrySpec{30, "INNER"}, stored("I.TXT", "i"), EntrySpec{31},
                                EntrySpec{31}, stored("B.TXT", "b")});
    StubRun r = run_archive(folder, archive, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(folder.exists("SUB/INNER/I.TXT"));
    EXPECT_TRUE(folder.exists("SUB/B.TXT")); // after two ends, still in the first level
}

// A refused name costs its own entry and adds one to the status, and the run goes on. The list
// holds path parts, a drive letter and DOS device names, which are refused in lower case and with
// an extension too.
TEST(Extract, UnsafeNamesAreRefusedCountedAndSkipped)
{
    const std::string refused = " - ERROR: unsafe file name";
    for (const char* name : {"..", ".", "", "..\\EVIL.TXT", "A/B", "C:EVIL", "CON", "nul.txt", "COM1.DAT", "LPT3",
                             "CLOCK$", "PRN.X"}) {
        SCOPED_TRACE(name);
        ScratchFolder folder;
        StubRun r = run_archive(folder, archive_of({stored(name, "bad"), stored("OK.TXT", "good")}), "");
        EXPECT_EQ(r.console, head() + progress_line(2, name) + refused + Bell + progress_line(2, "OK.TXT"));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(text_of(folder.read("OK.TXT")), "good");
        // Counting the regular files also catches a refused entry that was written to this folder
        // under some other name.
        size_t files = 0;
        for (auto& e : std::filesystem::directory_iterator(folder.path()))
            files += e.is_regular_file();
        EXPECT_EQ(files, 2u); // X.EXE and OK.TXT
    }
    // A refused subdirectory is skipped up to its own end. DEEP lies inside it with an end of its
    // own, so the skip has to count levels: were it to stop at the first method 31, the second
    // would be handled as an ordinary entry.
    for (const char* name : {"..", "", "\\", "A:", "AUX"}) {
        SCOPED_TRACE(name);
        ScratchFolder folder;
        Bytes archive = archive_of({EntrySpec{30, name}, stored("IN.TXT", "x"), EntrySpec{30, "DEEP"},
                                    stored("IN2.TXT", "y"), EntrySpec{31}, EntrySpec{31}, stored("OUT.TXT", "z")});
        // /Q keeps the bell out of the console, so the refusal is expected without it.
        StubRun r = run_archive(folder, archive, " /Q");
        EXPECT_EQ(r.console, head() + "\r\nProcessing subdirectory file: " + name + refused + progress_line(2, "OUT.TXT"));
        EXPECT_EQ(r.status, 1);
        EXPECT_FALSE(folder.exists("IN.TXT"));
        EXPECT_FALSE(folder.exists("DEEP"));
        EXPECT_TRUE(folder.exists("OUT.TXT"));
    }
}

// ABCDEFGH.TXTX has 8 + 1 + 4 = 13 characters and fills the header's name field, leaving no room
// for a closing zero. The name must end there and not run on into the size field.
TEST(Extract, ThirteenByteNameEndsAfterItsBytes)
{
    ScratchFolder folder;
    StubRun r = run_archive(folder, archive_of({stored("ABCDEFGH.TXTX", "full")}), "");
    EXPECT_EQ(r.console, head() + progress_line(2, "ABCDEFGH.TXTX"));
    // DOS cuts the extension of the file it makes to three bytes.
    EXPECT_EQ(text_of(folder.read("ABCDEFGH.TXT")), "full");
}

TEST(Extract, SubdirectoriesThatWouldOverrunThePathAreRefused)
{
    std::vector<EntrySpec> entries;
    // Each level adds ten characters and a backslash. LEVEL0 to LEVEL4 make 55 and are accepted,
    // while LEVEL5 would bring the path to 66 and is refused.
    for (int i = 0; i < 8; ++i)
        entries.push_back(EntrySpec{30, "LEVEL" + std::to_string(i) + ".DIR"});
    // F.TXT comes after the refused LEVEL5 with no method 31 in between, so it falls under the
    // skip.
    entries.push_back(stored("F.TXT", "f"));
    ScratchFolder folder;
    StubRun r = run_archive(folder, archive_of(entries), " /Q");
    EXPECT_NE(r.console.find("LEVEL5.DIR - ERROR: path too long"), std::string::npos);
    EXPECT_EQ(r.status, 2); // the refusal, then the archive ends inside the skipped subdirectory
    EXPECT_TRUE(folder.exists("LEVEL0.DIR/LEVEL1.DIR/LEVEL2.DIR/LEVEL3.DIR/LEVEL4.DIR"));
    EXPECT_FALSE(folder.exists("LEVEL0.DIR/LEVEL1.DIR/LEVEL2.DIR/LEVEL3.DIR/LEVEL4.DIR/LEVEL5.DIR"));
}

TEST(Extract, PasswordDeciphersEveryEntryFromItsFirstKeyByte)
{
    const std::string key = "KEY";
    // Changes the data alone. The CRC was taken from the plain text, so it matches only after the
    // right password has been applied. The key index starts at 0 for each entry.
    auto cipher = [&](EntrySpec e) {
        for (size_t i = 0; i < e.data.size(); ++i)
            e.data[i] ^= static_cast<uint8_t>(key[i % key.size()]);
        return e;
    };
    Bytes archive = archive_of({cipher(stored("A.TXT", "first secret")), cipher(stored("B.TXT", "second"))});
    ScratchFolder folder;
    // The password is typed in lower case while the data was enciphered with KEY, so the stub has
    // to raise it to capitals first.
    StubRun r = run_archive(folder, archive, " /Gkey");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(text_of(folder.read("A.TXT")), "first secret");
    EXPECT_EQ(text_of(folder.read("B.TXT")), "second");

    ScratchFolder wrong;
    // KEZ differs from KEY in its third letter, which spoils every third byte. Both entries fail
    // their CRC, and the status counts them: 2.
    StubRun w = run_archive(wrong, archive, " /Gkez /Q");
    EXPECT_EQ(w.console, head() + progress_line(2, "A.TXT") + " - WARNING: file CRC does not match!" +
                             progress_line(2, "B.TXT") + " - WARNING: file CRC does not match!");
    EXPECT_EQ(w.status, 2);
    EXPECT_TRUE(wrong.exists("A.TXT")); // files are never removed
}

// The status adds up the complaints. A CRC mismatch, a bad format and a run without a match each
// count one, so the header cut short gives 1 + 1 = 2.
TEST(Extract, DamagedArchives)
{
    Bytes good = archive_of({stored("A.TXT", "alpha")});
    // Drops the two bytes of the end marker, 0x1A and 0x00.
    Bytes no_end(good.begin(), good.end() - 2);
    Bytes cut_in_header(good.begin(), good.begin() + 20);
    Bytes marker_only = {0x1A};
    Bytes stray = good;
    // The second 0x1A is followed by 2, a valid method number, so the junk itself looks like the
    // start of a header. The real one right behind it must still be found.
    stray.insert(stray.begin(), {'j', 'u', 'n', 'k', 0x1A, 0x1A, 0x02});
    EntrySpec past_end = stored("P.TXT", "tail");
    Bytes too_long = archive_of({past_end});
    // Byte 15 is the low byte of the compressed size, behind the marker, the method and 13 bytes
    // of name.
    too_long[15] = 0x40; // 64 bytes claimed; the 4 there and the end marker are read as its data
    // XOR with a value other than zero is sure to give a wrong CRC, whatever the right one is.
    Bytes bad_crc_first = archive_of({[] { EntrySpec e = stored("A.TXT", "alpha"); e.crc ^= 0x1111; return e; }(),
                                      stored("B.TXT", "beta")});
    struct Case {
        const char* what;
        Bytes archive;
        std::string console;
        int status;
    } cases[] = {
        {"no end marker", no_end, head() + progress_line(2, "A.TXT") + "\r\n=== Invalid archive format!", 1},
        {"cut inside a header", cut_in_header, head() + "\r\n=== Invalid archive format!\r\nNo matching file(s) found." + Bell, 2},
        {"a lone marker", marker_only, head() + "\r\n=== Invalid archive format!\r\nNo matching file(s) found." + Bell, 2},
        {"stray bytes first", stray, head() + progress_line(2, "A.TXT"), 0},
        {"end marker first", Bytes{0x1A, 0x00}, head() + "\r\nNo matching file(s) found." + Bell, 1},
        {"size past the end", too_long,
         head() + progress_line(2, "P.TXT") + Bell + " - WARNING: file CRC does not match!" + "\r\n=== Invalid archive format!", 2},
        {"a CRC mismatch", bad_crc_first,
         head() + progress_line(2, "A.TXT") + Bell + " - WARNING: file CRC does not match!" + progress_line(2, "B.TXT"), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder;
        StubRun r = run_archive(folder, c.archive, "");
        EXPECT_EQ(r.console, c.console);
        EXPECT_EQ(r.status, c.status);
    }
}

TEST(Extract, HeaderScanReachesOneReadBufferAndNoFurther)
{
    // Junk ahead of the first header counts against the scan as the header does: with
    // a 16,384-byte ReadBuffer the header's last byte may be byte 16,384, not one later.
    const size_t limit = 16384;
    const Bytes archive = archive_of({stored("A.TXT", "alpha")});
    const size_t header = 29;
    // With 16,384 - 29 = 16,355 bytes of junk the header takes up bytes 16,356 to 16,384 and is
    // found. One more byte of junk moves its end to 16,385, and the archive counts as invalid.
    struct Case {
        const char* tail;
        size_t junk;
        bool found;
    } cases[] = {
        {"", limit - header, true},
        {"", limit - header + 1, false},
        {" A.TXT", limit - header, true}, // 64-byte reads count alike
        {" A.TXT", limit - header + 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tail) + " junk " + std::to_string(c.junk));
        // The filler must not contain 0x1A, or the scan would meet a marker before the real
        // header.
        Bytes bytes(c.junk, 'j');
        bytes.insert(bytes.end(), archive.begin(), archive.end());
        ScratchFolder folder;
        StubRun r = run_archive(folder, bytes, c.tail);
        EXPECT_EQ(r.console, c.found ? head() + progress_line(2, "A.TXT")
                                     : head() + "\r\n=== Invalid archive format!\r\nNo matching file(s) found." + Bell);
        EXPECT_EQ(r.status, c.found ? 0 : 2);
        EXPECT_EQ(folder.exists("A.TXT"), c.found);
    }
}

TEST(Extract, UnreadTailIsScannedAfterAGoodEntryAndSkippedAfterABadOne)
{
    // A squeezed entry stops at its end symbol; the bytes behind it, still inside the
    // entry, hold a header of their own.
    const Bytes original = bytes_of("squeeze this, squeeze this\r\n");
    EntrySpec squeezed{4, "S.TXT", writer::encode_squeezed(original), crc_of(original),
                       static_cast<uint32_t>(original.size())};
    const Bytes inner = entry_bytes(stored("FAKE.TXT", "fake"));
    // Appended to the data before the archive is built, so that the inner header lies within the
    // entry's own size.
    squeezed.data.insert(squeezed.data.end(), inner.begin(), inner.end());
    // Copied after the append, so both cases hold the same bytes and differ in the CRC alone.
    EntrySpec damaged = squeezed;
    damaged.crc ^= 0x0101;
    struct Case {
        const char* what;
        EntrySpec first;
        std::string console;
        int status;
    } cases[] = {
        {"CRC matches: the scan goes on where the decoder stopped", squeezed,
         head(true) + progress_line(4, "S.TXT") + " - okay" + progress_line(2, "FAKE.TXT") + " - okay" +
             progress_line(2, "B.TXT") + " - okay",
         0},
        {"CRC mismatch: the next header is sought behind the whole entry", damaged,
         head(true) + progress_line(4, "S.TXT") + Bell + " - WARNING: file CRC does not match!" +
             progress_line(2, "B.TXT") + " - okay",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder;
        StubRun r = run_archive(folder, archive_of({c.first, stored("B.TXT", "bee")}), " /T");
        EXPECT_EQ(r.console, c.console);
        EXPECT_EQ(r.status, c.status);
    }
}

TEST(Extract, ScanAfterASqueezedEntryStartsBehindTheEndCodesWord)
{
    // One node: 'A' for a 0 bit, the end for a 1 bit, and the end code at every place of
    // two words. The decoder reads no word after the end code's, so a header right
    // behind that word is found; a word taken ahead would pass over its marker.
    const Bytes inner = entry_bytes(stored("FAKE.TXT", "fake"));
    // k is the place of the end code's 1 bit, from 0 to 31, and also the number of 'A's before it.
    for (size_t k = 0; k < 32; ++k) {
        SCOPED_TRACE(k);
        // Little-endian words: one node, then its two leaves, each kept as -(value + 1). 0xFFBE is
        // -66 for 'A' (65), and 0xFEFF is -257 for the end symbol 256.
        Bytes data = {0x01, 0x00, 0xBE, 0xFF, 0xFF, 0xFE};
        // Rounds the k + 1 bits up to whole words: k = 15 still fits in 2 bytes, k = 16 needs 4.
        Bytes code((k + 16) / 16 * 2, 0);
        // Bits are taken from the lowest up. For k = 17 this sets bit 1 of byte 2, behind 17 zero
        // bits.
        code[k / 8] = static_cast<uint8_t>(1 << (k % 8));
        data.insert(data.end(), code.begin(), code.end());
        data.insert(data.end(), inner.begin(), inner.end());
        const Bytes original(k, 'A');
        EntrySpec squeezed{4, "S.TXT", data, crc_of(original), static_cast<uint32_t>(k)};
        ScratchFolder folder;
        StubRun r = run_archive(folder, archive_of({squeezed, stored("B.TXT", "bee")}), " /T");
        EXPECT_EQ(r.console, head(true) + progress_line(4, "S.TXT") + " - okay" + progress_line(2, "FAKE.TXT") +
                                 " - okay" + progress_line(2, "B.TXT") + " - okay");
        EXPECT_EQ(r.status, 0);
    }
}

// Counted from the start of the archive, B.TXT's header begins at byte 29 + first. It moves from
// 989 to 1,052 one byte a round, and so passes over the 1,024 mark.
TEST(Extract, HeadersSplitAcrossARefillAtEveryOffset)
{
    for (size_t first = 960; first < 1024; ++first) {
        SCOPED_TRACE(first);
        ScratchFolder folder;
        Bytes archive = archive_of({stored("A.TXT", std::string(first, 'a')), stored("B.TXT", "second entry"),
                                    stored("C.TXT", std::string(3000, 'c'))});
        folder.write("X.EXE", self_extracting(archive));
        host::Machine m = machine_in(folder, "X.EXE", "");
        m.program_block_limit = plan::program_paragraphs(1024);
        StubRun r = run(m);
        // Checks the premise of the loop: with a larger buffer the headers would not be split and
        // the test would pass without showing anything.
        EXPECT_EQ(::Run.ReadBufferSize, 1024);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(text_of(folder.read("B.TXT")), "second entry");
        EXPECT_EQ(folder.read("C.TXT").size(), 3000u);
    }
}

TEST(Extract, FailingDisk)
{
    std::string big(100000, 'q');
    Bytes stored_big = archive_of({stored("BIG.TXT", big)});
    // Each 'q', 0x90, 0xFF stands for 255 bytes, so the six bytes give 510. That little output is
    // still in the buffer when the decoder finishes; the refusal then shows as a CRC mismatch and
    // not as a write error.
    Bytes packed_big = archive_of({packed("BIG.TXT", Bytes{'q', 0x90, 0xFF, 'q', 0x90, 0xFF}, Bytes(510, 'q'))});
    struct Case {
        const char* what;
        Bytes archive;
        // write_short_after lets a write end early, as on a full disk, while write_fails_after
        // refuses it. The stub tells them apart by the code in brackets, F or 1 for a stored
        // entry.
        host::Faults faults;
        std::string console;
    } cases[] = {
        {"create fails", stored_big, [] { host::Faults f; f.create_fails = true; return f; }(),
         head() + progress_line(2, "BIG.TXT") + "\r\n       - CREATE failed." + Bell},
        {"disk full", stored_big, [] { host::Faults f; f.write_short_after = 50000; return f; }(),
         head() + progress_line(2, "BIG.TXT") + Bell + " - error writing file, or disk full (F).\r\n" + Bell},
        {"stored write refused", stored_big, [] { host::Faults f; f.write_fails_after = 40000; return f; }(),
         head() + progress_line(2, "BIG.TXT") + Bell + " - error writing file, or disk full (1).\r\n" + Bell},
        {"packed write refused", packed_big, [] { host::Faults f; f.write_fails_after = 0; return f; }(),
         head() + progress_line(3, "BIG.TXT") + "\a - WARNING: file CRC does not match!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder;
        folder.write("X.EXE", self_extracting(c.archive));
        host::Machine m = machine_in(folder, "X.EXE", "");
        m.faults = c.faults;
        StubRun r = run(m);
        EXPECT_EQ(r.console, c.console);
        EXPECT_EQ(r.status, 1);
    }
    // What was written before the disk filled stays.
    ScratchFolder folder;
    folder.write("X.EXE", self_extracting(stored_big));
    host::Machine m = machine_in(folder, "X.EXE", "");
    m.faults.write_short_after = 50000;
    run(m);
    // The output is cut exactly where the disk filled, and the part file is not removed.
    EXPECT_EQ(folder.read("BIG.TXT").size(), 50000u);
}

TEST(Extract, PackedWriteRefusedInsideTheDecoder)
{
    // More output than one OutputBuffer, so the packed decoder itself meets the refusal.
    Bytes data;
    // 200 runs of 255 bytes make 51,000 bytes of output from 600 bytes of data.
    for (int i = 0; i < 200; ++i)
        data.insert(data.end(), {'r', 0x90, 0xFF});
    Bytes original;
    for (int i = 0; i < 200; ++i)
        original.insert(original.end(), 255, 'r');
    ScratchFolder folder;
    folder.write("X.EXE", self_extracting(archive_of({packed("R.TXT", data, original)})));
    host::Machine m = machine_in(folder, "X.EXE", "");
    // The very first write is refused, so the error arises while the decoder still has input left.
    m.faults.write_fails_after = 0;
    StubRun r = run(m);
    EXPECT_EQ(r.console, head() + progress_line(3, "R.TXT") + Bell + " - error writing file, or disk full (3).\r\n" + Bell);
    EXPECT_EQ(r.status, 1);
}

TEST(Extract, ReadErrorNamesTheArchive)
{
    ScratchFolder folder;
    folder.write("X.EXE", self_extracting(archive_of({stored("A.TXT", "a")})));
    host::Machine m = machine_in(folder, "X.EXE", "");
    m.faults.read_fails_at = 2; // the first read after the signature
    StubRun r = run(m);
    // The error ends the run: no line about missing matches follows, though no entry was reached.
    // The archive's path is printed with its closing zero byte.
    EXPECT_EQ(r.console, head() + "\r\nI/O error reading from C:\\X.EXE" + Nul + Bell);
    EXPECT_EQ(r.status, 1);
}
