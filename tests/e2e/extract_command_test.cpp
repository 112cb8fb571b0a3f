// selfx extract, test and list as a user runs them, on files of every layout the
// format is found in, with hostile names, damage, passwords and every exit status.
#include <gtest/gtest.h>

#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <ctime>
#include <fstream>
#include <filesystem>
#include <string>

#include "format/entry_header.h"
#include "layouts.h"
#include "platform/memory_plan.h"
#include "stub_runner.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// README.TXT, DOCS\NOTES.TXT, DOCS\TABLE.DAT and LAST.TXT, stored by hand.
Bytes sample_archive()
{
    // Method 30 opens a subdirectory and 31 closes it, so NOTES.TXT and TABLE.DAT belong to DOCS
    // and LAST.TXT is back at the top. That makes four files, the number `test` reports.
    EntrySpec docs{30, "DOCS"};
    EntrySpec end{31, ""};
    return archive_of({stored("README.TXT", "read me\r\n"), docs, stored("NOTES.TXT", "notes"),
                       stored("TABLE.DAT", std::string(300, 'x')), end, stored("LAST.TXT", "last")});
}

// Checks the bytes of the four files below dir, a path relative to the scratch folder. Extra files
// are not noticed; tests that care list the folder themselves.
void expect_sample_in(const ScratchFolder& f, const std::string& dir)
{
    EXPECT_EQ(f.read(dir + "/README.TXT"), bytes_of("read me\r\n"));
    EXPECT_EQ(f.read(dir + "/DOCS/NOTES.TXT"), bytes_of("notes"));
    EXPECT_EQ(f.read(dir + "/DOCS/TABLE.DAT"), bytes_of(std::string(300, 'x')));
    EXPECT_EQ(f.read(dir + "/LAST.TXT"), bytes_of("last"));
}

TEST(ExtractCommand, EveryLayout)
{
    const Bytes archive = sample_archive();
    // `where` is the text list prints after "archive ". For the stubs the offset is the 32 bytes
    // ahead of the image plus the image's length: 32 + 7684 = 7716 for OLD.EXE, and the same sum
    // with plan::StubImageLength for our own.
    struct Case {
        const char* name;
        Bytes file;
        std::string where;
    } cases[] = {
        {"OURS.EXE", self_extracting(archive), "at offset " + std::to_string(32 + plan::StubImageLength) + ", behind a selfx stub"},
        {"OLD.EXE", behind_7684_image(archive), "at offset 7716, behind a stub with a 7,684-byte image"},
        {"OTHER.EXE", other_stub(archive), "at offset 5032, at the end of the load module its MZ header declares"},
        {"HIDDEN.EXE", scan_only(archive), "at offset 9033, found by a scan"},
        {"BARE.ARC", archive, "at offset 0, a bare archive"},
    };
    ScratchFolder f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.write(c.name, c.file);
        const Process list = shell(f, Selfx + " list " + c.name);
        EXPECT_EQ(list.status, 0) << list.out;
        EXPECT_TRUE(has(list.out, std::string(c.name) + ": archive " + c.where + "\n")) << list.out;
        // Each layout extracts into a folder named after its file, so no case meets the files of
        // an earlier one and no overwrite question comes up.
        const Process x = shell(f, Selfx + " extract -q -d out/" + c.name + " " + c.name);
        EXPECT_EQ(x.status, 0) << x.out;
        // With -q a good extraction says nothing at all; a stray warning about the layout would
        // fail here.
        EXPECT_EQ(x.out, "");
        expect_sample_in(f, "out/" + std::string(c.name));
        const Process t = shell(f, Selfx + " test " + c.name);
        EXPECT_EQ(t.status, 0) << t.out;
        EXPECT_TRUE(has(t.out, "No errors in " + std::string(c.name) + ": 4 files tested.")) << t.out;
    }
    // --offset forces the place, wherever the locator would look.
    const Process forced = shell(f, Selfx + " list --offset 9033 HIDDEN.EXE");
    EXPECT_EQ(forced.status, 0) << forced.out;
    EXPECT_TRUE(has(forced.out, "archive at offset 9033, at the offset given")) << forced.out;
    // One byte further on there is no entry header. The command must report that and end with 9,
    // not search on for the archive it could have found by itself.
    const Process wrong = shell(f, Selfx + " extract --offset 9034 -p HIDDEN.EXE");
    EXPECT_EQ(wrong.out, "selfx extract: HIDDEN.EXE: no entry header at offset 9034\n");
    EXPECT_EQ(wrong.status, 9);
}

