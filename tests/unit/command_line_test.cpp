// The command line: every row of the behaviour table, checked against what the
// parse left in the run's state.
#include <gtest/gtest.h>

#include "extract/output_path.h"
#include "platform/console.h"
#include "platform/dos_services.h"
#include "run/run_context.h"
#include "stub_runner.h"

using namespace testing_support;

namespace {

// What one run left behind, copied out of the stub's globals so that the next run cannot change
// it.
struct Parsed {
    uint8_t flags = 0;
    std::string password;
    std::vector<std::string> patterns; // 11 bytes each
    std::string directory;
    bool help = false;
    bool invalid = false;
};

// Runs the whole stub on the given tail and reads the parse's results from the global state
// afterwards. The tail is passed on unchanged, leading blank included.
Parsed parse(const std::string& tail)
{
    ScratchFolder folder;
    // The archive is only an end marker, so no entry is there to be extracted after the parse.
    folder.write("X.EXE", self_extracting({0x1A, 0x00}));
    StubRun r = run_in(folder, "X.EXE", tail);
    Parsed p;
    p.flags = ::Run.RunFlags;
    p.password.assign(reinterpret_cast<const char*>(::Run.Password), ::Run.PasswordLength);
    // Each pattern is 11 bytes with no terminator, so the length is given explicitly.
    for (int i = 0; i < ::Run.FilespecCount; ++i)
        p.patterns.emplace_back(reinterpret_cast<const char*>(::Run.FilespecTable[i]), 11);
    p.directory.assign(reinterpret_cast<const char*>(extract::Path.OutputPath), extract::Path.PathEnd);
    p.help = r.console.find("Command line options:") != std::string::npos;
    // Matched without the bell that may follow, so the check holds for quiet runs too.
    p.invalid = r.console.find("\r\nInvalid filespec(s)") != std::string::npos;
    return p;
}

// A pattern as its name part and extension part, each padded with blanks.
std::string pat(std::string name, std::string ext = "")
{
    name.resize(8, ' ');
    ext.resize(3, ' ');
    return name + ext;
}

constexpr uint8_t R = flag::Reuse, Q = flag::Quiet, P = flag::Pipe, T = flag::Test, S5 = flag::NoSubdirectories;

// One tail and the state expected after it. With help or invalid set, the flags, patterns and
// directory columns are not compared.
struct Row {
    const char* tail; // as typed, without the blank DOS puts first
    uint8_t flags;
    std::vector<std::string> patterns;
    std::string directory;
    bool help = false;
    bool invalid = false;
};

// The rows fix the rules by example. The first dot splits name from extension, so "A.B.C" gives
// the extension "B.C" and "..\X" a blank name with ".\X". A star fills the rest of its part with
// question marks, and anything but a dot or the end of the pattern after it is invalid. Bytes from
// 0x60 up lose 0x20, which turns "{" (0x7B) into "[" (0x5B). A comma straight after a token only
// ends it, so "A," is one pattern and "A,," two. A directory ends the list: patterns after it are
// not taken.
const std::vector<Row> Rows = {
    {"/rq a.txt", R | Q, {pat("A", "TXT")}, ""},
    {"/R/Q", R | Q, {}, ""},
    {"/R-Q", R | Q, {}, ""},
    {"-rq", R | Q, {}, ""},
    {"/R /Q", R | Q, {}, ""},
    {"/5/t/p", S5 | T | P, {}, ""},
    {"/", 0, {}, ""},
    {"-", 0, {}, ""},
    {"/H", 0, {}, "", true},
    {"/?", 0, {}, "", true},
    {"/X", 0, {}, "", true},
    {"/\x60", 0, {}, "", true},
    {"/\x85", 0, {}, "", true},
    {"a/r", 0, {pat("A/R")}, ""},
    {"\t/T\t*.*", T, {pat("????????", "???")}, ""},
    {"*.TXT /P", P, {pat("????????", "TXT")}, ""},
    {"A,,B", 0, {pat("A"), pat(""), pat("B")}, ""},
    {"A ,B", 0, {pat("A"), pat(""), pat("B")}, ""},
    {"A,", 0, {pat("A")}, ""},
    {"A,,", 0, {pat("A"), pat("")}, ""},
    {",A", 0, {pat(""), pat("A")}, ""},
    {"*", 0, {pat("????????")}, ""},
    {"A*", 0, {pat("A???????")}, ""},
    {"*.", 0, {pat("????????")}, ""},
    {".", 0, {pat("")}, ""},
    {"A.", 0, {pat("A")}, ""},
    {"A.B.C", 0, {pat("A", "B.C")}, ""},
    {"a{|}~.b", 0, {pat("A[\\]^", "B")}, ""},
    {"A*B", 0, {}, "", false, true},
    {"A*.B*C", 0, {}, "", false, true},
    {"ABCDEFGHI", 0, {}, "", false, true},
    {"ABCDEFGH.TXTX", 0, {}, "", false, true},
    {"/H A*B", 0, {}, "", true, false},   // switches are read first: help wins
    {"..\\X", 0, {pat("", ".\\X")}, ""},
    {"C:\\OUT", 0, {}, "C:\\OUT\\"},
    {"C:\\OUT\\ ", 0, {}, "C:\\OUT\\"},
    {"C:\\OUT,X", 0, {}, "C:\\OUT,X\\"},
    {"A:", 0, {}, "A:\\"},
    {"\\", 0, {}, "\\"},
    {"FOO\\BAR X", 0, {}, "\\BAR\\"},
    {"*.TXT C:\\OUT", 0, {pat("????????", "TXT")}, "C:\\OUT\\"},
    {"C:\\OUT *.TXT", 0, {}, "C:\\OUT\\"},
    {"A B C D E F G H I J K L M N O P", 0,
     {pat("A"), pat("B"), pat("C"), pat("D"), pat("E"), pat("F"), pat("G"), pat("H"), pat("I"), pat("J"),
      pat("K"), pat("L"), pat("M"), pat("N"), pat("O"), pat("P")}, ""},
    {"A B C D E F G H I J K L M N O P Q", 0, {}, "", false, true}, // no 17th slot
};

} // namespace

