// Self-extracting files made by hand, run by SELFX.EXE under DOSBox and by the host
// build on the same drive: transcripts, exit status and files must agree byte for
// byte (dates aside: DOSBox 0.74 fakes the set-date service).
#include <gtest/gtest.h>

#include <algorithm>

#include "side_by_side.h"

using namespace side_by_side;
using namespace testing_support;

namespace {

// Differs from the "old\r\n" that the overwrite tests put on the drive, so the file's content
// tells whether it was replaced.
const std::string Hello = "hello, world\r\n";

// Every byte value: NUL, 0x1A (the header marker), CR, LF, 0xFF (the message end mark).
std::string all_bytes()
{
    std::string s;
    // The counter is an int because a byte counter would wrap from 255 to 0 and the loop would
    // never end.
    for (int i = 0; i < 256; ++i)
        s.push_back(static_cast<char>(i));
    return s;
}

// Longer than the 36,864-byte OutputBuffer, so it is written out in two pieces.
std::string big_text()
{
    std::string s;
    // A fixed seed and wrapping 32-bit arithmetic give the same text on every call, so what is
    // packed and what is expected agree without a data file.
    uint32_t x = 12345;
    // 40,000 bytes leave 3,136 for the second piece after a first one of 36,864.
    while (s.size() < 40000) {
        x = x * 1103515245u + 12345u;
        // The shift leaves 9 bits and the cast keeps the low 8 of them, so bits 23 to 30 of x
        // become the byte.
        s.push_back(static_cast<char>(x >> 23));
    }
    return s;
}

// The order here is the order of the entries in the archive, and so of the progress lines and the
// piped data that the tests expect. EMPTY.DAT is there because an entry without data must still
// make a file.
const std::vector<std::pair<std::string, std::string>>& contents()
{
    static const std::vector<std::pair<std::string, std::string>> c = {
        {"A.TXT", Hello}, {"B.BIN", all_bytes()}, {"EMPTY.DAT", ""}, {"BIG.DAT", big_text()}};
    return c;
}

Bytes four_entries()
{
    std::vector<EntrySpec> entries;
    for (const auto& [name, text] : contents())
        entries.push_back(stored(name, text));
    return self_extracting(archive_of(entries));
}

// The tail is what follows the program name on the command line, with its leading blank, as in "
// /T". Folders and keys stay unset; a test that needs them adds them to the result.
Scenario with(const Bytes& exe, const std::string& tail)
{
    Scenario s;
    s.tail = tail;
    s.files["X.EXE"] = exe;
    return s;
}

// A file on C: after the run, as text, so that a failure shows it readably.
std::string file(const Outcome& o, const std::string& name)
{
    auto it = o.drive.find(name);
    // A missing file gives this text and not an empty string, so it cannot pass for a file of no
    // bytes.
    return it == o.drive.end() ? "(no such file)" : std::string(it->second.begin(), it->second.end());
}

// `after` follows each name's line, not just the last one; the /T run uses it for " - okay".
std::string progress_lines(const std::vector<std::string>& names, const std::string& after = "")
{
    std::string lines;
    for (const std::string& name : names)
        lines += progress_line(2, name) + after;
    return lines;
}

} // namespace

TEST(DosExtract, StoredEntriesAreWrittenByteExact)
{
    const Scenario s = with(four_entries(), "");
    const Outcome dos = under_dosbox(s);
    // Once both runs are compared, the checks below need to look at the DOS outcome alone.
    expect_same(dos, on_host(s));

    EXPECT_EQ(dos.console, banner() + archive_line("C:\\X.EXE") +
                               progress_lines({"A.TXT", "B.BIN", "EMPTY.DAT", "BIG.DAT"}));
    EXPECT_EQ(dos.status, 0);
    // The drive after the run still holds the program itself, so it belongs in the expected map.
    // Comparing whole maps also catches a file that should not be there.
    std::map<std::string, Bytes> expected = {{"X.EXE", s.files.at("X.EXE")}};
    for (const auto& [name, text] : contents())
        expected[name] = bytes_of(text);
    EXPECT_EQ(dos.drive, expected);
}