TEST(ExtractCommand, ListNamesAndSeveralFiles)
{
    ScratchFolder f;
    f.write("A.ARC", sample_archive());
    // Byte 90h is the capital E with an acute accent in the DOS code page. The listings below must
    // show it as the UTF-8 pair C3 89, while the file's content is passed through as bytes.
    f.write("B.EXE", self_extracting(archive_of({stored("CAF\x90.TXT", "caf\xc3\xa9")})));
    const Process one = shell(f, Selfx + " list --names A.ARC");
    EXPECT_EQ(one.out, "README.TXT\nDOCS/\nDOCS/NOTES.TXT\nDOCS/TABLE.DAT\nLAST.TXT\n");
    // Several: each FILE's names after its own name, as ls -1 shows folders.
    const Process p = shell(f, Selfx + " list --names A.ARC B.EXE");
    // A heading for each FILE and a blank line between them appear just when several are given;
    // the single FILE above is listed with no heading.
    EXPECT_EQ(p.out, "A.ARC:\nREADME.TXT\nDOCS/\nDOCS/NOTES.TXT\nDOCS/TABLE.DAT\nLAST.TXT\n\nB.EXE:\nCAF\xc3\x89.TXT\n");
    EXPECT_EQ(p.status, 0);
    // The table names a subdirectory as -1 and test do.
    const Process table = shell(f, Selfx + " list A.ARC");
    EXPECT_TRUE(has(table.out, "\nDOCS/           30 subdir")) << table.out;
    // A FILE with wildcards that names no file stands for the files it matches.
    f.write("E_1.EXE", self_extracting(archive_of({stored("ONE.TXT", "1")})));
    // The patterns below stand in quotes, so the shell passes them on unexpanded and selfx has to
    // match them itself.
    f.write("E_2.EXE", self_extracting(archive_of({stored("TWO.TXT", "2")})));
    EXPECT_EQ(shell(f, Selfx + " list -1 'E_*.EXE'").out, "E_1.EXE:\nONE.TXT\n\nE_2.EXE:\nTWO.TXT\n");
    // The redirection inside the parentheses takes the extracted bytes to out.bin, while messages
    // still arrive in the Process output. Files matched by one pattern are taken in name order,
    // hence "1" from E_1.EXE before "2" from E_2.EXE.
    const Process both = shell(f, "( " + Selfx + " extract -p 'E_?.EXE' > out.bin )");
    EXPECT_EQ(both.status, 0) << both.out;
    EXPECT_EQ(f.read("out.bin"), bytes_of("12"));
    const Process tested = shell(f, Selfx + " test -q 'E_[12].EXE'");
    EXPECT_EQ(tested.out, "No errors in E_1.EXE: 1 file tested.\nNo errors in E_2.EXE: 1 file tested.\n");
    // A pattern that matches no file is treated as a plain file name, so the complaint is the
    // usual one about opening it, with status 9.
    const Process unmatched = shell(f, Selfx + " test 'X_*.EXE'");
    EXPECT_EQ(unmatched.out, "selfx test: X_*.EXE: cannot be opened: No such file or directory\n");
    EXPECT_EQ(unmatched.status, 9);
    // One missing FILE among them: the others are listed, and the status is the worst.
    const Process some = shell(f, Selfx + " list --names A.ARC NONE B.EXE");
    // Three facts are checked: the missing file is reported, B.EXE after it is still listed, and
    // the good files do not bring the status back to 0.
    EXPECT_TRUE(has(some.out, "selfx list: NONE: cannot be opened")) << some.out;
    EXPECT_TRUE(has(some.out, "CAF\xc3\x89.TXT")) << some.out;
    EXPECT_EQ(some.status, 9);
}

TEST(ExtractCommand, NamesPickAsDosPicksThem)
{
    ScratchFolder f;
    EntrySpec docs{30, "DOCS"};
    EntrySpec end{31, ""};
    // Each entry holds one digit of its own, so the bytes piped out tell exactly which entries
    // were picked and in what order.
    f.write("A.EXE", self_extracting(archive_of({stored("README", "1"), stored("READ.ME", "2"), stored("A.TXT", "3"),
                                                 docs, stored("B.TXT", "4"), stored("C.DAT", "5"), end,
                                                 stored("CAF\x90.TXT", "6")})));
    // 'read?e.*' takes README, where ? stands for M and .* allows no extension, but not READ.ME,
    // whose name part ends after READ; with a.txt that gives "13". In the -x case, *.TXT removes
    // 3, 4 and 6 and README removes 1, which leaves "25".
    struct Case {
        // Shell text, placed in the command as it stands: it may hold several patterns, quotes and
        // options.
        std::string names;
        std::string piped; // the selected entries' bytes, in archive order
    } cases[] = {
        {"", "123456"},
        {"'*'", "123456"},            // a lone * takes every name, as in unzip
        {"'*.'", "1"},                // *. the names with no extension, as on DOS
        {"'DOCS/*'", "45"},
        {"'*/*.DAT'", "5"},
        {"'*.*'", "123456"},
        {"'read?e.*' a.txt", "13"},   // either case
        {"'*.TXT'", "346"},           // at every level
        {"'docs/*.*'", "45"},
        {"'DOCS/'", "45"},
        {"'DOCS\\c.dat'", "5"},
        {"'*.*' -x '*.TXT' README", "25"},
        {"café.txt", "6"},            // UTF-8, in either case
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names);
        const Process p = shell(f, "( " + Selfx + " extract -p A.EXE " + c.names + " > out.bin )");
        EXPECT_EQ(p.status, 0) << p.out;
        EXPECT_EQ(p.out, "");
        EXPECT_EQ(f.read("out.bin"), bytes_of(c.piped));
    }
    // What a pattern that matched nothing means, as DOS reads it.
    const Process none = shell(f, "( " + Selfx + " extract -p A.EXE '*.BAS' 'C*' > out.bin )");
    // The message spells a pattern out as DOS fills it: C* becomes C and seven question marks,
    // eight characters with no extension. That is why it matches neither C.DAT nor the accented
    // .TXT name.
    EXPECT_EQ(none.out, "selfx extract: A.EXE: *.BAS: no entry matched (as a DOS filespec: any name with the "
                        "extension BAS; ? is any one character, and * fills the rest of its part)\n"
                        "selfx extract: A.EXE: C*: no entry matched (as a DOS filespec: the name C??????? with no "
                        "extension; ? is any one character, and * fills the rest of its part)\n");
    // Status 11 means that no name matched anything. As soon as one does, as A.TXT below, the
    // unmatched name is still reported but the status is 1.
    EXPECT_EQ(none.status, 11);
    const Process some = shell(f, "( " + Selfx + " extract -p A.EXE A.TXT NOTHING > out.bin )");
    EXPECT_EQ(some.out, "selfx extract: A.EXE: NOTHING: no entry matched\n");
    EXPECT_EQ(some.status, 1);
    // The three break the DOS form in different ways: eleven characters where a name has room for
    // eight, four where an extension has room for three, and a letter after the star. They count
    // as wrong usage, status 10, before any matching.
    for (const char* bad : {"TOOLONGNAME", "A.TEXT", "A*B"}) {
        const Process p = shell(f, Selfx + " extract -p A.EXE " + bad);
        EXPECT_EQ(p.status, 10) << bad;
        EXPECT_TRUE(has(p.out, "is no DOS name pattern")) << p.out;
    }
}

