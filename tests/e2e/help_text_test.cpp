// Every option a command takes is in its help text, and the help is reachable the
// ways a user tries.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "stub_runner.h"

namespace {

// Runs selfx once and hands back its exit status and output. The arguments go to a shell as they
// stand, so the caller does any quoting, as the timeout test does to pass an empty value.
testing_support::Process selfx(const std::string& args)
{
    // Each call makes its own folder, and the folder has to stay alive until the command has
    // finished.
    testing_support::ScratchFolder folder;
    return testing_support::shell(folder, testing_support::Selfx + " " + args);
}

} // namespace

TEST(HelpText, EveryCommandDocumentsEveryOption)
{
    struct Case {
        const char* args;
        // Plain substrings of the help, matched with their spacing: "  82" needs the two leading
        // blanks of the exit status column, so an 82 inside a sentence with one blank before it
        // would not count.
        std::vector<std::string> mentions;
    } cases[] = {
        {"--help", {"make", "list", "extract", "test", "run", "dos", "--version"}},
        {"make --help", {"-m, --method", "-p, --password", "-a, --archive-only", "-q, --quiet", "-x, --exclude",
                         "-C, --directory", "-d, --date", "SOURCE_DATE_EPOCH", "NAME=PATH", "-h, --help", "OUT.EXE",
                         "--from", "-O, --offset", "--name NAME.EXE"}},
        {"list --help", {"FILE...", "-1, --names", "--json", "-O, --offset", "-P, --password", "-h, --help", "exit status"}},
        {"extract --help", {"-d, --directory DIR", "-o, --overwrite", "-n, --no-clobber", "-p, --stdout",
                            "-x, --exclude NAME...", "-L, --lowercase", "-j, --junk-paths", "-q, --quiet",
                            "-P, --password", "-O, --offset", "-h, --help", "exit status", "  82"}},
        {"test --help", {"FILE...", "-P, --password", "-O, --offset", "-q, --quiet", "--json", "-h, --help", "exit status"}},
        {"run --help", {"-d, --drive", "FILE.EXE", "exit status", "126"}},
        {"dos --help", {"-t, --timeout", "apt-get install dosbox", "124", "125", "126"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        auto o = selfx(c.args);
        EXPECT_EQ(o.status, 0);
        // EXPECT rather than ASSERT lets one run report every missing word, each printed with its
        // command from the trace.
        for (const std::string& word : c.mentions)
            EXPECT_NE(o.out.find(word), std::string::npos) << word;
    }
    auto version = selfx("--version");
    // The match is exact, newline included. A new version number has to change here and in
    // TheTopLevelTakesPrefixesAndHelpCommand.
    EXPECT_EQ(version.out, "selfx 1.0\n");
}

// Each option's short and long form, in the command's --help and in the manual.
TEST(HelpText, TheManualAndTheHelpGiveTheSameForms)
{
    // If the manual can't be read, the text stays empty and the searches below fail rather than
    // pass unnoticed.
    std::ifstream in(SELFX_MANUAL);
    std::stringstream text;
    text << in.rdbuf();
    std::string manual;
    for (const std::string source = text.str(); const char c : source)
        if (c != '\\')
            manual += c; // "\-" is a plain '-' on the page
    struct Case {
        const char* command;
        // Short form first, then long. The same pair is looked for in two layouts, so an option
        // added here must be in both the help and the manual.
        std::vector<std::pair<std::string, std::string>> forms;
    } cases[] = {
        {"make", {{"-m", "--method"}, {"-p", "--password"}, {"-x", "--exclude"}, {"-C", "--directory"},
                  {"-d", "--date"}, {"-a", "--archive-only"}, {"-q", "--quiet"}, {"-O", "--offset"}}},
        {"list", {{"-1", "--names"}, {"-O", "--offset"}, {"-P", "--password"}}},
        {"extract", {{"-d", "--directory"}, {"-o", "--overwrite"}, {"-n", "--no-clobber"}, {"-p", "--stdout"},
                     {"-j", "--junk-paths"}, {"-L", "--lowercase"}, {"-q", "--quiet"}, {"-P", "--password"},
                     {"-O", "--offset"}, {"-x", "--exclude"}}},
        {"test", {{"-P", "--password"}, {"-O", "--offset"}, {"-q", "--quiet"}}},
        {"run", {{"-d", "--drive"}}},
        {"dos", {{"-t", "--timeout"}, {"-n", "--runs"}, {"-c", "--clock"}}},
    };
    for (const Case& c : cases) {
        const std::string help = selfx(std::string(c.command) + " --help").out;
        for (const auto& [letter, name] : c.forms) {
            SCOPED_TRACE(std::string(c.command) + " " + letter);
            // For make's first pair this looks for "-m, --method".
            EXPECT_NE(help.find(letter + ", " + name), std::string::npos);
            // The manual sets the pair in alternating fonts, so the same option reads .BR -m ", "
            // --method there. This matches only because the backslashes before the dashes were
            // dropped above.
            EXPECT_NE(manual.find(".BR " + letter + " \", \" " + name), std::string::npos);
            // The letter is one the command takes.
            const std::string tried = selfx(std::string(c.command) + " " + letter + " --help").out;
            // Only the "unknown option" message is ruled out. The status is not checked, since an
            // option that needs a value may take --help as that value and then complain of
            // something else.
            EXPECT_EQ(tried.find("unknown option"), std::string::npos) << tried;
        }
    }
    for (const char* usage : {"selfx list", "selfx extract", "selfx test", "selfx make"})
        EXPECT_NE(manual.find(std::string(".B ") + usage), std::string::npos) << usage;
}

// A wrong command line: 10 from the commands that read as unzip does, 2 from the rest,
// and each --help says which.
TEST(HelpText, MistakesPointToTheHelpWithTheCommandsStatus)
{
    struct Case {
        // The empty string runs selfx with no arguments at all, which counts as a mistake too.
        const char* args;
        int status;
    } cases[] = {
        {"", 2},           {"frobnicate", 2},    {"-v", 2},         {"--vex", 2},          {"help frobnicate", 2},
        {"run", 2},        {"run --bogus", 2},   {"make", 2},       {"make --bogus X", 2}, {"dos", 2},
        {"dos --bogus", 2}, {"list", 10},        {"list --bogus", 10}, {"test", 10},       {"extract --bogus", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        auto o = selfx(c.args);
        EXPECT_EQ(o.status, c.status);
        // Either is enough: the usage itself, or a message that names --help as the place to look.
        bool guided = o.out.find("usage:") != std::string::npos || o.out.find("--help") != std::string::npos;
        EXPECT_TRUE(guided) << o.out;
    }
    for (const char* command : {"make", "run", "dos"}) {
        SCOPED_TRACE(command);
        std::string help;
        // Line breaks become blanks so that the sentence is found even where the help wraps it. An
        // indented continuation line would still leave extra blanks and not match.
        for (const char c : selfx(std::string(command) + " --help").out)
            help += c == '\n' ? ' ' : c;
        EXPECT_NE(help.find("2 for a wrong command line, as GNU tools give"), std::string::npos) << help;
    }
    // Here the status is a row of a table, so the text is searched unflattened and the blanks
    // around the 10 are part of the match.
    for (const char* command : {"list", "test", "extract"})
        EXPECT_NE(selfx(std::string(command) + " --help").out.find("  10  a bad command line, as unzip gives"),
                  std::string::npos);
}

// selfx itself takes its options as every command does: a unique prefix of a long one,
// -V for the version, and help COMMAND for a command's --help.
TEST(HelpText, TheTopLevelTakesPrefixesAndHelpCommand)
{
    // "--v" works only while no other long option of selfx itself starts with v; adding one would
    // make it ambiguous and fail here. "--vex" goes past the name and is refused in the test
    // above.
    for (const char* args : {"--version", "--vers", "--v", "-V"}) {
        SCOPED_TRACE(args);
        auto o = selfx(args);
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.out, "selfx 1.0\n");
    }
    // Taken once as the reference; each other spelling must give the same text to the byte.
    const std::string usage = selfx("--help").out;
    for (const char* args : {"--he", "-h", "help", "help help"}) {
        SCOPED_TRACE(args);
        EXPECT_EQ(selfx(args).out, usage);
    }
    for (const char* command : {"make", "list", "extract", "test", "run", "dos"}) {
        SCOPED_TRACE(command);
        auto o = selfx(std::string("help ") + command);
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.out, selfx(std::string(command) + " --help").out);
    }
    // A lowercase -v is refused, but with a hint of its own in place of the plain unknown option
    // message. Its status of 2 is checked with the other mistakes.
    auto v = selfx("-v");
    EXPECT_EQ(v.out, "selfx: unknown option '-v': -V or --version gives the version (see selfx --help)\n");
}

TEST(HelpText, DosTimeoutMustBeSeconds)
{
    // An empty value, a word, zero, a negative number, and a number with a unit after it: "10s"
    // must not be read as 10.
    for (const char* value : {"", "abc", "0", "-5", "10s"}) {
        SCOPED_TRACE(value);
        auto o = selfx(std::string("dos --timeout '") + value + "' X.EXE");
        EXPECT_EQ(o.status, 2);
        // This is the whole output, so nothing is said about X.EXE, which the test never creates:
        // the bad value alone is reported.
        EXPECT_EQ(o.out, "selfx dos: --timeout takes a number of seconds, not '" + std::string(value) + "'\n");
    }
    // With no value at all the message is a different one, and it points to the help.
    auto missing = selfx("dos --timeout");
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.out, "selfx dos: option '--timeout' needs a value (see selfx dos --help)\n");
}

