// `selfx make` and `selfx list` as a user runs them, and what the stub then makes of
// the files they write.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <array>
#include <cstdio>
#include <ctime>

#include "platform/memory_plan.h"
#include "run/image_info.h"
#include "stub_runner.h"
#include "writer/text_width.h"
#include "writer/archive_reader.h"
#include "writer/stub_image.h"
#include "writer/dos_names.h"

using namespace testing_support;

namespace {

const std::string Selfx = SELFX_BINARY;

Bytes random_bytes(size_t n)
{
    Bytes b(n);
    uint32_t x = 12345;
    for (uint8_t& v : b)
        v = static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 16);
    return b;
}

std::string text(size_t lines)
{
    std::string t;
    for (size_t i = 0; i < lines; ++i)
        t += "line " + std::to_string(i) + " of the readme, with some words repeated\r\n";
    return t;
}

// 2024-03-05 10:20:31 local time: the DOS time keeps 10:20:30.
constexpr std::tm SourceTime = {31, 20, 10, 5, 2, 124, 0, 0, -1, 0, nullptr};

void set_mtime(const ScratchFolder& folder, const std::string& name)
{
    std::tm t = SourceTime;
    const std::time_t when = std::mktime(&t);
    const struct utimbuf times = {when, when};
    ::utime((folder.path() / name).c_str(), &times);
}

std::time_t mtime_of(const std::filesystem::path& p)
{
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 ? st.st_mtime : 0;
}

// A folder holding a text file, a binary file and one subdirectory with two files.
struct Sources {
    ScratchFolder folder;
    std::string readme = text(400);
    Bytes tool = random_bytes(30000);
    std::string notes = "notes\r\n";
    Bytes table = Bytes(5000, 0x90);

    Sources()
    {
        std::filesystem::create_directories(folder.path() / "in" / "docs");
        folder.write("in/readme.txt", readme);
        folder.write("in/tool.bin", tool);
        folder.write("in/docs/notes.txt", notes);
        folder.write("in/docs/table.dat", table);
        for (const char* n : {"in/readme.txt", "in/tool.bin", "in/docs/notes.txt", "in/docs/table.dat", "in/docs"})
            set_mtime(folder, n);
    }
    Process make(const std::string& options, const std::string& out = "OUT.EXE") const
    {
        return shell(folder, Selfx + " make " + options + " " + out + " in/readme.txt in/tool.bin in/docs");
    }
};

TEST(MakeCommand, StubExtractsAFolderByteForByte)
{
    Sources s;
    Process made = s.make("");
    ASSERT_EQ(made.status, 0) << made.out;
    // A progress line per file and a summary.
    for (const char* shown : {"README.TXT", "TOOL.BIN", "DOCS\\", "NOTES.TXT", "TABLE.DAT", "4 files"})
        EXPECT_NE(made.out.find(shown), std::string::npos) << shown << " in\n" << made.out;

    ScratchFolder run;
    run.write("OUT.EXE", s.folder.read("OUT.EXE"));
    StubRun r = run_in(run, "OUT.EXE", "");
    EXPECT_EQ(r.status, 0) << r.console;
    EXPECT_EQ(run.read("README.TXT"), bytes_of(s.readme));
    EXPECT_EQ(run.read("TOOL.BIN"), s.tool);
    EXPECT_EQ(run.read("DOCS/NOTES.TXT"), bytes_of(s.notes));
    EXPECT_EQ(run.read("DOCS/TABLE.DAT"), s.table);
    std::tm t = SourceTime;
    const std::time_t stamped = std::mktime(&t) - 1;
    EXPECT_EQ(mtime_of(run.path() / "README.TXT"), stamped);
    EXPECT_EQ(mtime_of(run.path() / "DOCS" / "TABLE.DAT"), stamped);

    // The stub knows itself by the output's name.
    const Bytes exe = s.folder.read("OUT.EXE");
    const size_t name = writer::image_offset(exe) + image::ProgramNameOffset;
    EXPECT_EQ(std::string(exe.begin() + name, exe.begin() + name + 8), std::string("OUT.EXE\0", 8));
}

TEST(MakeCommand, SameInputsGiveTheSameBytes)
{
    Sources s;
    ASSERT_EQ(s.make("--quiet").status, 0);
    const Bytes first = s.folder.read("OUT.EXE");
    ASSERT_EQ(s.make("--quiet").status, 0);
    EXPECT_EQ(s.folder.read("OUT.EXE"), first);
}

TEST(MakeCommand, QuietSaysNothing)
{
    Sources s;
    Process made = s.make("--quiet");
    EXPECT_EQ(made.status, 0);
    EXPECT_EQ(made.out, "");
}