TEST(ExtractCommand, OptionsShapeTheOutput)
{
    ScratchFolder f;
    f.write("A.EXE", self_extracting(sample_archive()));
    // -d makes the folder with its parents; the lines name what was made.
    const Process p = shell(f, Selfx + " extract A.EXE -d deep/er");
    EXPECT_EQ(p.status, 0) << p.out;
    EXPECT_EQ(p.out, "Archive: A.EXE (at offset " + std::to_string(32 + plan::StubImageLength) + ", behind a selfx stub)\n"
                     " extracting: deep/er/README.TXT\n"
                     "   creating: deep/er/DOCS/\n"
                     " extracting: deep/er/DOCS/NOTES.TXT\n"
                     " extracting: deep/er/DOCS/TABLE.DAT\n"
                     " extracting: deep/er/LAST.TXT\n");
    expect_sample_in(f, "deep/er");
    // -j flattens, -L lower-cases; options may follow the FILE and cluster.
    ASSERT_EQ(shell(f, Selfx + " extract A.EXE -jLq -d flat").status, 0);
    // Sorted because directory iteration has no fixed order. The exact list also shows that -j
    // made no DOCS folder and that its two files landed beside the others.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(f.path() / "flat"))
        names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"last.txt", "notes.txt", "readme.txt", "table.dat"}));
    // -L lower-cases the code page's capitals too; letters with no small form stay.
    f.write("ACCENT.ARC", archive_of({stored("CAF\x90.TXT", "1"), stored("\x8E\x99\x9A\x80.\xA5\x92\x8F", "2"),
                                      stored("\xE1\xE4.TXT", "3")}));
    ASSERT_EQ(shell(f, Selfx + " extract -qL -d low ACCENT.ARC").status, 0);
    // Checks lower-casing and conversion together: 90h, a capital in the DOS code page, must end
    // up as the small letter in UTF-8, C3 A9. The next file does the same for seven more capitals.
    EXPECT_EQ(f.read("low/caf\xc3\xa9.txt"), bytes_of("1"));
    EXPECT_EQ(f.read("low/\xc3\xa4\xc3\xb6\xc3\xbc\xc3\xa7.\xc3\xb1\xc3\xa6\xc3\xa5"), bytes_of("2"));
    // Both letters are converted to UTF-8 but keep their form, while the plain .TXT behind them
    // becomes small.
    EXPECT_EQ(f.read("low/\xc3\x9f\xce\xa3.txt"), bytes_of("3"));
    // -p: the bytes alone on standard output, in archive order.
    const Process piped = shell(f, "( " + Selfx + " extract -p A.EXE > all.bin ) 2> err.txt");
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(f.read("all.bin"), bytes_of("read me\r\nnotes" + std::string(300, 'x') + "last"));
    // Standard error is caught apart from the data: a message mixed into all.bin would spoil the
    // bytes, and one on standard error would show here.
    EXPECT_EQ(f.read("err.txt"), Bytes{});
    // With -p nothing is made on disk, not even the folder of a subdirectory entry.
    EXPECT_FALSE(f.exists("DOCS"));
    // Contradicting options, an unknown one, and missing or bad values. " A.EXE" is appended to
    // each: after a bare "-d" or "--offset" it is taken as that option's value, and the command is
    // wrong for that reason. The long password has 33 characters.
    for (const char* bad : {"-o -n", "--frob", "-p -d x", "--offset", "--offset -3", "--password ''",
                            "--password 0123456789abcdef0123456789abcdefX", "-d"}) {
        const Process u = shell(f, Selfx + " extract " + bad + " A.EXE");
        EXPECT_EQ(u.status, 10) << bad << ": " << u.out;
        EXPECT_TRUE(has(u.out, "selfx extract: ")) << u.out;
    }
    // No FILE at all is a usage error as well.
    EXPECT_EQ(shell(f, Selfx + " extract -o").status, 10);
}

