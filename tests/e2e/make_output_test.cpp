// Where `selfx make` writes, how it takes its command line, and the names and dates
// it stores: as scripts and packagers use it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "stub_runner.h"
#include "support/archive_entries.h"
#include "writer/container.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// The entry names a made file holds, in order, '\\' after a subdirectory and '/' for
// the end of one.
std::string names_in(const Bytes& file)
{
    std::string names;
    for (const ReadEntry& e : read_archive(file).entries) {
        if (e.header.Method == writer::method::Subdirectory)
            names += writer::name_of(e.header) + "\\ ";
        else if (e.header.Method == writer::method::EndOfSubdirectory)
            names += "/ ";
        else
            names += writer::name_of(e.header) + " ";
    }
    return names;
}

} // namespace

TEST(MakeOutput, DashIsStandardOutputAndLinksFifosAndModesAreKept)
{
    ScratchFolder folder;
    folder.write("a.txt", "alpha");
    ASSERT_EQ(shell(folder, Selfx + " make -q PLAIN.EXE a.txt").status, 0);
    const Bytes plain = folder.read("PLAIN.EXE");

    // "-" is standard output, not a file named "-"; so is /dev/stdout, which stays a link.
    Process dash = shell(folder, Selfx + " make -q - a.txt > piped.exe");
    EXPECT_EQ(dash.status, 0) << dash.out;
    EXPECT_FALSE(folder.exists("-"));
    EXPECT_EQ(names_in(folder.read("piped.exe")), "A.TXT ");
    EXPECT_EQ(shell(folder, Selfx + " make -q /dev/stdout a.txt > viadev.exe").status, 0);
    EXPECT_EQ(folder.read("viadev.exe"), folder.read("piped.exe"));
    EXPECT_TRUE(fs::is_symlink("/dev/stdout"));
    EXPECT_EQ(shell(folder, Selfx + " make -q - a.txt | cat > cat.exe; true").status, 0);
    EXPECT_EQ(folder.read("cat.exe"), folder.read("piped.exe"));

    // A link is followed: its target is written and the link stays a link.
    fs::create_directories(folder.path() / "dist");
    fs::create_symlink("dist/REAL.EXE", folder.path() / "LINK.EXE");
    EXPECT_EQ(shell(folder, Selfx + " make -q LINK.EXE a.txt").status, 0);
    EXPECT_TRUE(fs::is_symlink(folder.path() / "LINK.EXE"));
    EXPECT_EQ(names_in(folder.read("dist/REAL.EXE")), "A.TXT ");

    // A FIFO is written into, not replaced.
    ASSERT_EQ(::mkfifo((folder.path() / "fifo").c_str(), 0644), 0);
    Process fifo = shell(folder, "true; cat fifo > fromfifo.exe & " + Selfx + " make -q fifo a.txt; wait");
    EXPECT_EQ(fifo.status, 0) << fifo.out;
    EXPECT_TRUE(fs::is_fifo(folder.path() / "fifo"));
    EXPECT_EQ(names_in(folder.read("fromfifo.exe")), "A.TXT ");
    EXPECT_EQ(folder.read("fromfifo.exe").size(), plain.size());

    // A file made again keeps its mode.
    ::chmod((folder.path() / "PLAIN.EXE").c_str(), 0751);
    EXPECT_EQ(shell(folder, Selfx + " make -q PLAIN.EXE a.txt").status, 0);
    struct stat st;
    ASSERT_EQ(::stat((folder.path() / "PLAIN.EXE").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0751u);
}

TEST(MakeOutput, AnOutputThatCannotBeWrittenFailsBeforeAnythingIsCoded)
{
    ScratchFolder folder;
    folder.write("a.txt", "alpha");
    Process p = shell(folder, Selfx + " make nofolder/OUT.EXE a.txt");
    EXPECT_EQ(p.out, "selfx make: nofolder/OUT.EXE: cannot write in nofolder: No such file or directory\n");
    EXPECT_EQ(p.status, 1);
    Process terminal = shell(folder, "script -qec '" + Selfx + " make - a.txt' /dev/null");
    if (terminal.status != 127)
        EXPECT_NE(terminal.out.find("selfx make: -: is a terminal; redirect it to a file"), std::string::npos)
            << terminal.out;
}

TEST(MakeOutput, OptionsComeAnywhereAndDoubleDashEndsThem)
{
    ScratchFolder folder;
    folder.write("a.txt", "alpha");
    folder.write("-b.txt", "beta");
    ASSERT_EQ(shell(folder, Selfx + " make --quiet --method 3 LAST.EXE a.txt").status, 0);
    const Bytes first = folder.read("LAST.EXE");
    const struct {
        const char* args;
    } same[] = {{"LAST.EXE a.txt --method 3 --quiet"}, {"LAST.EXE -m3 a.txt -q"}, {"-qm 3 LAST.EXE a.txt"},
                {"LAST.EXE a.txt --meth=pack -q"}};
    for (const auto& c : same) {
        Process p = shell(folder, Selfx + " make " + c.args);
        EXPECT_EQ(p.status, 0) << c.args << ": " << p.out;
        EXPECT_EQ(p.out, "") << c.args;
        EXPECT_EQ(folder.read("LAST.EXE"), first) << c.args;
    }
    Process dashed = shell(folder, Selfx + " make -q DASH.EXE -- -b.txt");
    EXPECT_EQ(dashed.status, 0) << dashed.out;
    EXPECT_EQ(names_in(folder.read("DASH.EXE")), "-B.TXT ");
    Process ambiguous = shell(folder, Selfx + " make --d X.EXE a.txt");
    EXPECT_EQ(ambiguous.out, "selfx make: option '--d' is ambiguous (--directory, --date) (see selfx make --help)\n");
    EXPECT_EQ(ambiguous.status, 2);
    Process flag_value = shell(folder, Selfx + " make --quiet=yes X.EXE a.txt");
    EXPECT_EQ(flag_value.out, "selfx make: option '--quiet' takes no value (see selfx make --help)\n");
}

TEST(MakeNames, ExcludeRenameAndContentsAtTheTop)
{
    ScratchFolder folder;
    ASSERT_EQ(shell(folder, "mkdir -p dist/DATA docs && echo r > README.md && echo g > dist/GAME.COM && "
                            "touch dist/.gitkeep dist/DATA/.gitkeep && echo d > dist/DATA/LEVEL.DAT && "
                            "echo b > dist/GAME.BAK && echo a > docs/ABOUT.TXT && touch docs/.gitkeep")
                  .status,
              0);
    // A stray .gitkeep refuses its folder, unless left out.
    EXPECT_EQ(shell(folder, Selfx + " make -q A.EXE docs").status, 1);
    Process made = shell(folder, Selfx + " make -q A.EXE -x .gitkeep --exclude '*.BAK' -C dist READ.ME=README.md docs");
    EXPECT_EQ(made.status, 0) << made.out;
    EXPECT_EQ(names_in(folder.read("A.EXE")), "DATA\\ LEVEL.DAT / GAME.COM READ.ME DOCS\\ ABOUT.TXT / ");
    // NAME=PATH names a folder too; a glob with a slash matches the path as found.
    Process folder_named = shell(folder, Selfx + " make -q B.EXE -x '*/.gitkeep' INFO=docs");
    EXPECT_EQ(folder_named.status, 0) << folder_named.out;
    EXPECT_EQ(names_in(folder.read("B.EXE")), "INFO\\ ABOUT.TXT / ");
    // -C keeps a folder's folders one level deep: a second level is refused.
    ASSERT_EQ(shell(folder, "mkdir -p deep/ONE/TWO").status, 0);
    Process deep = shell(folder, Selfx + " make -q C.EXE -C deep");
    EXPECT_EQ(deep.status, 1);
    EXPECT_NE(deep.out.find("a folder inside a folder"), std::string::npos) << deep.out;
    // The output inside a folder packed with -C is not packed, nor its temporary file.
    ASSERT_EQ(shell(folder, "mkdir flat && echo x > flat/X.TXT").status, 0);
    Process self = shell(folder, Selfx + " make -q flat/OUT.EXE -C flat");
    EXPECT_EQ(self.status, 0) << self.out;
    EXPECT_EQ(names_in(folder.read("flat/OUT.EXE")), "X.TXT ");
}

TEST(MakeNames, TheBuiltInProgramNameIsADosName)
{
    ScratchFolder folder;
    folder.write("a.txt", "alpha");
    const struct {
        const char* out;
        const char* stored; // what the stub opens on DOS 2
        const char* says;   // on standard error, or "" for nothing
    } cases[] = {
        {"game.exe", "GAME.EXE", ""},
        {"- > piped", "SELFX.EXE", "selfx make: -: standard output has no file name; on DOS 2 the program opens "
                                   "itself as SELFX.EXE\n"},
        {"'My Game.exe'", "MYGAME.EXE", "selfx make: My Game.exe: 'My Game.exe' is not a DOS name; on DOS 2 the "
                                        "program opens itself as MYGAME.EXE\n"},
        {"setup-program.exe", "SETUP-PR.EXE", "is not a DOS name; on DOS 2 the program opens itself as SETUP-PR.EXE"},
        {"con.exe", "SELFX.EXE", "opens itself as SELFX.EXE"},
    };
    for (const auto& c : cases) {
        const std::string out = c.out[0] == '-' ? "- > piped" : c.out;
        Process p = shell(folder, Selfx + " make " + out + " a.txt 2> notes; grep -v '^ \\|: 1 file' notes");
        if (*c.says == '\0')
            EXPECT_EQ(p.out, "") << c.out;
        else
            EXPECT_NE(p.out.find(c.says), std::string::npos) << c.out << ": " << p.out;
        // On DOS 2 the environment names no path: the stub opens its built-in name.
        std::string file = c.out[0] == '-' ? "piped" : c.out;
        if (file.front() == '\'')
            file = file.substr(1, file.size() - 2);
        fs::rename(folder.path() / file, folder.path() / c.stored);
        host::Machine m = machine_in(folder, c.stored, " /T");
        m.dos_major = 2;
        m.program_dos_name = "(none)";
        StubRun run = testing_support::run(std::move(m));
        EXPECT_EQ(run.status, 0) << c.out << ": " << run.console;
        fs::remove(folder.path() / c.stored);
    }
}

TEST(MakeDates, SourceDateEpochGivesTheSameBytesInEveryZoneAndCheckout)
{
    // Two checkouts of one tree: the same files, made at different times.
    ScratchFolder one, two;
    for (const ScratchFolder* f : {&one, &two}) {
        f->write("a.txt", "alpha");
        fs::create_directories(f->path() / "d");
        f->write("d/b.txt", "beta");
    }
    ASSERT_EQ(shell(one, "touch -d '2024-03-01 10:00:00 UTC' a.txt d/b.txt d").status, 0);
    ASSERT_EQ(shell(two, "touch -d '2025-07-09 22:30:00 UTC' a.txt d/b.txt d").status, 0);
    const std::string epoch = "SOURCE_DATE_EPOCH=1700000000 "; // 2023-11-14 22:13:20 UTC
    ASSERT_EQ(shell(one, epoch + "TZ=America/New_York " + Selfx + " make -q OUT.EXE a.txt d").status, 0);
    ASSERT_EQ(shell(two, epoch + "TZ=Asia/Tokyo " + Selfx + " make -q OUT.EXE a.txt d").status, 0);
    EXPECT_EQ(one.read("OUT.EXE"), two.read("OUT.EXE"));
    const ReadArchive listing = read_archive(one.read("OUT.EXE"));
    ASSERT_EQ(listing.entries.size(), 4u);
    for (const ReadEntry& e : listing.entries)
        if (e.header.Method != writer::method::EndOfSubdirectory) {
            EXPECT_EQ(e.header.Date, (43 << 9) | (11 << 5) | 14) << writer::name_of(e.header);
            EXPECT_EQ(e.header.Time, (22 << 11) | (13 << 5) | 10) << writer::name_of(e.header);
        }
    // --date says the same by hand; older dates stay as they are, in UTC.
    const Bytes by_epoch = one.read("OUT.EXE");
    ASSERT_EQ(shell(one, "TZ=Asia/Tokyo " + Selfx + " make -q OUT.EXE --date 2023-11-14T22:13:20 a.txt d").status, 0);
    EXPECT_EQ(one.read("OUT.EXE"), by_epoch);
    ASSERT_EQ(shell(one, "TZ=Asia/Tokyo " + Selfx + " make -q LATER.EXE --date @1900000000 a.txt").status, 0);
    EXPECT_EQ(read_archive(one.read("LATER.EXE")).entries.at(0).header.Time, 10 << 11);
    // Without it, the dates are local time.
    ASSERT_EQ(shell(one, "TZ=Asia/Tokyo " + Selfx + " make -q LOCAL.EXE a.txt").status, 0);
    EXPECT_EQ(read_archive(one.read("LOCAL.EXE")).entries.at(0).header.Time, 19 << 11);
    Process bad = shell(one, "SOURCE_DATE_EPOCH=12ab " + Selfx + " make -q BAD.EXE a.txt");
    EXPECT_EQ(bad.out, "selfx make: SOURCE_DATE_EPOCH: '12ab' is not a number of seconds since 1970\n");
    EXPECT_EQ(bad.status, 1);
    EXPECT_FALSE(one.exists("BAD.EXE"));
}
