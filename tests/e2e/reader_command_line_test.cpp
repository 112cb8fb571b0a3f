// The command lines of list, extract, test and make --from as a user of unzip, tar and
// GNU getopt writes them: every option's short and long form, options anywhere, "--"
// ending them, and each mistake told in one pattern with the status of its command.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "stub_runner.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// T.EXE holds A.TXT and B.TXT; P.EXE holds A.TXT under the password "secret".
void make_samples(const ScratchFolder& f)
{
    f.write("A.TXT", bytes_of("hello\r\n"));
    f.write("B.TXT", bytes_of("b"));
    ASSERT_EQ(shell(f, Selfx + " make -q T.EXE A.TXT B.TXT").status, 0);
    ASSERT_EQ(shell(f, Selfx + " make -q -p secret P.EXE A.TXT").status, 0);
}

struct Outcome {
    std::string out; // standard output alone
    std::string err;
    int status;
};

Outcome run(const ScratchFolder& f, const std::string& args)
{
    const Process p = shell(f, "( " + Selfx + " " + args + " 2> err.txt )");
    const Bytes err = f.read("err.txt");
    return {p.out, std::string(err.begin(), err.end()), p.status};
}

// The place list gives for T.EXE's archive, in decimal ("N") and hex ("X") in `args`.
std::string with_offset(const ScratchFolder& f, std::string args)
{
    const std::string first = shell(f, "( " + Selfx + " list T.EXE | head -1 )").out; // "T.EXE: archive at offset N, ..."
    const unsigned long offset = std::stoul(first.substr(first.find("offset ") + 7));
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%lx", offset);
    for (size_t at; (at = args.find("{N}")) != std::string::npos;)
        args.replace(at, 3, std::to_string(offset));
    for (size_t at; (at = args.find("{X}")) != std::string::npos;)
        args.replace(at, 3, hex);
    return args;
}