TEST(ExtractCommand, DatesComeFromTheEntries)
{
    ScratchFolder f;
    EntrySpec e = stored("OLD.TXT", "old");
    e.date = (1994 - 1980) << 9 | 7 << 5 | 21; // 1994-07-21
    // DOS keeps seconds in units of two, so 58 is stored as 29 and comes back unchanged; an odd
    // second could not. The year counts from 1980, which makes 1994 a 14 in the top bits of the
    // date.
    e.time = 13 << 11 | 45 << 5 | 58 / 2;       // 13:45:58
    EntrySpec bad = stored("NODATE.TXT", "x");
    bad.date = 0; // month 0: no date DOS could store
    EntrySpec docs{30, "DOCS"};
    docs.date = e.date, docs.time = e.time;
    f.write("A.ARC", archive_of({e, bad, docs, stored("IN.TXT", "in"), EntrySpec{31, ""}}));
    // Taken before the run, so that a file whose entry has no valid date can be shown to carry the
    // time it was written.
    const std::time_t before = std::time(nullptr);
    ASSERT_EQ(shell(f, Selfx + " extract -q A.ARC").status, 0);
    std::tm t{};
    // tm counts years from 1900 and months from 0, so 94 and 6 are July 1994. The -1 lets mktime
    // work out daylight saving: the DOS time is taken as local time, as selfx is expected to take
    // it.
    t.tm_year = 94, t.tm_mon = 6, t.tm_mday = 21, t.tm_hour = 13, t.tm_min = 45, t.tm_sec = 58, t.tm_isdst = -1;
    struct stat st;
    ASSERT_EQ(::stat((f.path() / "OLD.TXT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, std::mktime(&t));
    ASSERT_EQ(::stat((f.path() / "NODATE.TXT").c_str(), &st), 0);
    EXPECT_GE(st.st_mtime, before);
    // A folder gets its subdirectory entry's date, after the files inside are written.
    ASSERT_EQ(::stat((f.path() / "DOCS").c_str(), &st), 0);
    // Creating IN.TXT changes the folder's own modification time, so a date set when the folder
    // was made would be lost by now.
    EXPECT_EQ(st.st_mtime, std::mktime(&t));
}

// selfx under a terminal, fed these keys: what it showed, and its status.
Process on_terminal(const ScratchFolder& f, const std::string& args, const std::string& keys)
{
    // forkpty gives the child a pseudo-terminal as its standard input, output and error, so selfx
    // sees a real terminal and asks its questions.
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        if (::chdir(f.path().c_str()) != 0)
            _exit(127);
        ::execl("/bin/sh", "sh", "-c", (Selfx + " " + args).c_str(), nullptr);
        _exit(127);
    }
    Process p;
    // The keys go in at once, before any question is shown. The terminal holds them and hands them
    // over line by line, so each answer needs its own newline; it also echoes them into what is
    // read below.
    if (::write(master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
        ADD_FAILURE() << "keys not sent";
    char buffer[4096];
    // Reads until the child's side of the terminal is closed. On Linux the last read then fails
    // instead of returning 0, and the loop ends on either.
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
        p.out.append(buffer, static_cast<size_t>(n));
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(master);
    // -1 stands for a child that ended by a signal, so it cannot be mistaken for an exit status.
    p.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return p;
}

TEST(ExtractCommand, OverwriteAnswers)
{
    ScratchFolder f;
    f.write("A.ARC", archive_of({stored("ONE.TXT", "new1"), stored("TWO.TXT", "new2"), stored("THREE.TXT", "new3")}));
    // Puts all three files back, since each case needs the question to come up again for each of
    // them.
    auto reset = [&] {
        for (const char* n : {"ONE.TXT", "TWO.TXT", "THREE.TXT"})
            f.write(n, "old");
    };
    auto contents = [&] {
        std::string s;
        for (const char* n : {"ONE.TXT", "TWO.TXT", "THREE.TXT"}) {
            const Bytes b = f.read(n);
            s += std::string(b.begin(), b.end()) + " ";
        }
        return s;
    };
    // One line of keys answers one question. In "n\nA\n" ONE.TXT is kept, and A then replaces
    // TWO.TXT and THREE.TXT without asking again. In the last case "what" is no answer, so ONE.TXT
    // is asked about twice and four lines serve three files. Files kept by a typed answer still
    // give status 0.
    struct Case {
        const char* args;
        const char* keys;
        const char* after;
        int status;
    } cases[] = {
        {"-o", "", "new1 new2 new3 ", 0},
        {"-n", "", "old old old ", 0},
        {"", "y\nn\ny\n", "new1 old new3 ", 0},
        {"", "n\nA\n", "old new2 new3 ", 0},
        {"", "y\nN\n", "new1 old old ", 0},
        {"", "what\ny\nn\nn\n", "new1 old old ", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.args) + " / " + c.keys);
        reset();
        const Process p = on_terminal(f, std::string("extract -q ") + c.args + " A.ARC", c.keys);
        EXPECT_EQ(contents(), c.after) << p.out;
        EXPECT_EQ(p.status, c.status) << p.out;
    }
    reset();
    const Process asked = on_terminal(f, "extract -q A.ARC", "what\nN\n");
    EXPECT_TRUE(has(asked.out, "replace ONE.TXT? [y]es, [n]o, [A]ll, [N]one: ")) << asked.out;
    EXPECT_TRUE(has(asked.out, "answer y, n, A or N")) << asked.out;
    // The end of input (Ctrl-D) is taken as N, and said, as unzip says it.
    reset();
    // Ctrl-D on an empty line is the end of input on a terminal. The files are kept just as after
    // N, but as nobody chose that, it is said and the status is 1, not 0.
    const Process ended = on_terminal(f, "extract -q A.ARC", "\x04");
    EXPECT_EQ(contents(), "old old old ");
    EXPECT_TRUE(has(ended.out, "selfx extract: A.ARC: ONE.TXT: the input ended at the question: taken as [N]one, so "
                               "no file is overwritten")) << ended.out;
    EXPECT_EQ(ended.status, 1);
    // No terminal: nothing is overwritten, and each kept file is named.
    reset();
    // The y lines come through a pipe here, not from a terminal, and must not be taken as answers.
    const Process piped = shell(f, Selfx + " extract -q A.ARC", "y\ny\ny\n");
    EXPECT_EQ(contents(), "old old old ");
    EXPECT_TRUE(has(piped.out, "selfx extract: A.ARC: TWO.TXT: exists; not overwritten")) << piped.out;
    EXPECT_EQ(piped.status, 1);
}

TEST(ExtractCommand, HostileNamesStayInsideDir)
{
    ScratchFolder f;
    fs::create_directories(f.path() / "dir");
    fs::create_directories(f.path() / "outside");
    // The targets lie beside dir, not in it. One link leads to a file, the other to a folder, and
    // the archive below holds an entry named after each.
    f.write("outside/target.txt", "precious");
    fs::create_symlink("../outside/target.txt", f.path() / "dir" / "LINK.TXT");
    fs::create_symlink("../outside", f.path() / "dir" / "LINKED");
    EntrySpec up{30, ".."};
    EntrySpec linked{30, "LINKED"};
    EntrySpec end{31, ""};
    // The contents are single letters for the refused entries and words or "k" for those that
    // should arrive. The name "" and the subdirectory "" are there because an empty part could
    // otherwise resolve to dir itself.
    f.write("EVIL.EXE", behind_7684_image(archive_of({
        stored("..", "a"), stored("..\\X.TXT", "b"), stored("/ETC.TXT", "c"), stored("C:X.TXT", "d"), stored("", "e"),
        stored("CON", "f"), stored("nul.txt", "g"), stored(".", "h"),
        up, stored("ESCAPED.TXT", "i"), end,
        linked, stored("TARGET.TXT", "j"), end,
        EntrySpec{30, ""}, stored("EMPTYSUB.TXT", "l"), end,
        stored("LINK.TXT", "replaced"), stored("GOOD.TXT", "k")})));
    const Process p = shell(f, Selfx + " extract -o -q -d dir EVIL.EXE");
    EXPECT_EQ(p.status, 1) << p.out;
    // Each refusal must be named by itself. An empty subdirectory name is shown as "" so that the
    // line stays readable, and LINKED is refused for what lies on the disk, not for its name.
    for (const char* refused : {"..: unsafe file name", "..\\X.TXT: unsafe file name", "/ETC.TXT: unsafe file name",
                                "C:X.TXT: unsafe file name", ": unsafe file name", "CON: unsafe file name",
                                "nul.txt: unsafe file name", "../: unsafe subdirectory name",
                                "EVIL.EXE: \"\"/: unsafe subdirectory name; refused with its files",
                                "dir/LINKED/: is a symbolic link, which is not followed"})
        EXPECT_TRUE(has(p.out, refused)) << refused << " in\n" << p.out;
    EXPECT_EQ(f.read("outside/target.txt"), bytes_of("precious"));
    EXPECT_FALSE(f.exists("outside/TARGET.TXT"));
    EXPECT_FALSE(f.exists("ESCAPED.TXT"));
    EXPECT_FALSE(f.exists("dir/EMPTYSUB.TXT")); // an empty subdirectory name is no way to the top
    // test warns of every name extract refuses.
    const Process t = shell(f, Selfx + " test EVIL.EXE");
    // The counts below follow from the archive: thirteen files, of which eight have a bad name of
    // their own and two, ESCAPED.TXT and EMPTYSUB.TXT, sit in a badly named subdirectory, so ten
    // are refused by name. TARGET.TXT is not among them, since LINKED is a good name and test does
    // not look at the output folder.
    EXPECT_EQ(t.status, 1) << t.out;
    for (const char* warned : {"EVIL.EXE: ..\\X.TXT: unsafe file name; extract refuses it",
                               "EVIL.EXE: CON: unsafe file name; extract refuses it",
                               "EVIL.EXE: ../: unsafe subdirectory name; extract refuses it with its files",
                               "EVIL.EXE: \"\"/: unsafe subdirectory name; extract refuses it with its files",
                               "testing: CON                       OK, but extract refuses its name",
                               "testing: EMPTYSUB.TXT              OK, but extract refuses its subdirectory",
                               "Errors in EVIL.EXE: 0 of 13 files bad, 10 refused by name."})
        EXPECT_TRUE(has(t.out, warned)) << warned << " in\n" << t.out;
    // The link itself is replaced, never written through.
    EXPECT_FALSE(fs::is_symlink(f.path() / "dir" / "LINK.TXT"));
    EXPECT_EQ(f.read("dir/LINK.TXT"), bytes_of("replaced"));
    EXPECT_EQ(f.read("dir/GOOD.TXT"), bytes_of("k"));
    std::vector<std::string> left;
    // Links to folders are not followed, so LINKED appears as one item and the outside folder's
    // content does not show up as if it were in dir.
    for (const auto& e : fs::recursive_directory_iterator(f.path() / "dir", fs::directory_options::none))
        left.push_back(e.path().lexically_relative(f.path() / "dir"));
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"GOOD.TXT", "LINK.TXT", "LINKED"}));
}

