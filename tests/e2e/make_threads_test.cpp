// selfx make codes small files side by side on every processor: what it writes, and
// what it says, are the same as on one processor, where files are coded one by one.
#include <gtest/gtest.h>
#include <sched.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "stub_runner.h"
#include "support/test_support.h"

using namespace testing_support;

namespace {

// taskset and a processor of this process's, or empty where there is no second.
std::string one_processor()
{
    cpu_set_t set;
    if (std::system("command -v taskset > /dev/null 2>&1") != 0 || ::sched_getaffinity(0, sizeof set, &set) != 0 ||
        CPU_COUNT(&set) < 2)
        return "";
    for (int cpu = 0;; ++cpu)
        if (CPU_ISSET(cpu, &set))
            return "taskset -c " + std::to_string(cpu) + " ";
}

std::string text_of(size_t size, size_t seed)
{
    std::string t;
    for (size_t i = 0; t.size() < size; ++i)
        t += "line " + std::to_string((i + seed) * 7919 % 1009) + " of file " + std::to_string(seed) + "\r\n";
    t.resize(size);
    return t;
}

// Many small files of every kind, each method the best for some, and a large file
// between them in the order they are stored, which is coded apart from them.
void write_tree(const ScratchFolder& folder)
{
    std::filesystem::create_directories(folder.path() / "in" / "sub");
    for (size_t i = 0; i < 240; ++i) {
        const std::string name = (i < 120 ? "in/a" : "in/t") + std::to_string(1000 + i).substr(1) + ".dat";
        const size_t size = i * 7919 % 20000;
        switch (i % 4) {
        case 0: folder.write(name, text_of(size, i)); break;
        case 1: folder.write(name, random_bytes(size, static_cast<uint32_t>(i))); break;
        case 2: folder.write(name, Bytes(size, static_cast<uint8_t>(i % 2 ? 0x90 : 'x'))); break;
        default: folder.write(name, text_of(size / 50, i)); break;
        }
    }
    folder.write("in/big.txt", text_of(1536 << 10, 7));
    for (size_t i = 0; i < 60; ++i)
        folder.write("in/sub/s" + std::to_string(100 + i) + ".txt", text_of(i * 131, i));
}

TEST(MakeThreads, TheSameBytesAndLinesOnOneProcessorAsOnMany)
{
    const std::string one = one_processor();
    if (one.empty())
        GTEST_SKIP() << "no taskset, or a single processor";
    ScratchFolder folder;
    write_tree(folder);
    for (const char* options : {"", "-m 8 ", "--password Sesame "}) {
        SCOPED_TRACE(options);
        const std::string make = Selfx + " make -a " + options;
        const Process alone = shell(folder, one + make + "ONE.ARC -C in");
        const Process many = shell(folder, make + "MANY.ARC -C in");
        ASSERT_EQ(alone.status, 0) << alone.out;
        ASSERT_EQ(many.status, 0) << many.out;
        // Each file's line; the summary after them names the output.
        EXPECT_EQ(alone.out.substr(0, alone.out.rfind("ONE.ARC:")), many.out.substr(0, many.out.rfind("MANY.ARC:")));
        EXPECT_EQ(shell(folder, "cmp ONE.ARC MANY.ARC").status, 0);
    }
    // Standard output, held until the end, is the same again.
    const std::string make = Selfx + " make -q - -C in";
    ASSERT_EQ(shell(folder, one + make + " > ONE.OUT && " + make + " > MANY.OUT && cmp ONE.OUT MANY.OUT").status, 0);
}

// A file among many that cannot be read whole, coded ahead of its turn on another
// thread: the files before it are told, then it, and nothing after it.
TEST(MakeThreads, AFailureAmongManyIsToldInItsPlace)
{
    const std::string one = one_processor();
    if (one.empty())
        GTEST_SKIP() << "no taskset, or a single processor";
    // Files of the kernel's own: their size says one thing and reading them another.
    const struct {
        const char* path;
        const char* says;
    } cases[] = {
        {"/proc/version", "selfx make: /proc/version: grew while it was read: it holds more than its 0 bytes\n"},
        {"/sys/devices/system/cpu/online", "selfx make: /sys/devices/system/cpu/online: shrank while it was read: it "
                                           "ended after "},
    };
    ScratchFolder folder;
    std::string inputs, before;
    for (size_t i = 0; i < 80; ++i) {
        const std::string name = "f" + std::to_string(100 + i) + ".txt";
        folder.write(name, text_of(i * 97, i));
        inputs += " " + name + (i == 40 ? " BAD.TXT=%s" : "");
        if (i <= 40)
            before += "  F" + std::to_string(100 + i) + ".TXT";
    }
    size_t tried = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        if (!std::filesystem::exists(c.path))
            continue;
        ++tried;
        std::string listed = inputs;
        listed.replace(listed.find("%s"), 2, c.path);
        for (const std::string& taskset : {one, std::string()}) {
            const Process p = shell(folder, taskset + Selfx + " make OUT.EXE" + listed);
            EXPECT_EQ(p.status, 1) << p.out;
            // Each file's line, in order, up to the one that failed; then the failure.
            std::string names;
            size_t at = 0;
            for (size_t next; (next = p.out.find('\n', at)) != std::string::npos && p.out.compare(at, 2, "  ") == 0;
                 at = next + 1)
                names += p.out.substr(at, p.out.find(' ', at + 2) - at);
            EXPECT_EQ(names, before) << p.out;
            EXPECT_EQ(p.out.compare(at, std::strlen(c.says), c.says), 0) << p.out;
            EXPECT_EQ(p.out.find('\n', at), p.out.size() - 1) << p.out;
            EXPECT_FALSE(folder.exists("OUT.EXE"));
        }
    }
    if (tried == 0)
        GTEST_SKIP() << "no file whose size differs from what it reads";
}

} // namespace
