// `selfx run` as a user runs it: a process, its console bytes and its exit status.
#include <gtest/gtest.h>

#include "stub_runner.h"

using namespace testing_support;

TEST(RunCommand, RunsAFileAsDosWould)
{
    ScratchFolder folder;
    folder.write("X.EXE", self_extracting(archive_of({stored("A.TXT", "alpha"), stored("B.TXT", "beta")})));
    Process p = shell(folder, Selfx + " run X.EXE");
    EXPECT_EQ(p.out, banner() + archive_line("C:\\X.EXE") + progress_line(2, "A.TXT") + progress_line(2, "B.TXT"));
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(folder.read("B.TXT"), bytes_of("beta"));

    // The answer to the overwrite question comes from standard input.
    Process again = shell(folder, Selfx + " run X.EXE A.TXT", "n\n");
    EXPECT_EQ(again.out, banner() + archive_line("C:\\X.EXE") + progress_line(2, "A.TXT") +
                             "\r\n - file already exists. Overwrite it? (y/N) n\r\r\nNo matching file(s) found.\a");
    EXPECT_EQ(again.status, 1);

    Process piped = shell(folder, Selfx + " run X.EXE /P B.TXT");
    EXPECT_EQ(piped.out, banner() + archive_line("C:\\X.EXE") + progress_line(2, "B.TXT") + "\r\nbeta");
}

TEST(RunCommand, ExitStatusIsTheStubs)
{
    ScratchFolder folder;
    EntrySpec bad = stored("A.TXT", "alpha");
    bad.crc ^= 1;
    folder.write("X.EXE", self_extracting(archive_of({bad, bad, bad})));
    EXPECT_EQ(shell(folder, Selfx + " run X.EXE /T /Q").status, 3);
    EXPECT_EQ(shell(folder, Selfx + " run X.EXE /H").status, 0);
}

TEST(RunCommand, RefusesWhatDosCouldNotRun)
{
    ScratchFolder folder;
    folder.write("X.EXE", self_extracting(archive_of({})));
    folder.write("TEXT.EXE", std::string("just text"));
    Process long_tail = shell(folder, Selfx + " run X.EXE " + std::string(126, 'a'));
    EXPECT_NE(long_tail.out.find("DOS takes at most 126"), std::string::npos);
    EXPECT_EQ(long_tail.status, 2);
    EXPECT_EQ(shell(folder, Selfx + " run X.EXE " + std::string(125, 'a')).status, 1); // fits: 126 with the blank

    Process not_exe = shell(folder, Selfx + " run TEXT.EXE");
    EXPECT_EQ(not_exe.out, "selfx run: TEXT.EXE: not a DOS program (no MZ header)\n");
    EXPECT_EQ(not_exe.status, 126);
    Process missing = shell(folder, Selfx + " run MISSING.EXE");
    EXPECT_EQ(missing.out, "selfx run: MISSING.EXE: cannot be opened: No such file or directory\n");
    EXPECT_EQ(missing.status, 126);

    Process help = shell(folder, Selfx + " run --help");
    EXPECT_NE(help.out.find("--drive X=DIR"), std::string::npos);
    EXPECT_EQ(help.status, 0);
}

TEST(RunCommand, DrivesMapFolders)
{
    ScratchFolder folder;
    std::filesystem::create_directories(folder.path() / "target");
    folder.write("X.EXE", self_extracting(archive_of({stored("A.TXT", "alpha")})));
    Process p = shell(folder, Selfx + " run --drive E=target X.EXE 'E:\\'");
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(folder.read("target/A.TXT"), bytes_of("alpha"));
    // A path never climbs out of its drive's folder.
    Process up = shell(folder, Selfx + " run --drive E=target X.EXE /R 'E:\\..\\..\\'");
    EXPECT_EQ(up.status, 0);
    EXPECT_EQ(folder.read("target/A.TXT"), bytes_of("alpha"));
    EXPECT_FALSE(folder.exists("A.TXT"));
    EXPECT_FALSE(std::filesystem::exists(folder.path().parent_path() / "A.TXT"));
}

TEST(RunCommand, AFileDeeperThanProgramFileNameHoldsIsReachedThroughADrive)
{
    ScratchFolder folder;
    std::string deep = std::string(40, 'd') + "/" + std::string(40, 'e');
    std::filesystem::create_directories(folder.path() / deep);
    folder.write(deep + "/X.EXE", self_extracting(archive_of({stored("A.TXT", "alpha")})));
    Process p = shell(folder, Selfx + " run " + deep + "/X.EXE");
    EXPECT_EQ(p.out, banner() + archive_line("D:\\X.EXE") + progress_line(2, "A.TXT"));
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(folder.read("A.TXT"), bytes_of("alpha"));

    // A name too long even for the drive of its own is reached by a short one there.
    const std::string name = std::string(76, 'n') + ".EXE";
    folder.write(name, self_extracting(archive_of({stored("B.TXT", "beta")})));
    Process named = shell(folder, Selfx + " run " + name + " /T");
    EXPECT_EQ(named.out, banner() + archive_line("D:\\PROGRAM.EXE", true) + progress_line(2, "B.TXT") + " - okay");
    EXPECT_EQ(named.status, 0);
}