TEST(ExtractCommand, DamageAndItsStatuses)
{
    ScratchFolder f;
    EntrySpec bad_crc = stored("BADCRC.TXT", "data");
    // The stored CRC is off by one bit while the data is whole. The file is therefore written and
    // kept, and its text can be compared below.
    bad_crc.crc ^= 1;
    // Method 7 is known by name but has no decoder here, so the content does not matter.
    EntrySpec seven{7, "SEVEN.DAT", bytes_of("whatever")};
    // Forty bytes of FFh do not decode as method 9. This is data that stops the decoder midway,
    // unlike the bad CRC, which shows only at the end.
    EntrySpec codes{9, "CODES.DAT", Bytes(40, 0xFF), 0, 100};
    f.write("W.ARC", archive_of({bad_crc, seven, stored("AFTER.TXT", "after")}));
    f.write("D.ARC", archive_of({codes, stored("AFTER.TXT", "after")}));
    Bytes cut = archive_of({stored("FIRST.TXT", "first"), stored("CUT.TXT", "0123456789")});
    // Six bytes off the end take the two-byte end marker and run into the ten data bytes of
    // CUT.TXT; FIRST.TXT before it stays whole.
    cut.resize(cut.size() - 6);
    f.write("CUT.EXE", behind_7684_image(cut));
    // FIRST.TXT alone, with no end marker: a 29-byte header and 5 data bytes, so the junk starts
    // at offset 34, as the messages below say. The six junk bytes include 1Ah, the byte each entry
    // starts with, and must still not be taken for an entry.
    Bytes gap = entry_bytes(stored("FIRST.TXT", "first"));
    for (uint8_t b : {1, 2, 0x1A, 0x1A, 0x02, 9})
        gap.push_back(b);
    const Bytes rest = archive_of({stored("NEXT.TXT", "next")});
    gap.insert(gap.end(), rest.begin(), rest.end());
    f.write("GAP.ARC", gap);
    f.write("plain.txt", "no archive here");
    fs::create_directories(f.path() / "folder");

    struct Case {
        const char* command;
        int status;
        // Each piece must occur somewhere in the output; the rest of the output is left open.
        std::vector<std::string> said;
    } cases[] = {
        {"extract -q -d w W.ARC", 1,
         {"w/BADCRC.TXT: CRC mismatch: the data gives ", "; the file is kept",
          "SEVEN.DAT: method 7 (crunched) is not supported; skipped"}},
        {"test W.ARC", 1, {"testing: BADCRC.TXT", "CRC mismatch", "testing: AFTER.TXT                 OK",
                           "Errors in W.ARC: 2 of 3 files bad."}},
        {"extract -q -d d D.ARC", 2, {"d/CODES.DAT: invalid file codes: the data is damaged, or it needs --password"}},
        {"extract -q -d c CUT.EXE", 2, {"CUT.TXT: the file ends inside its data"}},
        {"test CUT.EXE", 2, {"testing: FIRST.TXT                 OK", "testing: CUT.TXT                   truncated"}},
        {"extract -q -d g GAP.ARC", 2, {"6 bytes that are no entry passed over at offset 34"}},
        {"test GAP.ARC", 2, {"Errors in GAP.ARC: 0 of 2 files bad; the archive is damaged: 6 bytes passed over at "
                             "offset 34, with any entries they held."}},
        {"test CUT.EXE", 2, {"1 of 2 files bad; the archive is damaged: the file ends at offset "}},
        {"extract -q plain.txt", 9, {"selfx extract: plain.txt: holds no archive"}},
        {"extract -q folder", 9, {"selfx extract: folder: is a folder, not an archive"}},
        {"test NONE W.ARC", 9, {"selfx test: NONE: cannot be opened"}},
        {"( extract -p W.ARC AFTER.TXT > /dev/full )", 50, {"AFTER.TXT: the disk is full"}},
    };
    // The expected statuses rank the trouble: 1 where entries failed but the archive could be
    // walked, 2 where data or structure is damaged, 9 where there is no archive to read and 50
    // where the output cannot be written. /dev/full refuses each write as a full disk would.
    for (const Case& c : cases) {
        std::string command = c.command;
        // A command in parentheses has its own redirection, so the program's path is put behind
        // the opening parenthesis; otherwise it goes in front.
        command = command[0] == '(' ? "( " + Selfx + command.substr(1) : Selfx + " " + command;
        const Process p = shell(f, command);
        EXPECT_EQ(p.status, c.status) << c.command << "\n" << p.out;
        for (const std::string& s : c.said)
            EXPECT_TRUE(has(p.out, s)) << c.command << ": " << s << " in\n" << p.out;
    }
    // A bad CRC keeps the file; data that stops the decoder leaves nothing; the
    // entries after either still come, and the ones before a cut.
    EXPECT_EQ(f.read("w/BADCRC.TXT"), bytes_of("data"));
    // Skipped before anything was written, so not even an empty file may appear.
    EXPECT_FALSE(f.exists("w/SEVEN.DAT"));
    EXPECT_EQ(f.read("w/AFTER.TXT"), bytes_of("after"));
    EXPECT_FALSE(f.exists("d/CODES.DAT"));
    EXPECT_EQ(f.read("d/AFTER.TXT"), bytes_of("after"));
    EXPECT_EQ(f.read("c/FIRST.TXT"), bytes_of("first"));
    EXPECT_FALSE(f.exists("c/CUT.TXT"));
    EXPECT_EQ(f.read("g/NEXT.TXT"), bytes_of("next"));
    // A name that starts with a dot would be a temporary file left behind by a failed entry.
    for (const char* dir : {"w", "d", "c", "g"})
        for (const auto& e : fs::directory_iterator(f.path() / dir))
            EXPECT_NE(e.path().filename().string()[0], '.') << "a temporary file left: " << e.path();
}