TEST(MakeCommand, ArchiveOnlyIsTheArchiveTheStubCarries)
{
    Sources s;
    ASSERT_EQ(s.make("--quiet", "full.exe").status, 0);
    ASSERT_EQ(s.make("--quiet --archive-only", "bare.arc").status, 0);
    const Bytes full = s.folder.read("full.exe");
    const Bytes bare = s.folder.read("bare.arc");
    ASSERT_FALSE(bare.empty());
    EXPECT_EQ(bare[0], 0x1A);
    EXPECT_EQ(Bytes(full.begin() + static_cast<std::ptrdiff_t>(writer::archive_start_of(full)), full.end()), bare);

    // cat SELFX.EXE bare.arc > X.EXE
    ScratchFolder run;
    run.write("X.EXE", self_extracting(bare));
    StubRun r = run_in(run, "X.EXE", " /T");
    EXPECT_EQ(r.status, 0) << r.console;
}

TEST(MakeCommand, PasswordIsNeededToExtract)
{
    Sources s;
    ASSERT_EQ(s.make("--quiet --password Sesame").status, 0);
    ScratchFolder run;
    run.write("OUT.EXE", s.folder.read("OUT.EXE"));
    StubRun right = run_in(run, "OUT.EXE", " /GSESAME");
    EXPECT_EQ(right.status, 0) << right.console;
    EXPECT_EQ(run.read("TOOL.BIN"), s.tool);
    StubRun none = run_in(run, "OUT.EXE", " /T");
    // Without it the data is noise: a CRC error, or codes the decoder refuses.
    EXPECT_NE(none.status, 0) << none.console;
}

TEST(MakeCommand, ForcedMethodIsUsedForEveryFile)
{
    const std::pair<const char*, int> forced[] = {{"1", 1}, {"5", 5}, {"6", 6}, {"squash", 9}, {"pack", 3}};
    for (const auto& [m, method] : forced) {
        SCOPED_TRACE(m);
        Sources s;
        ASSERT_EQ(s.make(std::string("--quiet --method ") + m).status, 0);
        const writer::Listing l = writer::read_listing(s.folder.read("OUT.EXE"));
        ASSERT_EQ(l.error, "");
        for (const writer::ListedEntry& e : l.entries)
            if (e.header.Method < 30)
                EXPECT_EQ(e.header.Method, method) << writer::name_of(e.header);
        ScratchFolder run;
        run.write("OUT.EXE", s.folder.read("OUT.EXE"));
        EXPECT_EQ(run_in(run, "OUT.EXE", " /T").status, 0) << "method " << m;
    }
}

struct BadMake {
    const char* what;
    const char* setup;  // shell commands run in the folder first
    const char* args;   // after "selfx make"
    int status;
    const char* says;
};

