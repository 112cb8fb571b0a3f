// `selfx dos` as a user runs it: the real stub under DOSBox, its console shown and its
// exit status passed on.
#include <gtest/gtest.h>

#include <regex>
#include <vector>

#include "stub_runner.h"

using namespace testing_support;


TEST(SelfxDos, ShowsTheConsoleAndPassesOnTheStatus)
{
    ScratchFolder folder;
    EntrySpec bad1 = stored("BAD1.TXT", "bad"), bad2 = stored("BAD2.TXT", "bad");
    bad1.crc ^= 1;
    bad2.crc ^= 1;
    folder.write("X.EXE", self_extracting(archive_of({stored("A.TXT", "alpha"), bad1, bad2})));
    Process p = shell(folder, Selfx + " dos --timeout 60 X.EXE /Q");
    EXPECT_EQ(p.out, banner() + archive_line("C:\\X.EXE") + progress_line(2, "A.TXT") + progress_line(2, "BAD1.TXT") +
                         " - WARNING: file CRC does not match!" + progress_line(2, "BAD2.TXT") +
                         " - WARNING: file CRC does not match!");
    EXPECT_EQ(p.status, 2);
    EXPECT_EQ(folder.read("A.TXT"), bytes_of("alpha"));

    EXPECT_EQ(shell(folder, Selfx + " dos X.EXE /H").status, 0);
    Process missing = shell(folder, Selfx + " dos NONE.EXE");
    EXPECT_EQ(missing.out, "selfx dos: NONE.EXE: no such file\n");
    EXPECT_EQ(missing.status, 126);
}

// What DOS would not run is refused before DOSBox starts, with a status that is not 0.
TEST(SelfxDos, WhatIsNoDosProgramIsAnError)
{
    ScratchFolder folder;
    folder.write("GAME.ARC", archive_of({stored("A.TXT", "alpha")}));
    folder.write("TEXT.EXE", std::string("just some text\r\n"));
    const struct {
        const char* file;
        const char* says;
    } cases[] = {
        {"GAME.ARC", "selfx dos: GAME.ARC: not a DOS program: DOS runs .EXE and .COM files\n"},
        {"TEXT.EXE", "selfx dos: TEXT.EXE: not a DOS program (no MZ header)\n"},
    };
    for (const auto& c : cases) {
        Process p = shell(folder, Selfx + " dos " + c.file + " /T");
        EXPECT_EQ(p.out, c.says);
        EXPECT_EQ(p.status, 126) << c.file;
    }
}

// The keys come from standard input as selfx run takes them; a program that waits for
// one more is stopped at once, with what it showed until then.
TEST(SelfxDos, KeysComeFromStandardInputAndAWaitForMoreStopsAtOnce)
{
    ScratchFolder folder;
    folder.write("X.EXE", self_extracting(archive_of({stored("A.TXT", "new"), stored("B.TXT", "new")})));
    folder.write("A.TXT", "old");
    folder.write("B.TXT", "old");
    const std::string question = "\r\n - file already exists. Overwrite it? (y/N) ";
    ScratchFolder here;
    here.write("X.EXE", folder.read("X.EXE"));
    here.write("A.TXT", "old");
    here.write("B.TXT", "old");
    Process answered = shell(folder, Selfx + " dos --timeout 120 X.EXE", "y\nn\r\n");
    Process as_run = shell(here, Selfx + " run X.EXE", "y\nn\r\n");
    EXPECT_EQ(answered.out, as_run.out);
    EXPECT_NE(answered.out.find(question + "y\r"), std::string::npos) << answered.out;
    EXPECT_NE(answered.out.find(question + "n\r"), std::string::npos) << answered.out;
    EXPECT_EQ(answered.status, 0);
    EXPECT_EQ(folder.read("A.TXT"), bytes_of("new"));
    EXPECT_EQ(folder.read("B.TXT"), bytes_of("old"));

    // One key short: stopped at the second question, well before the timeout.
    folder.write("A.TXT", "old");
    Process short_of_keys = shell(folder, Selfx + " dos --timeout 120 X.EXE", "n\r");
    EXPECT_EQ(short_of_keys.out, banner() + archive_line("C:\\X.EXE") + progress_line(2, "A.TXT") + question + "n\r" +
                                     progress_line(2, "B.TXT") + question +
                                     "\nselfx dos: X.EXE waits for a key and none is left: give its keys on standard "
                                     "input (printf 'y\\r' | selfx dos ...), or /R to overwrite without asking\n");
    EXPECT_EQ(short_of_keys.status, 125);
}