TEST(ExtractCommand, Passwords)
{
    ScratchFolder f;
    const std::string text = std::string(2000, 'a') + "the secret text, repeated, repeated, repeated";
    // One entry per method, each enciphered with Sesam, spliced into one archive.
    Bytes mixed;
    for (const char* m : {"2", "3", "4", "8", "9"}) {
        // Each file is named after its method, so that a failure below shows which method it
        // belongs to.
        f.write("M" + std::string(m) + ".TXT", text);
        ASSERT_EQ(shell(f, Selfx + " make -q -a --method " + m + " --password Sesam PART.ARC M" + m + ".TXT").status, 0);
        const Bytes part = f.read("PART.ARC");
        // Without the end marker the next part's entry follows directly; with it a reader would
        // stop after the first method.
        mixed.insert(mixed.end(), part.begin(), part.end() - 2); // without its end marker
    }
    const size_t stored_end = mixed.size(); // past the last entry, for damage below
    // One end marker, 1A 00, closes the whole spliced archive.
    mixed.push_back(0x1A), mixed.push_back(0);
    f.write("MIXED.EXE", self_extracting(mixed));
    // The right password, in either case: every file.
    const Process right = shell(f, Selfx + " extract -q -P sesam -d right MIXED.EXE");
    EXPECT_EQ(right.status, 0) << right.out;
    for (const char* m : {"2", "3", "4", "8", "9"})
        EXPECT_EQ(f.read("right/M" + std::string(m) + ".TXT"), bytes_of(text));
    // A wrong one, or none: every method's failure is the password's, status 82.
    struct Case {
        const char* command;
        const char* said;
    } cases[] = {
        {"test -P other MIXED.EXE",
         "selfx test: MIXED.EXE: a wrong password (or the archive needs none): no entry that holds data came out right"},
        {"test MIXED.EXE", "selfx test: MIXED.EXE: the entries look enciphered: none that holds data came out right, "
                           "though the headers are whole; give their password with --password"},
        {"extract -q -P other -d wrong MIXED.EXE", "selfx extract: MIXED.EXE: a wrong password"},
        {"extract -q -d none MIXED.EXE", "selfx extract: MIXED.EXE: the entries look enciphered"},
        {"( extract -p -P other MIXED.EXE M4.TXT > /dev/null )", "M4.TXT: invalid decode tree count: a wrong password, "
                                                                 "or damaged data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        std::string command = c.command;
        command = command[0] == '(' ? "( " + Selfx + command.substr(1) : Selfx + " " + command;
        const Process p = shell(f, command);
        EXPECT_EQ(p.status, 82) << p.out;
        EXPECT_TRUE(has(p.out, c.said)) << p.out;
    }
    const Process summary = shell(f, Selfx + " test -q -P other MIXED.EXE");
    EXPECT_TRUE(has(summary.out, "Errors in MIXED.EXE: 5 of 5 files bad; a wrong password.")) << summary.out;
    // One entry that comes out right shows the password right: a failure beside it
    // is damage, with its own status.
    Bytes damaged = mixed;
    // The last byte before the end marker belongs to the method 9 entry, which went in last. The
    // four entries before it are untouched.
    damaged[stored_end - 1] ^= 0x55;
    f.write("DAMAGED.EXE", self_extracting(damaged));
    const Process hurt = shell(f, Selfx + " test -P Sesam DAMAGED.EXE");
    // The exact status is left open; it must be neither success nor the password's 82, because
    // M2.TXT came out right with this password.
    EXPECT_NE(hurt.status, 82) << hurt.out;
    EXPECT_NE(hurt.status, 0) << hurt.out;
    EXPECT_TRUE(has(hurt.out, "testing: M2.TXT                    OK")) << hurt.out;
    EXPECT_FALSE(has(hurt.out, "no entry that holds data came out right")) << hurt.out;
    // With no password, a plain archive whose one damaged entry sits among good ones is damaged, not enciphered.
    f.write("PLAIN.ARC", archive_of({stored("A.TXT", "a"), [] {
                                         // Content and header are in order except for one bit of
                                         // the CRC, so B.TXT fails while A.TXT beside it is good.
                                         EntrySpec e = stored("B.TXT", "b");
                                         e.crc ^= 1;
                                         return e;
                                     }()}));
    const Process plain = shell(f, Selfx + " test PLAIN.ARC");
    EXPECT_EQ(plain.status, 1) << plain.out;
    EXPECT_FALSE(has(plain.out, "enciphered")) << plain.out;
}

// Whether the process has a file open in folder: the file it is extracting, named or not.
bool writing_in(pid_t pid, const fs::path& folder)
{
    std::error_code error;
    // The slash at the end keeps a neighbour such as "out2" from matching "out".
    const std::string inside = folder.string() + "/";
    // On Linux each open descriptor is a link in this folder that names its file. A file that has
    // no name yet still shows a path below the folder it was opened in, so it is found too.
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        const std::string target = fs::read_symlink(fd.path(), error).string();
        // A descriptor may be closed between the listing and the reading of its link; the error
        // then just passes it over.
        if (!error && target.rfind(inside, 0) == 0)
            return true;
    }
    return false;
}