TEST(CommandLine, EveryRowOfTheTable)
{
    for (const Row& row : Rows) {
        SCOPED_TRACE(row.tail);
        // The table leaves out the blank that DOS puts before the typed text, so it is added here.
        Parsed p = parse(std::string(" ") + row.tail);
        EXPECT_EQ(p.help, row.help);
        EXPECT_EQ(p.invalid, row.invalid);
        // Such a run is judged by its console alone; the 17-pattern row, for one, lists no
        // patterns although 16 would fit.
        if (row.help || row.invalid)
            continue;
        // The whole flag byte is compared, so a switch that sets an extra bit fails the row as
        // well.
        EXPECT_EQ(p.flags, row.flags);
        EXPECT_EQ(p.patterns, row.patterns);
        EXPECT_EQ(p.directory, row.directory);
    }
}

// What the first pass leaves for the second: each switch group goes with the one
// blank that ends it; every other blank and token stays byte for byte.
TEST(CommandLine, SwitchGroupsLeaveTheTailWithTheirBlank)
{
    // In " A  /R  B" the group "/R" leaves with one of the two blanks after it, so two blanks
    // before and one behind make three. A slash inside a token, as in "a/r", starts no group, and
    // the TABs of the fourth case come out as blanks.
    struct Case {
        const char* tail;
        std::string rewritten;
    } cases[] = {
        {" /rq a.txt", " a.txt"},
        {" A  /R  B", " A   B"},
        {" /Gab x", " x"},
        {" \tA\t/T", "  A "},
        {" a/r -q", " a/r "},
        {" /R/Q", " "},
    };
    ScratchFolder folder;
    folder.write("X.EXE", self_extracting({0x1A, 0x00}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        run_in(folder, "X.EXE", c.tail);
        // The record is a count byte, the text and a carriage return that the count leaves out. It
        // is read after the run, so it shows the tail as rewritten and not as passed in.
        const uint8_t* record = dos::command_tail();
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(record) + 1, record[0]), c.rewritten);
        EXPECT_EQ(record[1 + record[0]], 0x0D);
    }
}