namespace {

std::string file_text(const std::string& path)
{
    // A file that can't be opened gives an empty string, not an error.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The statuses a --help lists under "exit status:".
std::set<int> help_statuses(const std::string& help)
{
    std::set<int> out;
    // Starts at the heading, so numbers in the option list above it are not taken for statuses.
    // Without the heading, substr throws and the test fails.
    std::istringstream lines(help.substr(help.find("exit status:")));
    // A status row has only blanks and digits in its first four columns, with at least one digit.
    // "  10  a bad command line" gives 10; a continuation line indented by four or more has its
    // first character too far right and is skipped.
    for (std::string line; std::getline(lines, line);)
        if (line.size() > 4 && line.substr(0, 4).find_first_not_of(" 0123456789") == std::string::npos &&
            line.find_first_not_of(' ') < 4)
            out.insert(std::stoi(line));
    return out;
}

} // namespace

// Each reader command's --help, the manual and the README give it the same statuses,
// and only those it can give.
TEST(HelpText, EachReaderCommandListsItsOwnStatuses)
{
    // The sets are compared whole, so a status missing from the help or manual fails, and so does
    // one too many.
    const std::map<std::string, std::set<int>> expected = {
        {"list", {0, 2, 9, 10}}, {"test", {0, 1, 2, 9, 10, 82}}, {"extract", {0, 1, 2, 9, 10, 11, 50, 82}}};
    // The manual: ".B N" and then its text, whose first parenthesis names the commands.
    const std::string manual = file_text(SELFX_MANUAL);
    // Cuts off what comes before the list of unzip's statuses; if the phrase is reworded, substr
    // throws.
    const std::string section = manual.substr(manual.find("As unzip exits"));
    std::map<std::string, std::set<int>> in_manual;
    // Walks the tagged paragraphs up to the .RE that closes the list. The searched mark is 8
    // characters long, so the number begins at at + 8, and stoi stops at the first character after
    // its digits.
    for (size_t at = 0; (at = section.find("\n.TP\n.B ", at)) != std::string::npos && at < section.find(".RE");) {
        const int status = std::stoi(section.substr(at + 8));
        const size_t open = section.find('(', at), close = section.find(')', open);
        const std::string commands = section.substr(open + 1, close - open - 1);
        for (const auto& [command, statuses] : expected)
            if (commands.find(command) != std::string::npos)
                in_manual[command].insert(status);
        // Going on from the closing parenthesis moves past this entry, so the next search finds
        // the one after it.
        at = close;
    }
    std::string readme;
    // The README is found from the manual's path: the 12 characters of "docs/selfx.1" give way to
    // "README.md" in the folder above. Its line breaks become blanks, so the phrases below match
    // wherever they wrap.
    for (const char c : file_text(std::string(SELFX_MANUAL).replace(std::string(SELFX_MANUAL).rfind("docs/selfx.1"),
                                                                   12, "README.md")))
        readme += c == '\n' ? ' ' : c;
    for (const auto& [command, statuses] : expected) {
        SCOPED_TRACE(command);
        EXPECT_EQ(help_statuses(selfx(command + " --help").out), statuses);
        // A command the manual never names gets an empty set here and so fails the comparison.
        EXPECT_EQ(in_manual[command], statuses);
    }
    for (const char* said : {"10 a bad command line (all from `list`, `test` and `extract`; `list` gives no other)",
                             "82 a wrong or missing password (`test`, `extract`)",
                             "11 no entry matched and 50 disk full (`extract`)"})
        EXPECT_NE(readme.find(said), std::string::npos) << said;
}