// A signal during extraction leaves no partial file behind, and ends the process by
// that signal: a new file has no name until it is whole, so not even SIGKILL leaves one;
// one that replaces a file is written under a temporary name, which the signal removes,
// and the old file stays as it was. The entry is large and the signal goes as soon as
// the file is open; should the extraction still win, a larger entry is tried.
TEST(ExtractCommand, SignalsRemoveThePartialFile)
{
    // SIGKILL is tried on a new file and not on a replacement: it cannot be caught, so no handler
    // could remove the temporary name that a replacement is written under.
    const struct {
        int signal;
        bool replacing;
    } cases[] = {{SIGINT, false}, {SIGHUP, false}, {SIGKILL, false}, {SIGTERM, true}, {SIGINT, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.signal) + (c.replacing ? ", replacing a file" : ", a new file"));
        bool caught = false;
        // Starts at 256 MiB and doubles. After 2 GiB the shift overflows uint32_t to 0 and the
        // loop ends, so there are at most four tries.
        for (uint32_t size = 1u << 28; !caught && size != 0; size <<= 1) {
            ScratchFolder f;
            // A stored entry of zeros (whose CRC-16 is 0), sparse on disk.
            EntrySpec big{2, "BIG.DAT"};
            big.uncompressed_size = size;
            Bytes header = entry_bytes(big);
            const uint32_t length = static_cast<uint32_t>(header.size());
            // entry_bytes saw no data, so the header's compressed size has to be patched to agree
            // with the uncompressed one; for a stored entry the two are equal.
            std::memcpy(&header[format::field::CompressedSize], &size, 4); // little-endian, as the host
            f.write("BIG.ARC", header);
            // Growing the file appends zeros without writing them, so the large entry costs hardly
            // any time or disk space.
            fs::resize_file(f.path() / "BIG.ARC", length + size);
            {
                std::ofstream end(f.path() / "BIG.ARC", std::ios::binary | std::ios::app);
                // The length is given because the marker's second byte is a zero, which would end
                // the string early.
                end.write("\x1A\x00", 2);
            }
            const fs::path out = f.path() / "out";
            fs::create_directory(out);
            if (c.replacing)
                f.write("out/BIG.DAT", bytes_of("old"));
            // selfx is started directly, with no shell between, so pid is the process that opens
            // the file and the one that receives the signal.
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::execl(Selfx.c_str(), Selfx.c_str(), "extract", "-q", "-o", "-d", out.c_str(),
                        (f.path() / "BIG.ARC").c_str(), nullptr);
                _exit(127);
            }
            int status = 0;
            // Polls without a pause, since the file may be open for a short time only. The loop
            // ends when the process is gone or when the signal has been sent and the process
            // collected; in both cases status is filled in.
            for (bool sent = false; !sent;) {
                if (::waitpid(pid, &status, WNOHANG) == pid)
                    break; // it ended before the file was seen open
                if (writing_in(pid, out)) {
                    ::kill(pid, c.signal);
                    sent = true;
                    ::waitpid(pid, &status, 0);
                }
            }
            // Status 0 means that the extraction finished before the signal took effect, which
            // proves nothing. Any other ending counts as caught and is judged below.
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
                continue; // the extraction won: try a larger entry
            caught = true;
            // The process must die of the signal itself, as a calling shell expects; cleaning up
            // and exiting with an error code would not pass.
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
            std::vector<std::string> left;
            for (const auto& e : fs::directory_iterator(out))
                left.push_back(e.path().filename().string());
            // A replaced file leaves exactly its old name, a new one leaves an empty folder; a
            // temporary name fails either way.
            EXPECT_EQ(left, c.replacing ? std::vector<std::string>{"BIG.DAT"} : std::vector<std::string>{})
                << "a partial file is left";
            if (c.replacing)
                EXPECT_EQ(text_of(f.read("out/BIG.DAT")), "old");
        }
        EXPECT_TRUE(caught) << "never caught the extraction running";
    }
}