TEST(MakeCommand, RefusesWithAClearErrorAndWritesNothing)
{
    const BadMake cases[] = {
        {"long name", "echo x > verylongname.txt", "OUT.EXE verylongname.txt", 1, "8 characters"},
        {"blank in name", "echo x > 'a b.txt'", "OUT.EXE 'a b.txt'", 1, "DOS names cannot hold"},
        {"long extension", "echo x > a.text", "OUT.EXE a.text", 1, "extension"},
        {"device name", "echo x > aux.txt", "OUT.EXE aux.txt", 1, "device"},
        {"two files, one name", "mkdir d1 d2 && echo x > d1/readme.txt && echo y > d2/README.TXT",
         "OUT.EXE d1/readme.txt d2/README.TXT", 1, "two entries would be named README.TXT"},
        {"two in a folder, one name", "mkdir d && echo x > d/a.txt && echo y > d/A.TXT", "OUT.EXE d", 1,
         "two entries would be named A.TXT"},
        {"folder in a folder", "mkdir -p top/sub && echo x > top/sub/x.txt", "OUT.EXE top", 1, "one level"},
        {"missing input", "", "OUT.EXE nothere.txt", 1, "no such file"},
        {"not a regular file", "mkfifo pipe", "OUT.EXE pipe", 1, "not a regular file"},
        // Said before anything is coded: no line for a.txt comes first.
        {"output in a missing folder", "echo x > a.txt", "nofolder/OUT.EXE a.txt", 1,
         "selfx make: nofolder/OUT.EXE: cannot write in nofolder: No such file or directory\n"},
        {"method 7", "echo x > a.txt", "--method 7 OUT.EXE a.txt", 2, "--method takes"},
        {"long password", "echo x > a.txt", "--password 123456789012345678901234567890123 OUT.EXE a.txt", 2,
         "longer than 32"},
        {"password with a blank", "echo x > a.txt", "--password 'a b' OUT.EXE a.txt", 2, "blank"},
        {"unknown option", "echo x > a.txt", "--fast OUT.EXE a.txt", 2, "unknown option"},
        {"no input", "", "OUT.EXE", 2, "usage"},
        {"output is a folder", "echo x > a.txt && mkdir d", "d a.txt", 1, "selfx make: d: is a folder; name the file to write\n"},
        {"output is this folder", "echo x > a.txt", ". a.txt", 1, "selfx make: .: is a folder"},
        {"empty output name", "echo x > a.txt", "'' a.txt", 2, "selfx make: the output name is empty\n"},
        {"not a DOS name, with the ways out", "mkdir d && echo x > d/.gitkeep", "OUT.EXE d", 1,
         "d/.gitkeep: the name '.gitkeep' has no name before the extension; rename it, store it under a DOS name "
         "with NAME=d/.gitkeep, or leave it out with --exclude"},
        {"NAME=PATH with no DOS name", "echo x > a.txt", "OUT.EXE toolongname.txt=a.txt", 1,
         "toolongname.txt=a.txt: the name 'toolongname.txt'"},
        {"-C on a file", "echo x > a.txt", "OUT.EXE -C a.txt", 1, "a.txt: not a folder"},
        {"bad --date", "echo x > a.txt", "--date yesterday OUT.EXE a.txt", 2, "--date takes"},
        {"unknown short option", "echo x > a.txt", "-k OUT.EXE a.txt", 2, "selfx make: unknown option '-k' (see"},
    };
    for (const BadMake& c : cases) {
        ScratchFolder folder;
        if (*c.setup)
            ASSERT_EQ(shell(folder, c.setup).status, 0) << c.what;
        folder.write("KEEP.EXE", bytes_of("an older output"));
        const Process p = shell(folder, Selfx + " make " + c.args);
        EXPECT_EQ(p.status, c.status) << c.what << "\n" << p.out;
        EXPECT_NE(p.out.find(c.says), std::string::npos) << c.what << ": " << p.out;
        EXPECT_FALSE(folder.exists("OUT.EXE")) << c.what;
        // Nothing half-written is left behind.
        for (const auto& f : std::filesystem::directory_iterator(folder.path()))
            EXPECT_NE(f.path().filename().string().rfind(".OUT.EXE", 0), 0u) << c.what;
    }
}

TEST(MakeCommand, FailedMakeLeavesAnEarlierOutputAlone)
{
    ScratchFolder folder;
    folder.write("OUT.EXE", bytes_of("an older output"));
    folder.write("a.txt", "fine");
    folder.write("verylongname.txt", "not a DOS name");
    EXPECT_EQ(shell(folder, Selfx + " make OUT.EXE a.txt verylongname.txt").status, 1);
    EXPECT_EQ(folder.read("OUT.EXE"), bytes_of("an older output"));
}

TEST(MakeCommand, UnreadableFileIsRefused)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    ScratchFolder folder;
    folder.write("secret.txt", "x");
    ::chmod((folder.path() / "secret.txt").c_str(), 0);
    const Process p = shell(folder, Selfx + " make OUT.EXE secret.txt");
    EXPECT_EQ(p.status, 1);
    EXPECT_NE(p.out.find("cannot be read"), std::string::npos) << p.out;
    EXPECT_FALSE(folder.exists("OUT.EXE"));
}

TEST(MakeCommand, HelpDocumentsEveryOption)
{
    ScratchFolder folder;
    const Process p = shell(folder, Selfx + " make --help");
    EXPECT_EQ(p.status, 0);
    for (const char* option : {"--method", "--password", "--archive-only", "--quiet", "--help", "OUT.EXE INPUT"})
        EXPECT_NE(p.out.find(option), std::string::npos) << option;
}

TEST(ListCommand, ShowsEntriesAndSubdirectories)
{
    Sources s;
    ASSERT_EQ(s.make("--quiet --method 2").status, 0);
    ASSERT_EQ(s.make("--quiet --method 2 --archive-only", "OUT.ARC").status, 0);
    for (const char* file : {"OUT.EXE", "OUT.ARC"}) {
        const Process p = shell(s.folder, Selfx + " list " + file);
        EXPECT_EQ(p.status, 0) << p.out;
        EXPECT_NE(p.out.find(std::string(file) == "OUT.EXE"
                                    ? "archive at offset " + std::to_string(32 + plan::StubImageLength) + ", behind a selfx stub"
                                    : std::string("archive at offset 0, a bare archive")),
                  std::string::npos) << p.out;
        char row[160];
        std::snprintf(row, sizeof row, "%-14s  %-13s  %10u  %10u  %5s  %s  %s  %04X\n", "TOOL.BIN", "2 stored", 30000u,
                      30000u, "0%", "2024-03-05", "10:20:30", crc_of(s.tool));
        EXPECT_NE(p.out.find(row), std::string::npos) << row << "in\n" << p.out;
        // The subdirectory's files are indented under its name.
        const size_t docs = p.out.find("\nDOCS/ ");
        const size_t notes = p.out.find("\n  NOTES.TXT ");
        EXPECT_NE(docs, std::string::npos) << p.out;
        EXPECT_GT(notes, docs) << p.out;
        EXPECT_NE(p.out.find("4 files"), std::string::npos) << p.out;
    }
}

