// Every option a command takes is in its help text, and the help is reachable the
// ways a user tries.
#include <gtest/gtest.h>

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
