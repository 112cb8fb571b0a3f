// Every option a command takes is in its help text, and the help is reachable the
// ways a user tries.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>

namespace {

struct Output {
    std::string text;
    int status;
};

Output selfx(const std::string& args)
{
    std::string line = std::string(SELFX_BINARY) + " " + args + " 2>&1 </dev/null";
    Output o;
    FILE* pipe = ::popen(line.c_str(), "r");
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        o.text.append(buffer.data(), n);
    int status = ::pclose(pipe);
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return o;
}

} // namespace

TEST(HelpText, EveryCommandDocumentsEveryOption)
{
    struct Case {
        const char* args;
        std::vector<std::string> mentions;
    } cases[] = {
        {"--help", {"make", "list", "run", "dos", "--version"}},
        {"make --help", {"--method", "--password", "--archive-only", "--quiet", "OUT.EXE"}},
        {"list --help", {"FILE"}},
        {"run --help", {"--drive", "FILE.EXE", "exit status"}},
        {"dos --help", {"--timeout", "apt-get install dosbox"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        Output o = selfx(c.args);
        EXPECT_EQ(o.status, 0);
        for (const std::string& word : c.mentions)
            EXPECT_NE(o.text.find(word), std::string::npos) << word;
    }
    Output version = selfx("--version");
    EXPECT_EQ(version.text, "selfx 1.0\n");
}

TEST(HelpText, MistakesPointToTheHelpWithStatusTwo)
{
    for (const char* args : {"", "frobnicate", "run", "make", "list"}) {
        SCOPED_TRACE(args);
        Output o = selfx(args);
        EXPECT_EQ(o.status, 2);
        bool guided = o.text.find("usage:") != std::string::npos || o.text.find("--help") != std::string::npos;
        EXPECT_TRUE(guided) << o.text;
    }
}