// Columns line up by what the terminal shows: an accented name is as wide as a plain one.
TEST(ListCommand, ColumnsAlignByDisplayWidth)
{
    ScratchFolder folder;
    folder.write("CAFÉ.TXT", "accent");
    folder.write("CAFE.TXT", "plain!");
    std::filesystem::create_directories(folder.path() / "ÉTÉ");
    folder.write("ÉTÉ/NAÄVE.TXT", "inside");
    ASSERT_EQ(shell(folder, Selfx + " make -q -m 2 OUT.EXE CAFÉ.TXT CAFE.TXT ÉTÉ").status, 0);
    const Process p = shell(folder, Selfx + " list OUT.EXE");
    ASSERT_EQ(p.status, 0) << p.out;
    auto column_of_method = [&](const std::string& name) -> long {
        const size_t line = p.out.find("\n" + name);
        if (line == std::string::npos)
            return -1;
        const std::string row = p.out.substr(line + 1, p.out.find('\n', line + 1) - line - 1);
        const size_t method = row.find("2 stored");
        return method == std::string::npos ? -1 : static_cast<long>(writer::text::display_width(row.substr(0, method)));
    };
    EXPECT_EQ(column_of_method("CAFE.TXT"), 16) << p.out;
    EXPECT_EQ(column_of_method("CAFÉ.TXT"), 16) << p.out;
    EXPECT_EQ(column_of_method("  NAÄVE.TXT"), 16) << p.out;
    const size_t folder_row = p.out.find("\nÉTÉ/");
    ASSERT_NE(folder_row, std::string::npos) << p.out;
    EXPECT_EQ(p.out.substr(folder_row + 1 + std::string("ÉTÉ/").size(), 12), std::string(12, ' ') + "") << p.out;
}

TEST(ListCommand, RefusesWhatIsNoArchive)
{
    ScratchFolder folder;
    folder.write("plain.txt", "just text");
    const Process p = shell(folder, Selfx + " list plain.txt");
    EXPECT_EQ(p.status, 9);
    EXPECT_EQ(p.out, "selfx list: plain.txt: holds no archive\n");
    const Process missing = shell(folder, Selfx + " list none.exe");
    EXPECT_EQ(missing.status, 9);
    EXPECT_EQ(missing.out, "selfx list: none.exe: cannot be opened: No such file or directory\n");
    const Process help = shell(folder, Selfx + " list --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: selfx list [options] FILE..."), std::string::npos);
    EXPECT_EQ(shell(folder, Selfx + " list").status, 10);
}

TEST(ListCommand, HostileFilesAreNamedNotObeyed)
{
    ScratchFolder folder;
    std::filesystem::create_directories(folder.path() / "folder");
    const Process dir = shell(folder, Selfx + " list folder");
    EXPECT_EQ(dir.out, "selfx list: folder: is a folder, not an archive\n");
    EXPECT_EQ(dir.status, 9);

    // Control bytes in a name would steer the terminal: they are shown as codes.
    Bytes past = archive_of({stored("\x1b[2J.TXT", "alpha")});
    past[15] = 100; // of its 5 bytes of data
    folder.write("X.EXE", self_extracting(archive_of({stored("\x1b]0;X\x07", "x"), stored("CAF\x90.TXT", "y")})));
    folder.write("PAST.EXE", self_extracting(past));
    const Process names = shell(folder, Selfx + " list X.EXE");
    EXPECT_EQ(names.status, 0);
    EXPECT_NE(names.out.find("\n\\x1B]0;X\\x07    2 stored  "), std::string::npos) << names.out;
    const Process cut = shell(folder, Selfx + " list PAST.EXE");
    EXPECT_NE(cut.out.find("\n\\x1B[2J.TXT  "), std::string::npos) << cut.out;
    // The data begins 29 bytes into the archive, behind its header.
    EXPECT_NE(cut.out.find("selfx list: PAST.EXE: \\x1B[2J.TXT: the file ends inside its data (100 bytes from "
                           "offset " + std::to_string(32 + plan::StubImageLength + 29) + "): the archive is truncated\n"),
              std::string::npos)
        << cut.out;
    EXPECT_EQ(cut.status, 2);
}

} // namespace
