// Every option a command takes is in its help text, and the help is reachable the
// ways a user tries.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "stub_runner.h"

namespace {

testing_support::Process selfx(const std::string& args)
{
    testing_support::ScratchFolder folder;
    return testing_support::shell(folder, std::string(SELFX_BINARY) + " " + args);
}

} // namespace

TEST(HelpText, EveryCommandDocumentsEveryOption)
{
    struct Case {
        const char* args;
        std::vector<std::string> mentions;
    } cases[] = {
        {"--help", {"make", "list", "extract", "test", "run", "dos", "--version"}},
        {"make --help", {"-m, --method", "-p, --password", "-a, --archive-only", "-q, --quiet", "-x, --exclude",
                         "-C, --directory", "-d, --date", "SOURCE_DATE_EPOCH", "NAME=PATH", "-h, --help", "OUT.EXE",
                         "--from", "-O, --offset"}},
        {"list --help", {"FILE...", "-1, --names", "-O, --offset", "-P, --password", "-h, --help", "exit status"}},
        {"extract --help", {"-d, --directory DIR", "-o, --overwrite", "-n, --no-clobber", "-p, --stdout",
                            "-x, --exclude NAME...", "-L, --lowercase", "-j, --junk-paths", "-q, --quiet",
                            "-P, --password", "-O, --offset", "-h, --help", "exit status", "  82"}},
        {"test --help", {"FILE...", "-P, --password", "-O, --offset", "-q, --quiet", "-h, --help", "exit status"}},
        {"run --help", {"-d, --drive", "FILE.EXE", "exit status", "126"}},
        {"dos --help", {"-t, --timeout", "apt-get install dosbox", "124", "125", "126"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        auto o = selfx(c.args);
        EXPECT_EQ(o.status, 0);
        for (const std::string& word : c.mentions)
            EXPECT_NE(o.out.find(word), std::string::npos) << word;
    }
    auto version = selfx("--version");
    EXPECT_EQ(version.out, "selfx 1.0\n");
}

// Each option's short and long form, in the command's --help and in the manual.
TEST(HelpText, TheManualAndTheHelpGiveTheSameForms)
{
    std::ifstream in(SELFX_MANUAL);
    std::stringstream text;
    text << in.rdbuf();
    std::string manual;
    for (const std::string source = text.str(); const char c : source)
        if (c != '\\')
            manual += c; // "\-" is a plain '-' on the page
    struct Case {
        const char* command;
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
        {"dos", {{"-t", "--timeout"}}},
    };
    for (const Case& c : cases) {
        const std::string help = selfx(std::string(c.command) + " --help").out;
        for (const auto& [letter, name] : c.forms) {
            SCOPED_TRACE(std::string(c.command) + " " + letter);
            EXPECT_NE(help.find(letter + ", " + name), std::string::npos);
            EXPECT_NE(manual.find(".BR " + letter + " \", \" " + name), std::string::npos);
            // The letter is one the command takes.
            const std::string tried = selfx(std::string(c.command) + " " + letter + " --help").out;
            EXPECT_EQ(tried.find("unknown option"), std::string::npos) << tried;
        }
    }
    for (const char* usage : {"selfx list", "selfx extract", "selfx test", "selfx make"})
        EXPECT_NE(manual.find(std::string(".B ") + usage), std::string::npos) << usage;
}

TEST(HelpText, MistakesPointToTheHelpWithStatusTwo)
{
    for (const char* args : {"", "frobnicate", "run", "make"}) {
        SCOPED_TRACE(args);
        auto o = selfx(args);
        EXPECT_EQ(o.status, 2);
        bool guided = o.out.find("usage:") != std::string::npos || o.out.find("--help") != std::string::npos;
        EXPECT_TRUE(guided) << o.out;
    }
}

TEST(HelpText, DosTimeoutMustBeSeconds)
{
    for (const char* value : {"", "abc", "0", "-5", "10s"}) {
        SCOPED_TRACE(value);
        auto o = selfx(std::string("dos --timeout '") + value + "' X.EXE");
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.out, "selfx dos: --timeout takes a number of seconds, not '" + std::string(value) + "'\n");
    }
    auto missing = selfx("dos --timeout");
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.out, "selfx dos: option '--timeout' needs a value (see selfx dos --help)\n");
}