// Ctrl-C, or any signal that ends selfx dos, ends DOSBox and leaves no work folder.
TEST(SelfxDos, ASignalLeavesNoWorkFolderBehind)
{
    ScratchFolder folder, temp;
    std::string big(3'000'000, 'x');
    for (size_t i = 0; i < big.size(); i += 97)
        big[i] = static_cast<char>(i);
    std::vector<EntrySpec> entries;
    for (const char* name : {"A.BIN", "B.BIN", "C.BIN", "D.BIN"})
        entries.push_back(stored(name, big));
    folder.write("X.EXE", self_extracting(archive_of(entries)));
    const std::string tmp = temp.path().string();
    Process p = shell(folder, "TMPDIR='" + tmp + "' " + Selfx + " dos X.EXE /T & pid=$!; "
                              "for i in $(seq 1 200); do ls '" + tmp + "' | grep -q selfx-dos && break; sleep 0.05; done; "
                              "sleep 0.5; kill -INT $pid; wait $pid; echo \"status $?\"; ls '" + tmp + "'");
    EXPECT_NE(p.out.find("status 130\n"), std::string::npos) << p.out;
    EXPECT_EQ(p.out.substr(p.out.find("status 130\n") + 11), "") << p.out;
}

TEST(SelfxDos, TheCommandLineArrivesAsTyped)
{
    ScratchFolder folder;
    folder.write("a.txt", "alpha");
    // A batch file would take % for a variable.
    ASSERT_EQ(shell(folder, Selfx + " make --quiet --password 50%off P.EXE a.txt").status, 0);
    Process p = shell(folder, Selfx + " dos --timeout 60 P.EXE /G50%off /T");
    EXPECT_EQ(p.status, 0) << p.out;
    // DOS takes its command line in code page 437, as selfx make stored the password.
    ASSERT_EQ(shell(folder, Selfx + " make --quiet --password pässwort Q.EXE a.txt").status, 0);
    Process accents = shell(folder, Selfx + " dos --timeout 60 Q.EXE /Gpässwort /T");
    EXPECT_EQ(accents.status, 0) << accents.out;
    Process euro = shell(folder, Selfx + " dos --timeout 30 Q.EXE /G€ /T");
    EXPECT_EQ(euro.out, "selfx dos: '/G€' has characters that code page 437 cannot hold\n");
    EXPECT_EQ(euro.status, 2);
}

// --runs runs the program again in the same DOSBox, each run's console after the last,
// and stops after a run that fails; --clock brackets the runs with the emulated clock.
TEST(SelfxDos, RunsRepeatInOneSessionAndTheClockBracketsThem)
{
    ScratchFolder folder;
    const std::string megabyte(1 << 20, 'x');
    folder.write("X.EXE", self_extracting(archive_of({stored("A.TXT", megabyte)})));
    EntrySpec bad = stored("BAD.TXT", "bad");
    bad.crc ^= 1;
    folder.write("BAD.EXE", self_extracting(archive_of({bad})));
    const std::string selfx = Selfx + " dos --timeout 120 ";

    const Process once = shell(folder, selfx + "X.EXE /T");
    ASSERT_EQ(once.status, 0) << once.out;
    const Process thrice = shell(folder, selfx + "--runs 3 --clock X.EXE /T");
    EXPECT_EQ(thrice.status, 0);
    ASSERT_EQ(thrice.out.substr(0, 3 * once.out.size()), once.out + once.out + once.out);
    const std::string clock = thrice.out.substr(3 * once.out.size());
    std::smatch m;
    ASSERT_TRUE(std::regex_match(clock, m, std::regex(R"(selfx dos: (\d+) ticks of the emulated clock \((\d+\.\d{3}) s\) for 3 runs\n)")))
        << clock;
    // Three tests of a megabyte take some ticks: a clock read twice before the runs, or
    // twice after, would say 0.
    const int ticks = std::stoi(m[1]);
    EXPECT_GT(ticks, 0);
    EXPECT_NEAR(std::stod(m[2]), ticks / 18.2065, 0.0005);

    const Process failing_once = shell(folder, selfx + "BAD.EXE /T");
    ASSERT_EQ(failing_once.status, 1) << failing_once.out;
    const Process failing = shell(folder, selfx + "-n 5 -c BAD.EXE /T");
    EXPECT_EQ(failing.status, 1);
    EXPECT_EQ(failing.out.substr(0, failing_once.out.size()), failing_once.out);
    EXPECT_NE(failing.out.find("for 1 run\n", failing_once.out.size()), std::string::npos) << failing.out;

    for (const char* runs : {"0", "1000", "x", ""}) {
        const Process wrong = shell(folder, selfx + "--runs '" + runs + "' X.EXE");
        EXPECT_EQ(wrong.status, 2);
        EXPECT_EQ(wrong.out, std::string("selfx dos: --runs takes a number from 1 to 999, not '") + runs + "'\n");
    }
}