TEST(CommandLine, EmptyTailRunsNeitherPass)
{
    // With no tail, not even the leading blank, all state must be at its defaults, whatever an
    // earlier test in this process left in the globals.
    Parsed p = parse("");
    EXPECT_EQ(p.flags, 0);
    EXPECT_EQ(p.password, "");
    EXPECT_TRUE(p.patterns.empty());
    EXPECT_EQ(p.directory, "");
}

TEST(CommandLine, Passwords)
{
    // Passwords are expected in upper case, as the case rule applies to them too. The patterns
    // column shows where the password ended: what follows its blank or TAB must be parsed as
    // usual.
    struct Case {
        const char* tail;
        std::string password;
        std::vector<std::string> patterns;
        uint8_t flags;
    } cases[] = {
        {" /Gab x.txt", "AB", {pat("X", "TXT")}, 0},
        {" /Gsecret ", "SECRET", {}, 0},
        {" /Gold /G x", "", {pat("X")}, 0},         // a blank right after G cancels
        {" /Gold /G", "OLD", {}, 0},                // a G at the very end keeps it
        {" /G1/2", "1/2", {}, 0},                    // '/' belongs to the password
        {" /Gp\tq", "P", {pat("Q")}, 0},            // a TAB ends it
        {" /Gab /Gc", "C", {}, 0},                  // the last one wins
        {" /qGrt", "RT", {}, flag::Quiet},          // letters after G are the password
        {" /G\xe9z", "\xc9Z", {}, 0},               // the case rule moves 0x80 up down by 0x20
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        Parsed p = parse(c.tail);
        EXPECT_EQ(p.password, c.password);
        EXPECT_EQ(p.patterns, c.patterns);
        EXPECT_EQ(p.flags, c.flags);
    }
}

TEST(CommandLine, CapacitiesAreRefusedNotOverrun)
{
    ScratchFolder folder;
    folder.write("X.EXE", self_extracting({0x1A, 0x00}));

    StubRun long_password = run_in(folder, "X.EXE", " /G" + std::string(33, 'k') + " /Q");
    EXPECT_EQ(long_password.console, banner() + "\r\nPassword too long (32 characters at most)");
    EXPECT_EQ(long_password.status, 1);
    // An accepted password also ends with status 1 here, so the stored length is what tells this
    // run from the refusal above.
    StubRun fits = run_in(folder, "X.EXE", " /G" + std::string(32, 'k'));
    EXPECT_EQ(::Run.PasswordLength, 32);
    EXPECT_EQ(fits.status, 1); // the archive holds no entry

    // 3 bytes of "C:\", 44 letters and the added backslash make 48; one more letter makes 49 and
    // is refused.
    std::string deep = "C:\\" + std::string(44, 'D'); // 48 bytes with the backslash added: fits
    run_in(folder, "X.EXE", " " + deep);
    EXPECT_EQ(extract::Path.PathEnd, 48);
    StubRun too_deep = run_in(folder, "X.EXE", " " + deep + "E");
    EXPECT_EQ(too_deep.console, banner() + "\r\nOutput path too long\a");
    EXPECT_EQ(too_deep.status, 1);
}

TEST(CommandLine, InvalidFilespecBeepsUnlessQuietAnywhere)
{
    ScratchFolder folder;
    folder.write("X.EXE", self_extracting({0x1A, 0x00}));
    // One tail for each way to fail: a character after a star, a name of 9 characters and an
    // extension of 4.
    for (const char* tail : {" A*B", " ABCDEFGHI", " ABCDEFGH.TXTX"}) {
        StubRun r = run_in(folder, "X.EXE", tail);
        EXPECT_EQ(r.console, banner() + "\r\nInvalid filespec(s)\a") << tail;
        EXPECT_EQ(r.status, 1);
        // The switch stands behind the bad pattern on purpose: switches are read in a pass of
        // their own before the patterns, so it still silences the bell.
        StubRun q = run_in(folder, "X.EXE", std::string(tail) + " /Q");
        EXPECT_EQ(q.console, banner() + "\r\nInvalid filespec(s)") << tail;
        EXPECT_EQ(q.status, 1);
    }
}