TEST(DosExtract, TestOnlyChecksEveryEntryAndWritesNothing)
{
    const Scenario s = with(four_entries(), " /T");
    const Outcome dos = under_dosbox(s);
    expect_same(dos, on_host(s));

    EXPECT_EQ(dos.console, banner() + archive_line("C:\\X.EXE", true) +
                               progress_lines({"A.TXT", "B.BIN", "EMPTY.DAT", "BIG.DAT"}, " - okay"));
    EXPECT_EQ(dos.status, 0);
    // The one file left is X.EXE.
    EXPECT_EQ(dos.drive.size(), 1u);
}

TEST(DosExtract, PipeSendsEachEntryAfterItsProgressLine)
{
    const Scenario s = with(four_entries(), " /P");
    const Outcome dos = under_dosbox(s);
    expect_same(dos, on_host(s));

    std::string expected = banner() + archive_line("C:\\X.EXE");
    // The text goes out raw after the line break: B.BIN's NUL and 0x1A must come through the
    // redirected console unchanged, and EMPTY.DAT adds nothing but the break.
    for (const auto& [name, text] : contents())
        expected += progress_line(2, name) + "\r\n" + text;
    EXPECT_EQ(dos.console, expected);
    EXPECT_EQ(dos.status, 0);
    EXPECT_EQ(dos.drive.size(), 1u);
}

TEST(DosExtract, OutputDirectoryReceivesTheFiles)
{
    Scenario s = with(four_entries(), " C:\\OUT");
    // The folder is put on the drive before the run; nothing here expects the program to create
    // it.
    s.folders = {"OUT"};
    const Outcome dos = under_dosbox(s);
    expect_same(dos, on_host(s));

    EXPECT_EQ(dos.status, 0);
    for (const auto& [name, text] : contents())
        EXPECT_EQ(file(dos, "OUT/" + name), text) << name;
    // The entries must go to OUT instead of the current directory, not to both.
    EXPECT_EQ(dos.drive.count("A.TXT"), 0u);
}

struct Selection {
    const char* tail;
    // Names stand in archive order, since the expected progress lines are built from them as they
    // are. An empty list means that no entry matches.
    std::vector<std::string> extracted;
    const char* name;
};
// GoogleTest finds this by argument type and shows the tail in a failure; without it the struct
// would be printed as raw bytes.
void PrintTo(const Selection& c, std::ostream* os) { *os << '"' << c.tail << '"'; }

class DosFilespecs : public testing::TestWithParam<Selection> {};

