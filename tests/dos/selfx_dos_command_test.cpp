// `selfx dos` as a user runs it: the real stub under DOSBox, its console shown and its
// exit status passed on.
#include <gtest/gtest.h>

#include "stub_runner.h"

using namespace testing_support;


TEST(SelfxDos, ShowsTheConsoleAndPassesOnTheStatus)
{
    ScratchFolder folder;
    EntrySpec bad1 = stored("BAD1.TXT", "bad"), bad2 = stored("BAD2.TXT", "bad");
    bad1.crc ^= 1;
    bad2.crc ^= 1;
    folder.write("X.EXE", self_extracting(archive_of({stored("A.TXT", "alpha"), bad1, bad2})));
    Process p = shell(folder, std::string(SELFX_BINARY) + " dos --timeout 60 X.EXE /Q");
    EXPECT_EQ(p.out, banner() + archive_line("C:\\X.EXE") + progress_line(2, "A.TXT") + progress_line(2, "BAD1.TXT") +
                         " - WARNING: file CRC does not match!" + progress_line(2, "BAD2.TXT") +
                         " - WARNING: file CRC does not match!");
    EXPECT_EQ(p.status, 2);
    EXPECT_EQ(folder.read("A.TXT"), bytes_of("alpha"));

    EXPECT_EQ(shell(folder, std::string(SELFX_BINARY) + " dos X.EXE /H").status, 0);
    Process missing = shell(folder, std::string(SELFX_BINARY) + " dos NONE.EXE");
    EXPECT_EQ(missing.status, 2);
}

TEST(SelfxDos, TheCommandLineArrivesAsTyped)
{
    ScratchFolder folder;
    folder.write("a.txt", "alpha");
    // A batch file would take % for a variable.
    ASSERT_EQ(shell(folder, std::string(SELFX_BINARY) + " make --quiet --password 50%off P.EXE a.txt").status, 0);
    Process p = shell(folder, std::string(SELFX_BINARY) + " dos --timeout 60 P.EXE /G50%off /T");
    EXPECT_EQ(p.status, 0) << p.out;
    // DOS takes its command line in code page 437, as selfx make stored the password.
    ASSERT_EQ(shell(folder, std::string(SELFX_BINARY) + " make --quiet --password pässwort Q.EXE a.txt").status, 0);
    Process accents = shell(folder, std::string(SELFX_BINARY) + " dos --timeout 60 Q.EXE /Gpässwort /T");
    EXPECT_EQ(accents.status, 0) << accents.out;
    Process euro = shell(folder, std::string(SELFX_BINARY) + " dos --timeout 30 Q.EXE /G€ /T");
    EXPECT_EQ(euro.out, "selfx dos: '/G€' has characters that code page 437 cannot hold\n");
    EXPECT_EQ(euro.status, 2);
}
