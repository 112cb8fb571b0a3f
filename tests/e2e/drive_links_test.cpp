// Symbolic links in a mapped drive: the stub never reaches through one, on the
// simulated machine and through `selfx run`, even when one is swapped in mid-run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "stub_runner.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

const std::string Nul(1, '\0');
const std::string CreateFailed = "\r\n       - CREATE failed.\a";

// What the stub prints before its first entry, so that a case spells out just the part that
// differs.
std::string head() { return banner() + archive_line("C:\\X.EXE"); }

// C: holds OUT, and in OUT links to a file, to no file, and to a folder outside the drive.
struct LinkedDrive {
    ScratchFolder drive;
    // A second scratch folder, not a subfolder of the drive: a write that shows up here can have
    // come through a link and in no other way.
    ScratchFolder outside;
    LinkedDrive()
    {
        fs::create_directories(drive.path() / "OUT");
        fs::create_directories(outside.path() / "DEEP");
        // A known text, so that a write through LINKF.TXT shows as changed bytes even if no file
        // is added or removed.
        outside.write("TARGET.TXT", "precious");
        fs::create_symlink(outside.path() / "TARGET.TXT", drive.path() / "OUT" / "LINKF.TXT");
        fs::create_symlink(outside.path() / "MADE.TXT", drive.path() / "OUT" / "dangle.txt"); // found case-blind
        fs::create_symlink(outside.path(), drive.path() / "OUT" / "LINKD");
    }
    // Everything outside as the links left it: TARGET.TXT and an empty DEEP.
    void expect_outside_untouched() const
    {
        EXPECT_EQ(outside.read("TARGET.TXT"), bytes_of("precious"));
        // The listing catches what the text cannot: a MADE.TXT created through the dangling link,
        // or a file or folder made through LINKD. It is sorted because directory iteration has no
        // fixed order.
        std::vector<std::string> left;
        for (const auto& e : fs::recursive_directory_iterator(outside.path()))
            left.push_back(e.path().lexically_relative(outside.path()));
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"DEEP", "TARGET.TXT"}));
    }
};

} // namespace

TEST(DriveLinks, NoServiceReachesThroughALink)
{
    const EntrySpec sub{30, "LINKD"};
    const EntrySpec end{31};
    // `keys` wait in the keyboard buffer before the run starts. In the "asked" case "y\r" is
    // ready, yet the expected console holds no question, which shows that the stub went straight
    // to the create.
    struct Case {
        const char* what;
        std::vector<EntrySpec> entries;
        const char* tail;
        const char* keys;
        std::string console;
    } cases[] = {
        {"a link to a file", {stored("LINKF.TXT", "evil")}, " C:\\OUT\\ /R", "",
         head() + progress_line(2, "LINKF.TXT") + CreateFailed},
        // The existence check sees no file there, so nothing asks to overwrite it.
        {"a link to a file, asked", {stored("LINKF.TXT", "evil")}, " C:\\OUT\\", "y\r",
         head() + progress_line(2, "LINKF.TXT") + CreateFailed},
        {"a dangling link", {stored("DANGLE.TXT", "evil")}, " C:\\OUT\\ /R", "",
         head() + progress_line(2, "DANGLE.TXT") + CreateFailed},
        {"a link as the output folder", {stored("A.TXT", "evil")}, " C:\\OUT\\LINKD\\ /R", "",
         head() + progress_line(2, "A.TXT") + CreateFailed},
        {"a link inside the output path", {stored("A.TXT", "evil")}, " C:\\OUT\\LINKD\\DEEP\\ /R", "",
         head() + progress_line(2, "A.TXT") + CreateFailed},
        {"a link as the archive's subdirectory", {sub, stored("IN.TXT", "evil"), end}, " C:\\OUT\\ /R", "",
         head() + "\r\nProcessing subdirectory file: C:\\OUT\\LINKD\\" + Nul + progress_line(2, "IN.TXT") + CreateFailed},
        {"a subdirectory inside a linked folder", {EntrySpec{30, "NEW"}, stored("IN.TXT", "evil"), end},
         " C:\\OUT\\LINKD\\ /R", "",
         head() + "\r\nProcessing subdirectory file: C:\\OUT\\LINKD\\NEW\\" + Nul + progress_line(2, "IN.TXT") +
             CreateFailed},
    };
    // Each case gets a new LinkedDrive, so a link damaged by one case cannot change the result of
    // the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LinkedDrive d;
        d.drive.write("X.EXE", self_extracting(archive_of(c.entries)));
        host::Machine m = machine_in(d.drive, "X.EXE", c.tail);
        m.keyboard.assign(c.keys, c.keys + std::strlen(c.keys));
        const StubRun r = run(m);
        EXPECT_EQ(r.console, c.console);
        EXPECT_EQ(r.status, 1);
        d.expect_outside_untouched();
        // A refused create must also leave the link in place, neither deleted nor replaced by a
        // plain file.
        EXPECT_TRUE(fs::is_symlink(d.drive.path() / "OUT" / "LINKF.TXT"));
    }
}