TEST_P(DosFilespecs, SelectOnlyMatchingEntries)
{
    const Scenario s = with(four_entries(), GetParam().tail);
    const Outcome dos = under_dosbox(s);
    expect_same(dos, on_host(s));

    const std::vector<std::string>& names = GetParam().extracted;
    std::map<std::string, Bytes> expected = {{"X.EXE", s.files.at("X.EXE")}};
    for (const auto& [name, text] : contents())
        if (std::find(names.begin(), names.end(), name) != names.end())
            expected[name] = bytes_of(text);
    EXPECT_EQ(dos.drive, expected);
    // Matching nothing is an error of its own, with a message, a bell and status 1, although the
    // archive is sound.
    if (names.empty()) {
        EXPECT_EQ(dos.console, banner() + archive_line("C:\\X.EXE") + "\r\nNo matching file(s) found.\a");
        EXPECT_EQ(dos.status, 1);
    } else {
        EXPECT_EQ(dos.console, banner() + archive_line("C:\\X.EXE") + progress_lines(names));
        EXPECT_EQ(dos.status, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Tails, DosFilespecs,
                         testing::Values(Selection{" *.TXT", {"A.TXT"}, "StarDotTxt"},
                                         Selection{" ?.*", {"A.TXT", "B.BIN"}, "OneLetterNames"},
                                         Selection{" b*.bin,E????.D?T", {"B.BIN", "EMPTY.DAT"}, "TwoPatterns"},
                                         Selection{" ???.DAT", {"BIG.DAT"}, "ThreeLetterNames"},
                                         Selection{" *", {}, "NoExtensionMatchesNone"},
                                         Selection{" *.X", {}, "NothingMatches"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct SubdirectoryCase {
    const char* tail;
    const char* prefix;  // where the entries land on C:
    bool messages;       // the subdirectory lines are shown
    const char* name;
};
void PrintTo(const SubdirectoryCase& c, std::ostream* os) { *os << '"' << c.tail << '"'; }

class DosSubdirectory : public testing::TestWithParam<SubdirectoryCase> {};

TEST_P(DosSubdirectory, EntriesBetweenTheMarkersLandInTheFolder)
{
    // Method 30 opens a subdirectory and carries its name; method 31 closes it and needs none.
    // Both are plain entries in the archive's sequence, so the two files between them belong to
    // SUB and Z.TXT comes after the return to the outer folder.
    EntrySpec sub;
    sub.method = 30;
    sub.name = "SUB";
    EntrySpec end;
    end.method = 31;
    const Bytes exe = self_extracting(archive_of(
        {stored("A.TXT", "a\r\n"), sub, stored("S1.TXT", "one\r\n"), stored("S2.TXT", "two\r\n"), end,
         stored("Z.TXT", "z\r\n")}));
    Scenario s = with(exe, GetParam().tail);
    // OUT exists in all three cases, though only one of them extracts into it.
    s.folders = {"OUT"};
    const Outcome dos = under_dosbox(s);
    expect_same(dos, on_host(s));

    const SubdirectoryCase& c = GetParam();
    const std::string out = std::string(c.prefix);
    // With the markers ignored, S1.TXT and S2.TXT land beside A.TXT and Z.TXT.
    const std::string inside = c.messages ? out + "SUB/" : out;
    // The drive map writes paths with '/', the console with '\\'. For the prefix "OUT/" this gives
    // "C:\\OUT\\", and the message names C:\\OUT\\SUB\\. With no prefix it stays empty and the
    // message says just SUB\\.
    std::string dos_prefix = out;
    std::replace(dos_prefix.begin(), dos_prefix.end(), '/', '\\');
    if (!dos_prefix.empty())
        dos_prefix = "C:\\" + dos_prefix;
    std::string expected = banner() + archive_line("C:\\X.EXE") + progress_line(2, "A.TXT");
    // The program shows a NUL after the path. It is appended as a one-character string because a
    // literal "\0" would be taken as an empty C string and add nothing.
    if (c.messages)
        expected += "\r\nProcessing subdirectory file: " + dos_prefix + "SUB\\" + std::string(1, '\0');
    expected += progress_line(2, "S1.TXT") + progress_line(2, "S2.TXT");
    if (c.messages)
        expected += "\r\nEnd of subdirectory file.";
    expected += progress_line(2, "Z.TXT");
    EXPECT_EQ(dos.console, expected);
    EXPECT_EQ(dos.status, 0);
    EXPECT_EQ(file(dos, out + "A.TXT"), "a\r\n");
    EXPECT_EQ(file(dos, inside + "S1.TXT"), "one\r\n");
    EXPECT_EQ(file(dos, inside + "S2.TXT"), "two\r\n");
    EXPECT_EQ(file(dos, out + "Z.TXT"), "z\r\n");
    // The drive map lists a folder under its path with a trailing slash, so this tells whether SUB
    // itself was made.
    EXPECT_EQ(dos.drive.count(out + "SUB/"), c.messages ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Tails, DosSubdirectory,
                         testing::Values(SubdirectoryCase{"", "", true, "CurrentDirectory"},
                                         SubdirectoryCase{" C:\\OUT\\", "OUT/", true, "OutputDirectory"},
                                         SubdirectoryCase{" /5", "", false, "Ignored"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct Answer {
    // Must end in '~', because the test cuts the last character off to work out the echo.
    const char* keys;
    bool overwrites;
    const char* name;
};
void PrintTo(const Answer& c, std::ostream* os) { *os << '"' << c.keys << '"'; }

class DosOverwrite : public testing::TestWithParam<Answer> {};

// The reply is read by DOS from the keyboard (the key feeder under DOSBox), and DOS
// echoes the accepted key and the CR into the redirected transcript.
TEST_P(DosOverwrite, QuestionIsAnsweredFromTheKeyboard)
{
    // Only A.TXT is already on the drive, so there is one question; B.TXT shows that the run goes
    // on after either answer.
    Scenario s = with(self_extracting(archive_of({stored("A.TXT", Hello), stored("B.TXT", "bee\r\n")})), "");
    s.files["A.TXT"] = bytes_of("old\r\n");
    s.keys = GetParam().keys;
    const Outcome dos = under_dosbox(s);
    expect_same(dos, on_host(s));

    const std::string typed = std::string(GetParam().keys);
    // "y~" is echoed as "y\r", and "~" alone as just "\r".
    const std::string echo = typed.substr(0, typed.size() - 1) + "\r";  // '~' is Enter
    EXPECT_EQ(dos.console, banner() + archive_line("C:\\X.EXE") + progress_line(2, "A.TXT") +
                               "\r\n - file already exists. Overwrite it? (y/N) " + echo +
                               (GetParam().overwrites ? "\r\n" : "") + progress_line(2, "B.TXT"));
    // Declining A.TXT is no error as long as another entry is extracted.
    EXPECT_EQ(dos.status, 0);
    EXPECT_EQ(file(dos, "A.TXT"), GetParam().overwrites ? Hello : "old\r\n");
    EXPECT_EQ(file(dos, "B.TXT"), "bee\r\n");
}

INSTANTIATE_TEST_SUITE_P(Keys, DosOverwrite,
                         testing::Values(Answer{"y~", true, "y"}, Answer{"Y~", true, "CapitalY"},
                                         Answer{"n~", false, "n"}, Answer{"~", false, "EnterAlone"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two questions in one run: the keys of the second are not lost to the type-ahead
// flush of the first, and declining every entry leaves no output opened.
TEST(DosOverwrite, EachQuestionTakesItsOwnAnswer)
{
    Scenario s = with(self_extracting(archive_of({stored("A.TXT", Hello), stored("B.TXT", "bee\r\n")})), "");
    s.files["A.TXT"] = bytes_of("old a\r\n");
    s.files["B.TXT"] = bytes_of("old b\r\n");
    const std::string question = "\r\n - file already exists. Overwrite it? (y/N) ";

    s.keys = "n~Y~";
    Outcome dos = under_dosbox(s);
    expect_same(dos, on_host(s));
    EXPECT_EQ(dos.console, banner() + archive_line("C:\\X.EXE") + progress_line(2, "A.TXT") + question + "n\r" +
                               progress_line(2, "B.TXT") + question + "Y\r\r\n");
    EXPECT_EQ(dos.status, 0);
    EXPECT_EQ(file(dos, "A.TXT"), "old a\r\n");
    EXPECT_EQ(file(dos, "B.TXT"), "bee\r\n");

    // s.files still holds both old files, so this run starts from the same drive as the first and
    // not from its result.
    s.keys = "~n~";
    dos = under_dosbox(s);
    expect_same(dos, on_host(s));
    // With every entry declined, the program reports the same message and status as for a filespec
    // that matches nothing.
    EXPECT_EQ(dos.console, banner() + archive_line("C:\\X.EXE") + progress_line(2, "A.TXT") + question + "\r" +
                               progress_line(2, "B.TXT") + question + "n\r" + "\r\nNo matching file(s) found.\a");
    EXPECT_EQ(dos.status, 1);
    EXPECT_EQ(file(dos, "A.TXT"), "old a\r\n");
    EXPECT_EQ(file(dos, "B.TXT"), "old b\r\n");
}

class DosCrcMismatch : public testing::TestWithParam<const char*> {};

TEST_P(DosCrcMismatch, WarnsCountsAndGoesOn)
{
    EntrySpec bad = stored("A.TXT", Hello);
    // Flips one bit in each byte of the stored CRC, so it cannot match the data, which stays
    // intact.
    bad.crc ^= 0x0101;
    const Scenario s = with(self_extracting(archive_of({bad, stored("B.TXT", "bee\r\n")})), GetParam());
    const Outcome dos = under_dosbox(s);
    expect_same(dos, on_host(s));

    // /Q silences only the bell; the warning text and the status stay.
    const bool quiet = std::string(GetParam()).find("/Q") != std::string::npos;
    EXPECT_EQ(dos.console, banner() + archive_line("C:\\X.EXE") + progress_line(2, "A.TXT") + (quiet ? "" : "\a") +
                               " - WARNING: file CRC does not match!" + progress_line(2, "B.TXT"));
    // One of the two entries failed its check.
    EXPECT_EQ(dos.status, 1);
    // The file is kept with what was decoded.
    EXPECT_EQ(file(dos, "A.TXT"), Hello);
    EXPECT_EQ(file(dos, "B.TXT"), "bee\r\n");
}

// The names come from the index, because a tail such as " /Q" holds characters that a test name
// may not have.
INSTANTIATE_TEST_SUITE_P(Tails, DosCrcMismatch, testing::Values("", " /Q"),
                         [](const auto& info) { return std::string(info.index == 0 ? "Bell" : "Quiet"); });

// Damaged entry names reach DOS as they are: DOS cuts a name to 8.3 and drops the
// blanks and the dot that pad it, and refuses control bytes, a second dot and the
// bytes it reserves. The host must make the same file, or fail the same way.
struct NameCase {
    std::string entry;
    const char* made;  // the file on C:, or nullptr when DOS refuses the name
    const char* name;
};
// Escapes the control bytes, which would otherwise reach the terminal as they are.
void PrintTo(const NameCase& c, std::ostream* os) { *os << testing::PrintToString(c.entry); }

class DosEntryNames : public testing::TestWithParam<NameCase> {};

TEST_P(DosEntryNames, AreTakenAsDosTakesThem)
{
    const NameCase& c = GetParam();
    const Scenario s = with(self_extracting(archive_of({stored(c.entry, Hello), stored("B.TXT", "bee\r\n")})), "");
    const Outcome dos = under_dosbox(s);
    expect_same(dos, on_host(s));

    // The progress line is expected with the entry's own name, even where DOS cuts it:
    // ABCDEFGHIJKLM is shown whole and the file is ABCDEFGH.
    std::string expected = banner() + archive_line("C:\\X.EXE") + progress_line(2, c.entry);
    if (c.made) {
        EXPECT_EQ(dos.console, expected + progress_line(2, "B.TXT"));
        EXPECT_EQ(dos.status, 0);
        EXPECT_EQ(file(dos, c.made), Hello);
        // X.EXE, the file under its DOS name and B.TXT.
        EXPECT_EQ(dos.drive.size(), 3u);
    } else {
        // A refused name ends the run: no progress line for B.TXT follows, and the drive keeps
        // only X.EXE.
        EXPECT_EQ(dos.console, expected + "\r\n       - CREATE failed.\a");
        EXPECT_EQ(dos.status, 1);
        EXPECT_EQ(dos.drive.size(), 1u);
    }
}

// A dot or blank at the end is only padding, so "K9R." and "A ." are accepted, but "A.." already
// counts as having a second dot and is refused.
INSTANTIATE_TEST_SUITE_P(
    Names, DosEntryNames,
    testing::Values(NameCase{"K9R.", "K9R", "TrailingDot"}, NameCase{"ABCDEFGHIJKLM", "ABCDEFGH", "LongNameCut"},
                    NameCase{"ABCDEFGH.TXTX", "ABCDEFGH.TXT", "LongExtensionCut"},
                    NameCase{"A.TX ", "A.TX", "TrailingBlank"}, NameCase{"A.B.C", nullptr, "SecondDot"},
                    NameCase{"A\x01.TXT", nullptr, "ControlByte"}, NameCase{"\x1a\x1a", nullptr, "Markers"},
                    NameCase{"A|.TXT", nullptr, "ReservedByte"}, NameCase{"A..", nullptr, "TwoDotsAtTheEnd"},
                    NameCase{"..A", nullptr, "TwoDotsFirst"}, NameCase{"A .", "A", "BlankAndDotAtTheEnd"},
                    NameCase{"A\x7f.TXT", nullptr, "DeleteByte"}),
    [](const auto& info) { return std::string(info.param.name); });
