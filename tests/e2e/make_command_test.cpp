// `selfx make` and `selfx list` as a user runs them, and what the stub then makes of
// the files they write.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <array>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/memory_plan.h"
#include "format/stub_image.h"
#include "stub_runner.h"
#include "codepage/text_width.h"
#include "support/archive_entries.h"
#include "writer/stub_image.h"
#include "writer/dos_names.h"

using namespace testing_support;

namespace {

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
    const size_t name = writer::image_offset(exe) + format::image::ProgramNameOffset;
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
    EXPECT_EQ(behind_our_stub(full), bare);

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
        const ReadArchive l = read_archive(s.folder.read("OUT.EXE"));
        ASSERT_TRUE(l.whole());
        for (const ReadEntry& e : l.entries)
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
         "d/.gitkeep: the name '.gitkeep' has no name before the extension; rename it, or leave it out with "
         "-x .gitkeep\n"},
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

// Every name that is no DOS name is told in one run, each with the way out that fits
// where it was found, quoted as a shell needs; nothing is written.
TEST(MakeCommand, TellsEveryBadNameAtOnce)
{
    ScratchFolder folder;
    ASSERT_EQ(shell(folder, "mkdir -p dist/.git dist/DATA && touch dist/DATA/.gitkeep dist/A.TXT 'my file.txt' "
                            "LONGFILENAME.TXT")
                  .status,
              0);
    const Process p = shell(folder, Selfx + " make OUT.EXE -C dist LONGFILENAME.TXT 'my file.txt' "
                                            "'BAD..X=dist/A.TXT'");
    EXPECT_EQ(p.status, 1);
    EXPECT_EQ(p.out,
              "selfx make: dist/.git: the name '.git' has no name before the extension; rename it, or leave it out "
              "with -x .git\n"
              "selfx make: dist/DATA/.gitkeep: the name '.gitkeep' has no name before the extension; rename it, or "
              "leave it out with -x .gitkeep\n"
              "selfx make: LONGFILENAME.TXT: the name 'LONGFILENAME.TXT' is longer than the 8 characters a DOS name "
              "has; rename it, or store it under a DOS name with LONGFILE.TXT=LONGFILENAME.TXT\n"
              "selfx make: my file.txt: the name 'my file.txt' has a character DOS names cannot hold; rename it, or "
              "store it under a DOS name with 'MYFILE.TXT=my file.txt'\n"
              "selfx make: BAD..X=dist/A.TXT: the name 'BAD..X' has more than one dot; give a DOS 8.3 name, such as "
              "BAD.X=dist/A.TXT\n");
    EXPECT_FALSE(folder.exists("OUT.EXE"));
    // A mistake that stops the walk is told after the names found before it.
    ASSERT_EQ(shell(folder, "mkdir dist/DATA/SUB").status, 0);
    const Process stopped = shell(folder, Selfx + " make OUT.EXE -C dist");
    EXPECT_EQ(stopped.status, 1);
    EXPECT_EQ(stopped.out.find("selfx make: dist/.git: "), 0u) << stopped.out;
    EXPECT_NE(stopped.out.find("\nselfx make: dist/DATA/SUB: a folder inside a folder"), std::string::npos)
        << stopped.out;
    EXPECT_FALSE(folder.exists("OUT.EXE"));
}