TEST(ReaderCommandLine, EveryFormOfAnOptionIsTaken)
{
    ScratchFolder f;
    make_samples(f);
    struct Case {
        const char* args;
        const char* out;
    } cases[] = {
        {"list -1 T.EXE", "A.TXT\nB.TXT\n"},
        {"list T.EXE --names", "A.TXT\nB.TXT\n"},
        {"list --nam T.EXE", "A.TXT\nB.TXT\n"},           // a unique prefix
        {"list -1O {N} T.EXE", "A.TXT\nB.TXT\n"},      // grouped, the last with its value
        {"list -1 --offset={X} T.EXE", "A.TXT\nB.TXT\n"},
        {"list -1 -P secret -- P.EXE", "A.TXT\n"},
        {"extract -p T.EXE", "hello\r\nb"},
        {"extract T.EXE -p -x B.TXT", "hello\r\n"},     // -x takes the names after it
        {"extract T.EXE -p -xB.TXT", "hello\r\n"},
        {"extract --exclude=B.TXT T.EXE -p", "hello\r\n"}, // a joined value is that one name
        {"extract -xB.TXT -p T.EXE A.TXT", "hello\r\n"},
        {"extract -p T.EXE -x A.TXT -q B.TXT", ""},     // options among the -x names
        {"extract T.EXE --stdout -- B.TXT", "b"},
        {"extract -pP secret P.EXE", "hello\r\n"},
        {"extract --password=secret --std P.EXE", "hello\r\n"},
        {"extract -p -O {N} T.EXE B.TXT", "b"},
        {"test -qP secret P.EXE", "No errors in P.EXE: 1 file tested.\n"},
        {"test P.EXE --quiet --password secret", "No errors in P.EXE: 1 file tested.\n"},
        {"test -q -O {X} -- T.EXE", "No errors in T.EXE: 2 files tested.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const Outcome r = run(f, with_offset(f, c.args));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
    }
}

TEST(ReaderCommandLine, ExtractsLongFormsDoWhatTheLettersDo)
{
    ScratchFolder f;
    make_samples(f);
    ASSERT_EQ(run(f, "extract --quiet --directory=out --junk-paths --lowercase T.EXE").status, 0);
    EXPECT_EQ(f.read("out/a.txt"), bytes_of("hello\r\n"));
    EXPECT_EQ(f.read("out/b.txt"), bytes_of("b"));
    f.write("out/a.txt", bytes_of("mine"));
    const Outcome kept = run(f, "extract -qjL --no-clobber -d out T.EXE");
    EXPECT_EQ(kept.status, 0) << kept.err;
    EXPECT_EQ(f.read("out/a.txt"), bytes_of("mine"));
    const Outcome replaced = run(f, "extract -qjLd out --overwrite T.EXE A.TXT");
    EXPECT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_EQ(f.read("out/a.txt"), bytes_of("hello\r\n"));
    // After "--", a name that starts with '-' is a NAME, not an option.
    f.write("-D.TXT", bytes_of("dash"));
    ASSERT_EQ(run(f, "make -q D.EXE -- -D.TXT A.TXT").status, 0);
    const Outcome dash = run(f, "extract -p D.EXE -- -D.TXT");
    EXPECT_EQ(dash.status, 0) << dash.err;
    EXPECT_EQ(dash.out, "dash");
    const Outcome left = run(f, "extract -p D.EXE -x -- -D.TXT");
    EXPECT_EQ(left.status, 0) << left.err;
    EXPECT_EQ(left.out, "hello\r\n");
}

TEST(ReaderCommandLine, MistakesAreToldInOnePattern)
{
    ScratchFolder f;
    make_samples(f);
    struct Case {
        const char* args;
        int status;
        const char* err;
    } cases[] = {
        {"list", 10, "selfx list: usage: selfx list [options] FILE... (see selfx list --help)\n"},
        {"list --", 10, "selfx list: usage: selfx list [options] FILE... (see selfx list --help)\n"},
        {"list -z T.EXE", 10, "selfx list: unknown option '-z' (see selfx list --help)\n"},
        {"list --names=yes T.EXE", 10, "selfx list: option '--names' takes no value (see selfx list --help)\n"},
        {"list -O T.EXE", 10, "selfx list: --offset takes a byte offset, not 'T.EXE' (see selfx list --help)\n"},
        {"test", 10, "selfx test: usage: selfx test [options] FILE... (see selfx test --help)\n"},
        {"test -P", 10, "selfx test: option '-P' needs a value (see selfx test --help)\n"},
        {"test --password= T.EXE", 10, "selfx test: the password must be 1 to 32 bytes long (see selfx test --help)\n"},
        {"extract", 10,
         "selfx extract: usage: selfx extract [options] FILE [NAME...] [-x NAME...] (see selfx extract --help)\n"},
        {"extract -x A.TXT T.EXE", 10, // the names after -x are all left out: FILE comes first
         "selfx extract: usage: selfx extract [options] FILE [NAME...] [-x NAME...] (see selfx extract --help)\n"},
        {"extract --o T.EXE", 10,
         "selfx extract: option '--o' is ambiguous (--overwrite, --offset) (see selfx extract --help)\n"},
        {"extract -on T.EXE", 10, "selfx extract: -o and -n cannot both be given (see selfx extract --help)\n"},
        {"extract -p -d x T.EXE", 10,
         "selfx extract: -p writes to standard output; -d names no folder then (see selfx extract --help)\n"},
        {"extract -d", 10, "selfx extract: option '-d' needs a value (see selfx extract --help)\n"},
        {"extract --stdout=1 T.EXE", 10,
         "selfx extract: option '--stdout' takes no value (see selfx extract --help)\n"},
        {"extract -p T.EXE", 0, ""}, // the control row: the file is fine
        {"extract -p NONE.EXE", 9, "selfx extract: NONE.EXE: cannot be opened: No such file or directory\n"},
        {"make X.EXE --from T.EXE -m 3", 2,
         "selfx make: --method does not go with --from, which takes the archive as it is (see selfx make --help)\n"},
        {"make X.EXE --from T.EXE B.TXT", 2,
         "selfx make: 'B.TXT' is one input too many: --from FILE takes the archive in FILE (see selfx make "
         "--help)\n"},
        {"make X.EXE -O 3 A.TXT", 2, "selfx make: --offset goes with --from FILE (see selfx make --help)\n"},
        {"make X.EXE --from ''", 2, "selfx make: --from names no FILE (see selfx make --help)\n"},
        {"make --from T.EXE", 2,
         "selfx make: usage: selfx make [options] OUT.EXE --from FILE (see selfx make --help)\n"},
        {"make -q T.EXE --from T.EXE", 1, "selfx make: T.EXE: is the output file itself; name another output\n"},
        {"make -q X.EXE --from A.TXT", 1, "selfx make: A.TXT: holds no archive\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const Outcome r = run(f, std::string(c.args) + (c.status == 0 ? " > /dev/null" : ""));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        if (c.status != 0)
            EXPECT_EQ(r.out, "");
    }
    EXPECT_FALSE(f.exists("X.EXE"));
    EXPECT_EQ(run(f, "list -1 T.EXE").out, "A.TXT\nB.TXT\n"); // T.EXE left as it was
}

// make --from writes as make does: "-" is standard output, a link's target is
// written and the link kept, an existing file keeps its mode.
TEST(ReaderCommandLine, MakeFromWritesItsOutputAsMakeDoes)
{
    ScratchFolder f;
    make_samples(f);
    ASSERT_EQ(shell(f, Selfx + " make -q NEW.EXE --from T.EXE").status, 0);
    const Bytes made = f.read("NEW.EXE");
    const Process piped = shell(f, Selfx + " make -q - --from T.EXE > PIPED.EXE");
    EXPECT_EQ(piped.status, 0) << piped.out;
    const Bytes through_pipe = f.read("PIPED.EXE");
    // The same bytes, but for the built-in program name: SELFX.EXE for a stream.
    ASSERT_EQ(through_pipe.size(), made.size());
    EXPECT_EQ(shell(f, Selfx + " run PIPED.EXE /T").status, 0);

    fs::create_directory(f.path() / "dist");
    f.write("dist/REAL.EXE", bytes_of("old"));
    ::chmod((f.path() / "dist/REAL.EXE").c_str(), 0750);
    fs::create_symlink("dist/REAL.EXE", f.path() / "LINK.EXE");
    const Process linked = shell(f, Selfx + " make -q LINK.EXE --from T.EXE");
    EXPECT_EQ(linked.status, 0) << linked.out;
    EXPECT_TRUE(fs::is_symlink(f.path() / "LINK.EXE"));
    EXPECT_EQ(f.read("dist/REAL.EXE").size(), made.size());
    struct stat st;
    ASSERT_EQ(::stat((f.path() / "dist/REAL.EXE").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    EXPECT_EQ(shell(f, Selfx + " list -1 LINK.EXE").out, "A.TXT\nB.TXT\n");
    // A folder that cannot be written fails before anything is left behind.
    const Process nowhere = shell(f, Selfx + " make -q missing/X.EXE --from T.EXE");
    EXPECT_EQ(nowhere.status, 1);
    EXPECT_EQ(nowhere.out.rfind("selfx make: missing/X.EXE: cannot write in missing: ", 0), 0u) << nowhere.out;
}

} // namespace

namespace {

// A file name, folder or NAME with terminal escapes reaches the terminal as codes.
TEST(ReaderCommandLine, HostNamesAreShownAsCodes)
{
    ScratchFolder f;
    make_samples(f);
    const std::string evil = "\x1b]0;owned\x07\x9b" "2J.EXE"; // an OSC title, a bell, a bare C1 CSI
    fs::copy_file(f.path() / "T.EXE", f.path() / evil);
    f.write("CUT.EXE", [&] {
        Bytes b = f.read("T.EXE");
        b.resize(b.size() - 3);
        return b;
    }());
    fs::copy_file(f.path() / "CUT.EXE", f.path() / (evil + ".CUT"));
    const std::string quoted = "$'\\x1b]0;owned\\x07\\x9b2J.EXE'";
    for (const std::string& args : {"list " + quoted, "list -1 " + quoted + " T.EXE", "test " + quoted,
                                    "test " + quoted + ".CUT", "list " + quoted + ".CUT",
                                    "extract -d $'out\\x1b[2J' " + quoted, "extract -p " + quoted + " $'\\x1b[2J*'",
                                    "extract " + quoted + ".CUT", std::string("extract -p $'\\x1b[2J.EXE'")}) {
        SCOPED_TRACE(args);
        const Process p = shell(f, "bash -c \"" + Selfx + " " + args + "\"");
        EXPECT_EQ(p.out.find('\x1b'), std::string::npos) << p.out;
        EXPECT_EQ(p.out.find('\x07'), std::string::npos) << p.out;
        EXPECT_EQ(p.out.find('\x9b'), std::string::npos) << p.out;
        EXPECT_NE(p.out.find("\\x1B"), std::string::npos) << p.out;
    }
}

} // namespace