TEST(DriveLinks, SelfxRunRefusesLinksAndLinksSwappedIn)
{
    LinkedDrive d;
    d.drive.write("X.EXE", self_extracting(archive_of({stored("LINKF.TXT", "evil")})));
    // The quotes keep the shell from taking the backslashes of the DOS path as escapes.
    const Process p = shell(d.drive, Selfx + " run X.EXE 'C:\\OUT\\' /R");
    EXPECT_EQ(p.out, head() + progress_line(2, "LINKF.TXT") + CreateFailed);
    EXPECT_EQ(p.status, 1);
    d.expect_outside_untouched();

    // The overwrite question comes between the check and the create: the file, or the
    // folder that holds it, becomes a link while the stub waits for the answer.
    struct Swap {
        // `swap` runs while the stub waits at its question. The first puts a link to TARGET.TXT in
        // place of the file; the second moves the real DEEP up to the drive's root and puts a link
        // to the outside DEEP where it was.
        const char* what;
        const char* tail;
        std::function<void(const LinkedDrive&)> swap;
    } swaps[] = {
        {"the file", "C:\\OUT\\", [](const LinkedDrive& l) {
             fs::remove(l.drive.path() / "OUT" / "A.TXT");
             fs::create_symlink(l.outside.path() / "TARGET.TXT", l.drive.path() / "OUT" / "A.TXT");
         }},
        {"its folder", "C:\\OUT\\DEEP\\", [](const LinkedDrive& l) {
             fs::rename(l.drive.path() / "OUT" / "DEEP", l.drive.path() / "DEEP");
             fs::create_symlink(l.outside.path() / "DEEP", l.drive.path() / "OUT" / "DEEP");
         }},
    };
    for (const Swap& s : swaps) {
        SCOPED_TRACE(s.what);
        LinkedDrive l;
        l.drive.write("X.EXE", self_extracting(archive_of({stored("A.TXT", "evil")})));
        // Both places get an A.TXT, so that the question comes up in either case; without an
        // existing file the stub would have nothing to ask and there would be no moment to swap.
        fs::create_directories(l.drive.path() / "OUT" / "DEEP");
        l.drive.write("OUT/A.TXT", "old");
        l.drive.write("OUT/DEEP/A.TXT", "old");

        // Plain pipes instead of shell(), because the test has to act between the question and the
        // answer.
        int to[2], from[2];
        ASSERT_EQ(::pipe(to), 0);
        ASSERT_EQ(::pipe(from), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(to[0], 0);
            ::dup2(from[1], 1);
            ::dup2(from[1], 2);
            // The originals go once they are duplicated. A write end of `to` left open in the
            // child would keep its own input from ever ending.
            for (int fd : {to[0], to[1], from[0], from[1]})
                ::close(fd);
            if (::chdir(l.drive.path().c_str()) == 0)
                ::execl(Selfx.c_str(), Selfx.c_str(), "run", "X.EXE", s.tail, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(to[0]);
        ::close(from[1]);
        std::string out;
        bool answered = false;
        char buffer[4096];
        // One read may bring just a part of the question, so the search runs over the whole text
        // so far. Reading goes on after the answer until the child closes its output.
        for (ssize_t n; (n = ::read(from[0], buffer, sizeof buffer)) > 0;) {
            out.append(buffer, static_cast<size_t>(n));
            if (!answered && out.find("Overwrite it? (y/N) ") != std::string::npos) {
                // The swap comes before the answer is written: the child is still waiting for
                // input, so its next create is sure to meet the link.
                s.swap(l);
                answered = ::write(to[1], "y\n", 2) == 2;
            }
        }
        ::close(to[1]);
        ::close(from[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(answered) << out;
        // The question shows that the check saw the real file, and the failure after "y" that the
        // create met the link.
        EXPECT_EQ(out, head() + progress_line(2, "A.TXT") + "\r\n - file already exists. Overwrite it? (y/N) y\r\r\n" +
                           CreateFailed);
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1);
        // For the folder swap this is the telling check: a file made through the link would appear
        // as DEEP/A.TXT.
        l.expect_outside_untouched();
    }
}