// --name sets the name the program opens itself by, for standard output too; it must
// be a DOS name, and a bare archive has no program to name.
TEST(MakeCommand, NameSetsTheBuiltInProgramName)
{
    ScratchFolder folder;
    folder.write("a.txt", "x");
    const auto built_in = [&](const std::string& file) {
        const Bytes exe = folder.read(file);
        const std::string text(exe.begin(), exe.end());
        return text.find("GAME.EXE") != std::string::npos;
    };
    const Process streamed = shell(folder, Selfx + " make -q --name game.exe - a.txt > S.EXE");
    EXPECT_EQ(streamed.status, 0) << streamed.out;
    EXPECT_EQ(streamed.out, "");
    EXPECT_TRUE(built_in("S.EXE"));
    ASSERT_EQ(shell(folder, Selfx + " make -q OTHER.EXE a.txt").status, 0);
    EXPECT_FALSE(built_in("OTHER.EXE"));
    ASSERT_EQ(shell(folder, Selfx + " make -q --name=GAME.EXE OTHER.EXE a.txt").status, 0);
    EXPECT_TRUE(built_in("OTHER.EXE"));
    ASSERT_EQ(shell(folder, Selfx + " make -q --name GAME.EXE FROM.EXE --from OTHER.EXE").status, 0);
    EXPECT_TRUE(built_in("FROM.EXE"));
    for (const char* wrong : {"LONGNAME1.EXE", "A.B.EXE", "NUL.EXE", "'A B.EXE'"}) {
        SCOPED_TRACE(wrong);
        const Process p = shell(folder, Selfx + " make --name " + wrong + " N.EXE a.txt");
        EXPECT_EQ(p.status, 2);
        EXPECT_NE(p.out.find("selfx make: --name takes the DOS 8.3 name"), std::string::npos) << p.out;
        EXPECT_FALSE(folder.exists("N.EXE"));
    }
    const Process bare = shell(folder, Selfx + " make -a --name GAME.EXE N.ARC a.txt");
    EXPECT_EQ(bare.status, 2);
    EXPECT_NE(bare.out.find("--archive-only writes none"), std::string::npos) << bare.out;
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

// Neither the output nor its temporary file is left in the folder.
bool nothing_written(const ScratchFolder& folder, const std::string& out = "OUT.EXE")
{
    for (const auto& f : std::filesystem::directory_iterator(folder.path())) {
        const std::string name = f.path().filename().string();
        if (name == out || name.rfind("." + out + ".", 0) == 0)
            return false;
    }
    return true;
}

// Sparse files: their sizes cost no disk and, refused by size alone, no memory.
TEST(MakeCommand, ASizeThatCannotBeStoredIsRefusedBeforeAnyFileIsRead)
{
    const struct {
        uintmax_t size;
        const char* options;
        const char* says;
    } cases[] = {
        {uintmax_t{1} << 32, "", "selfx make: big.bin: larger than the 4 GiB an entry can hold\n"},
        {uintmax_t{1} << 31, "-m 2 ",
         "selfx make: big.bin: larger than the 2 GiB the stub can read, which a stored entry cannot be\n"},
        {uintmax_t{1} << 31, "-m 1 ",
         "selfx make: big.bin: larger than the 2 GiB the stub can read, which a stored entry cannot be\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.options) + std::to_string(c.size));
        ScratchFolder folder;
        folder.write("a.txt", "alpha");
        folder.write("big.bin", "");
        std::filesystem::resize_file(folder.path() / "big.bin", c.size);
        const Process p = shell(folder, Selfx + " make " + c.options + "OUT.EXE a.txt big.bin");
        EXPECT_EQ(p.out, c.says); // and no line for a.txt before it
        EXPECT_EQ(p.status, 1);
        EXPECT_TRUE(nothing_written(folder));
    }
}

// Files of the kernel's own: their size says one thing and reading them gives another,
// as a file does that is appended to or cut while it is read, but every time.
TEST(MakeCommand, AFileThatChangesWhileItIsReadIsRefused)
{
    const struct {
        const char* path;
        bool grows; // more bytes come than the size says
        const char* says;
    } cases[] = {
        {"/proc/version", true, "selfx make: /proc/version: grew while it was read: it holds more than its 0 bytes\n"},
        {"/sys/devices/system/cpu/online", false,
         "selfx make: /sys/devices/system/cpu/online: shrank while it was read: it ended after "},
    };
    size_t tried = 0;
    // Read whole, or in pieces as a method by request is.
    for (const char* options : {"", "-m 8 "}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(options) + c.path);
            std::error_code ec;
            const uintmax_t size = std::filesystem::file_size(c.path, ec);
            std::ifstream in(c.path, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (ec || !in || (c.grows ? bytes.size() <= size : bytes.size() >= size))
                continue; // not such a file on this machine
            ++tried;
            ScratchFolder folder;
            folder.write("a.txt", "alpha");
            const Process p = shell(folder, Selfx + " make -q " + options + "OUT.EXE a.txt F.TXT=" + c.path);
            EXPECT_EQ(p.status, 1) << p.out;
            EXPECT_EQ(p.out.rfind(c.says, 0), 0u) << p.out;
            EXPECT_TRUE(nothing_written(folder));
        }
    }
    if (tried == 0)
        GTEST_SKIP() << "no file whose size differs from what it reads";
}

// Memory held short by ulimit -v: a message and status 1, as for any input that fails,
// whether it ran out in the read or on a coding thread, and no temporary file left.
TEST(MakeCommand, MemoryThatRunsOutIsToldAndLeavesNothing)
{
    if (UnderAddressSanitizer)
        GTEST_SKIP() << "AddressSanitizer maps more address space than ulimit -v leaves it";
    const struct {
        uintmax_t size;
        int limit_kb;
        const char* says;
    } cases[] = {
        // A file read whole does not fit: the read fails.
        {16 << 20, 30000, "selfx make: big.bin: not enough memory to read and code its 16777216 bytes\n"},
        // A file read in pieces fits, but the threads that code it do not.
        {64 << 20, 40000, "selfx make: big.bin: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit_kb);
        ScratchFolder folder;
        folder.write("a.txt", "alpha");
        folder.write("big.bin", "");
        std::filesystem::resize_file(folder.path() / "big.bin", c.size);
        const Process p =
            shell(folder, "ulimit -v " + std::to_string(c.limit_kb) + " && " + Selfx + " make -q OUT.EXE a.txt big.bin");
        EXPECT_EQ(p.status, 1) << p.out;
        EXPECT_EQ(p.out.rfind(c.says, 0), 0u) << p.out;
        EXPECT_TRUE(has(p.out, "not enough memory") || has(p.out, "cannot be coded")) << p.out;
        EXPECT_TRUE(nothing_written(folder));
    }
}

// A file larger than the memory it is coded in: read in pieces, counted by each method,
// and read again to code the one chosen; a method by request is coded once. Each way
// the archive tests whole, written to a file or to standard output.
TEST(MakeCommand, LargeFileIsCodedInBoundedMemory)
{
    ScratchFolder folder;
    // Made by the shell: a child's peak starts from this process's size when it is forked.
    ASSERT_EQ(shell(folder, "awk 'BEGIN { for (i = 0; i < 3300000; i++) printf \"line %d of the text\\r\\n\", "
                            "i * 7919 % 100003 }' > big.txt").status, 0);
    const long size = static_cast<long>(std::filesystem::file_size(folder.path() / "big.txt"));
    ASSERT_GT(size, 64 << 20);
    for (const char* method : {"", " -m 2", " -m 4", " -m 8"}) {
        SCOPED_TRACE(method);
        const Process p = shell(folder, Selfx + " make -q" + method + " OUT.EXE big.txt");
        ASSERT_EQ(p.status, 0) << p.out;
        struct rusage used;
        ::getrusage(RUSAGE_CHILDREN, &used);
        // AddressSanitizer's shadow and quarantine are counted in the peak, not selfx's own.
        if (!UnderAddressSanitizer)
            EXPECT_LT(used.ru_maxrss * 1024, size) << "peak KB " << used.ru_maxrss;
        EXPECT_EQ(shell(folder, Selfx + " test OUT.EXE").status, 0);
    }
    for (const char* method : {"", " -m 8"})
        EXPECT_EQ(shell(folder, Selfx + " make -q" + method + " - big.txt > PIPED.EXE && " + Selfx + " test PIPED.EXE").status, 0)
            << method;
}

// A stream's bytes are held until the end, past 32 MB in a temporary file; a large entry
// coded once has its header written again there, as in a file, and is not held aside
// first as well: the temporary file is written once (the blocks the children dirtied).
TEST(MakeCommand, AStreamHoldsALargeEntryOnce)
{
    ScratchFolder folder;
    folder.write("random.bin", random_bytes(24 << 20)); // codes to more than 32 MB
    const auto blocks_of = [&](const std::string& command) {
        struct rusage before, after;
        ::getrusage(RUSAGE_CHILDREN, &before);
        EXPECT_EQ(shell(folder, "TMPDIR=. " + Selfx + " make -q -m 8 " + command).status, 0) << command;
        ::getrusage(RUSAGE_CHILDREN, &after);
        return after.ru_oublock - before.ru_oublock;
    };
    const long file = blocks_of("OUT.EXE random.bin");
    if (file == 0)
        GTEST_SKIP() << "this file system does not count the blocks written";
    ASSERT_GT(std::filesystem::file_size(folder.path() / "OUT.EXE"), uintmax_t{32} << 20);
    const long stream = blocks_of("- random.bin > /dev/null");
    EXPECT_LT(stream, file * 5 / 4) << "the file's " << file << " blocks, the stream's " << stream;
}

// A method by request codes a file once, and one past a megabyte goes into a file behind
// a header written again at its end: the same bytes as a stream gets, which holds the
// data aside, with files before and after it and in a folder, enciphered or not.
TEST(MakeCommand, AFileCodedOnceIsTheSameInAFileAsInAStream)
{
    ScratchFolder folder;
    std::string large;
    for (int i = 0; large.size() < (3 << 19); ++i)
        large += "line " + std::to_string(i * 7919 % 100003) + " of the text\r\n";
    folder.write("a.txt", "alpha");
    folder.write("big.txt", large);
    std::filesystem::create_directory(folder.path() / "sub");
    folder.write("sub/big.txt", large.substr(1000));
    folder.write("sub/b.txt", "beta");
    for (const char* options : {"-m 8", "-m 9", "-m 3", "-m 8 --password Sesame"}) {
        SCOPED_TRACE(options);
        const std::string make = Selfx + " make -q --archive-only " + options;
        ASSERT_EQ(shell(folder, make + " FILE.ARC a.txt big.txt sub").status, 0);
        ASSERT_EQ(shell(folder, make + " - a.txt big.txt sub > PIPED.ARC").status, 0);
        EXPECT_EQ(folder.read("FILE.ARC"), folder.read("PIPED.ARC"));
        const std::string key = std::string(options).find("password") != std::string::npos ? " --password Sesame" : "";
        EXPECT_EQ(shell(folder, Selfx + " test" + key + " FILE.ARC").status, 0);
    }
}

// A name holding terminal codes is shown as codes, whatever the message.
TEST(MakeCommand, HostNamesAreShownAsCodes)
{
    ScratchFolder folder;
    folder.write("a\x1b[31mb.txt", "alpha");
    const Process made = shell(folder, Selfx + " make 'O\x1b]0;T\x07.EXE' 'A.TXT=a\x1b[31mb.txt'");
    EXPECT_EQ(made.status, 0) << made.out;
    EXPECT_TRUE(has(made.out, "selfx make: O\\x1B]0;T\\x07.EXE: 'O\\x1B]0;T\\x07.EXE' is not a DOS name;")) << made.out;
    EXPECT_TRUE(has(made.out, "\nO\\x1B]0;T\\x07.EXE: 1 file, ")) << made.out;
    const Process refused = shell(folder, Selfx + " make OUT.EXE 'a\x1b[31mb.txt'");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out.rfind("selfx make: a\\x1B[31mb.txt: the name 'a\\x1B[31mb.txt' has a character", 0), 0u)
        << refused.out;
    Bytes damaged = archive_of({stored("\x1b[2J.TXT", "alpha")});
    damaged[23] ^= 1; // its CRC
    folder.write("d\x1b[2J.arc", damaged);
    const Process from = shell(folder, Selfx + " make OUT.EXE --from 'd\x1b[2J.arc'");
    EXPECT_EQ(from.out.rfind("selfx make: d\\x1B[2J.arc: \\x1B[2J.TXT: CRC mismatch", 0), 0u) << from.out;
    for (const Process* p : {&made, &refused, &from})
        EXPECT_EQ(p->out.find_first_of("\x1b\x07"), std::string::npos) << p->out;
}

// make --from gives the stub only an archive it can give back whole: every entry is
// decoded and checked first, and --force copies one that fails, byte for byte.
TEST(MakeFrom, AnArchiveWhoseEntriesFailTheirTestIsRefusedUnlessForced)
{
    ScratchFolder folder;
    folder.write("a.txt", text(40));
    ASSERT_EQ(shell(folder, Selfx + " make -q -m 2 -p secret PW.EXE a.txt").status, 0);
    const Bytes enciphered = folder.read("PW.EXE");
    folder.write("PW.ARC", behind_our_stub(enciphered));
    EntrySpec bad_crc = stored("NOTES.TXT", "notes");
    bad_crc.crc ^= 1;
    const struct {
        const char* what;
        Bytes archive;
        const char* options;
        const char* says; // after "selfx make: X.ARC: "
    } cases[] = {
        {"a CRC mismatch", archive_of({stored("A.TXT", "alpha"), bad_crc}), "", "NOTES.TXT: CRC mismatch"},
        {"in a subdirectory", archive_of({{30, "DOCS"}, bad_crc, {31, ""}}), "", "DOCS/NOTES.TXT: CRC mismatch"},
        {"data that does not decode", archive_of({{4, "SQ.TXT", {0x01, 0x02}, 0, 5}}), "",
         "SQ.TXT: invalid decode tree count"},
        {"a method the stub lacks", archive_of({{7, "OLD.TXT", {1, 2, 3}, 0, 3}}), "",
         "OLD.TXT: method 7 (crunched) is not supported"},
        {"no password", folder.read("PW.ARC"), "", "A.TXT: CRC mismatch"},
        {"a wrong password", folder.read("PW.ARC"), "-p wrong ", "A.TXT: CRC mismatch"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        folder.write("X.ARC", c.archive);
        const Process refused = shell(folder, Selfx + " make " + c.options + "OUT.EXE --from X.ARC");
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.out.rfind(std::string("selfx make: X.ARC: ") + c.says, 0), 0u) << refused.out;
        EXPECT_TRUE(has(refused.out, "; the archive is refused (")) << refused.out;
        EXPECT_EQ(has(refused.out, "give it with --password"), *c.options == '\0') << refused.out;
        EXPECT_TRUE(nothing_written(folder));

        const Process forced = shell(folder, Selfx + " make " + c.options + "--force OUT.EXE --from X.ARC");
        EXPECT_EQ(forced.status, 0) << forced.out;
        EXPECT_TRUE(has(forced.out, std::string(c.says))) << forced.out;
        EXPECT_TRUE(has(forced.out, "; copied as it is (--force)\n")) << forced.out;
        const Bytes made = folder.read("OUT.EXE");
        EXPECT_EQ(behind_our_stub(made), c.archive);
        std::filesystem::remove(folder.path() / "OUT.EXE");
    }
    // With its password it is tested and taken as it is, still enciphered.
    const Process right = shell(folder, Selfx + " make -q -p secret OUT.EXE --from PW.EXE");
    EXPECT_EQ(right.status, 0) << right.out;
    const Bytes made = folder.read("OUT.EXE");
    EXPECT_EQ(behind_our_stub(made), folder.read("PW.ARC"));
    // --force takes no broken chain of headers, and goes with --from only.
    Bytes cut = archive_of({stored("A.TXT", "alpha")});
    cut.resize(cut.size() - 3);
    folder.write("CUT.ARC", cut);
    const Process truncated = shell(folder, Selfx + " make --force CUT.EXE --from CUT.ARC");
    EXPECT_EQ(truncated.status, 1);
    EXPECT_TRUE(has(truncated.out, "the archive is truncated")) << truncated.out;
    EXPECT_TRUE(nothing_written(folder, "CUT.EXE"));
    const Process alone = shell(folder, Selfx + " make --force OUT.EXE a.txt");
    EXPECT_EQ(alone.out, "selfx make: --force goes with --from FILE (see selfx make --help)\n");
    EXPECT_EQ(alone.status, 2);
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
        return method == std::string::npos ? -1 : static_cast<long>(codepage::text::display_width(row.substr(0, method)));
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