TEST(RunCommand, ArgumentsReachTheStubInCodePage437)
{
    ScratchFolder folder;
    folder.write("X.EXE", self_extracting(archive_of({stored("CAF\x90.TXT", "caf\x82")})));
    folder.write("a.txt", "alpha");
    ASSERT_EQ(shell(folder, Selfx + " make --quiet --password pässwort P.EXE a.txt").status, 0);

    // The password as selfx make took it, a filespec and an output folder with accents.
    EXPECT_EQ(shell(folder, Selfx + " run P.EXE /Gpässwort /T /Q").status, 0);
    Process matched = shell(folder, Selfx + " run X.EXE CAFÉ.TXT /T");
    EXPECT_EQ(matched.out, banner() + archive_line("C:\\X.EXE", true) + progress_line(2, "CAF\x90.TXT") + " - okay");
    std::filesystem::create_directories(folder.path() / "ÉTÉ");
    EXPECT_EQ(shell(folder, Selfx + " run X.EXE 'C:\\ÉTÉ\\'").status, 0);
    EXPECT_EQ(folder.read("ÉTÉ/CAFÉ.TXT"), bytes_of("caf\x82"));

    // DOS counts its 126 bytes in code page 437, one byte a letter.
    std::string accents;
    for (int i = 0; i < 119; ++i)
        accents += "é";
    Process fits = shell(folder, Selfx + " run X.EXE /T /Q " + accents);
    EXPECT_EQ(fits.status, 1) << fits.out; // no file matches
    EXPECT_EQ(shell(folder, Selfx + " run X.EXE /T /Q " + accents + "é").status, 2);
    Process euro = shell(folder, Selfx + " run X.EXE €.TXT");
    EXPECT_NE(euro.out.find("selfx run: '€.TXT' has characters that code page 437 cannot hold"), std::string::npos)
        << euro.out;
    EXPECT_EQ(euro.status, 2);
}

TEST(RunCommand, CommandLineMistakesAreNamed)
{
    ScratchFolder folder;
    std::filesystem::create_directories(folder.path() / "target");
    folder.write("X.EXE", self_extracting(archive_of({stored("A.TXT", "alpha")})));
    const struct {
        const char* args;
        const char* says;
    } cases[] = {
        {"--drive", "selfx run: option '--drive' needs a value (see selfx run --help)\n"},
        {"--frob X.EXE", "selfx run: unknown option '--frob' (see selfx run --help)\n"},
        {"-d Q X.EXE", "selfx run: --drive takes X=DIR, not 'Q'\n"},
        // What the user typed comes back with its control bytes shown, as in every command.
        {"-d \"$(printf 'Q\\001')\" X.EXE", "selfx run: --drive takes X=DIR, not 'Q\\x01'\n"},
        {"-x X.EXE", "selfx run: unknown option '-x'"},
        {"--drive E=target --drive e=. X.EXE", "selfx run: drive E: is mapped twice\n"},
    };
    for (const auto& c : cases) {
        Process p = shell(folder, Selfx + " run " + c.args);
        EXPECT_EQ(p.status, 2) << c.args;
        EXPECT_NE(p.out.find(c.says), std::string::npos) << c.args << ": " << p.out;
    }
    EXPECT_FALSE(folder.exists("A.TXT"));
    // A file whose name starts with a dash comes after --; the short form maps a drive;
    // what follows the file is the stub's, dashes and all.
    folder.write("-X.EXE", self_extracting(archive_of({stored("A.TXT", "alpha")})));
    EXPECT_EQ(shell(folder, Selfx + " run -- -X.EXE").status, 0);
    Process short_form = shell(folder, Selfx + " run -d E=target X.EXE --drive");
    EXPECT_EQ(short_form.status, 0) << short_form.out; // the stub takes - for a switch: its help
    EXPECT_NE(short_form.out.find("Command line options"), std::string::npos) << short_form.out;
}

// As DOS runs a program: it sees its full DOS path, lower-case names from an archive
// become files in capitals, and a ZM signature loads (the stub then judges it).
TEST(RunCommand, BehavesAsDosOnPathsCaseAndSignature)
{
    ScratchFolder folder;
    std::filesystem::create_directories(folder.path() / "sub");
    const Bytes exe = self_extracting(archive_of({stored("lower.txt", "low"), stored("Mixed.Txt", "mix")}));
    folder.write("sub/t.exe", exe);
    Process p = shell(folder, Selfx + " run sub/t.exe");
    EXPECT_EQ(p.out, banner() + archive_line("C:\\SUB\\T.EXE") + progress_line(2, "lower.txt") +
                         progress_line(2, "Mixed.Txt"));
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(folder.read("LOWER.TXT"), bytes_of("low"));
    EXPECT_EQ(folder.read("MIXED.TXT"), bytes_of("mix"));
    EXPECT_FALSE(folder.exists("lower.txt"));

    // A file outside drive C: is reached through a free drive mapped to its folder.
    ScratchFolder elsewhere;
    elsewhere.write("T.EXE", exe);
    Process outside = shell(folder, Selfx + " run --drive D=sub '" + (elsewhere.path() / "T.EXE").string() + "' /T");
    EXPECT_EQ(outside.out, banner() + archive_line("E:\\T.EXE", true) + progress_line(2, "lower.txt") + " - okay" +
                               progress_line(2, "Mixed.Txt") + " - okay");

    Bytes zm = exe;
    zm[0] = 'Z';
    zm[1] = 'M';
    folder.write("ZM.EXE", zm);
    Process signed_zm = shell(folder, Selfx + " run ZM.EXE");
    EXPECT_EQ(signed_zm.out, banner() + archive_line("C:\\ZM.EXE") + "\r\nBad header signature on C:\\ZM.EXE" +
                                 std::string(1, '\0') + "\a");
    EXPECT_EQ(signed_zm.status, 1);
}