TEST(MakeFrom, OurStubInFrontOfAnOldArchive)
{
    ScratchFolder f;
    const Bytes archive = sample_archive();
    f.write("OLD.EXE", behind_7684_image(archive));
    const Process p = shell(f, Selfx + " make NEW.EXE --from OLD.EXE");
    EXPECT_EQ(p.status, 0) << p.out;
    Bytes made = f.read("NEW.EXE");
    ASSERT_GT(made.size(), archive.size());
    // The archive must be carried over byte for byte at the end of the new file, not unpacked and
    // packed again.
    EXPECT_EQ(Bytes(made.end() - static_cast<long>(archive.size()), made.end()), archive);
    // The new file is then run on the simulated machine, which shows that the stub in front finds
    // and accepts the old archive behind it.
    const StubRun run = run_in(f, "NEW.EXE", " /T");
    EXPECT_EQ(run.status, 0) << run.console;
    // Our stub's own file, a bare archive and one behind it give the same archive.
    ASSERT_EQ(shell(f, Selfx + " make -q AGAIN.EXE --from NEW.EXE").status, 0);
    f.write("BARE.ARC", archive);
    ASSERT_EQ(shell(f, Selfx + " make -q FROMBARE.EXE --from BARE.ARC").status, 0);
    EXPECT_EQ(f.read("AGAIN.EXE").size(), made.size());
    const Bytes from_bare = f.read("FROMBARE.EXE");
    EXPECT_EQ(Bytes(from_bare.end() - static_cast<long>(archive.size()), from_bare.end()), archive);
    // What cannot be taken leaves no output behind.
    Bytes cut = archive;
    // Three bytes take the two-byte end marker and the last byte of LAST.TXT, so the final entry
    // is incomplete.
    cut.resize(cut.size() - 3);
    f.write("CUT.ARC", cut);
    const Process bad = shell(f, Selfx + " make X.EXE --from CUT.ARC");
    EXPECT_EQ(bad.status, 1);
    EXPECT_TRUE(has(bad.out, "selfx make: CUT.ARC: ")) << bad.out;
    EXPECT_FALSE(f.exists("X.EXE"));
    // --from takes the archive as it is, so a method or further files to pack make no sense beside
    // it. For make such wrong usage is status 2, where extract gives 10.
    EXPECT_EQ(shell(f, Selfx + " make X.EXE --from OLD.EXE --method 9").status, 2);
    EXPECT_EQ(shell(f, Selfx + " make X.EXE --from OLD.EXE extra.txt").status, 2);
}

TEST(RunCommand, AnotherStubIsNamedNotCalledDamaged)
{
    ScratchFolder f;
    f.write("OLD.EXE", behind_7684_image(sample_archive()));
    const Process p = shell(f, Selfx + " run OLD.EXE /T");
    EXPECT_EQ(p.status, 126); // a file run cannot run at all
    EXPECT_TRUE(has(p.out, "selfx run: OLD.EXE: its DOS program is not the selfx stub")) << p.out;
    // The message has to lead on to what does work with such a file: extracting it directly, or
    // putting our stub in front of its archive.
    EXPECT_TRUE(has(p.out, "selfx extract OLD.EXE")) << p.out;
    EXPECT_TRUE(has(p.out, "selfx make NEW.EXE --from OLD.EXE")) << p.out;
    // The file is whole, it just has another program in front, so the wording of a failed
    // self-check would mislead the user.
    EXPECT_FALSE(has(p.out, "damaged")) << p.out;
}

} // namespace
