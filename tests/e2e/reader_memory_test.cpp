#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "stub_runner.h"
#include "support/test_support.h"
#include "tool/commands.h"
#include "tool/exit_status.h"
#include "writer/container.h"

namespace {

using testing_support::Bytes;

long status_kilobytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(std::string(field).size()));
    return -1;
}

struct Measured {
    int status = -1;
    long grew_kb = -1; // the peak resident set over the one before the command
};
constexpr long NoPeakReset = -2; // the system let the child's peak not start over

// The command run in a child of this process, its output thrown away. The child's peak
// starts over at its size when forked (clear_refs 5), so that what the command holds at
// its most, the pages of the archive it has mapped among them, is all that is counted.
Measured run_measured(int (*command)(const Arguments&), const Arguments& args)
{
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipe_ends[0]);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5";
        reset.close();
        const long before = status_kilobytes("VmRSS:");
        const int status = command(args);
        const long grew = reset ? status_kilobytes("VmHWM:") - before : NoPeakReset;
        (void)!::write(pipe_ends[1], &grew, sizeof grew);
        ::_exit(status);
    }
    ::close(pipe_ends[1]);
    Measured m;
    if (::read(pipe_ends[0], &m.grew_kb, sizeof m.grew_kb) != sizeof m.grew_kb)
        m.grew_kb = -1;
    ::close(pipe_ends[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    m.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return m;
}

void write_file(const std::string& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
}

// An archive of many small files has a header on every page: finding it, walking it
// and reading its entries give back the pages behind them as they go, so that every
// read holds a few megabytes of an archive of any size. So does a scan through a large
// file that holds no archive, or through damage.
TEST(ReaderMemory, ReadsOfALargeArchiveOfSmallFilesHoldLittleOfIt)
{
    if (testing_support::UnderAddressSanitizer)
        GTEST_SKIP() << "AddressSanitizer's shadow and quarantine are counted in the peak";
    testing_support::ScratchFolder folder;
    const std::string dir = folder.path().string() + "/";
    constexpr int Files = 10000;
    constexpr size_t FileBytes = 4000; // a header on every page
    {
        writer::ArchiveWriter archive;
        writer::ArchiveWriter tail;
        const Bytes data(FileBytes, 'x');
        const uint16_t crc = testing_support::crc_of(data);
        for (int i = 0; i < Files; ++i) {
            archive.add_file("F" + std::to_string(i) + ".TXT", 2, data, crc, FileBytes, {});
            if (i >= Files / 2)
                tail.add_file("F" + std::to_string(i) + ".TXT", 2, data, crc, FileBytes, {});
        }
        const Bytes whole = archive.finish();
        ASSERT_GT(whole.size(), size_t{32} << 20);
        write_file(dir + "SMALL.ARC", whole);
        write_file(dir + "JUNK.BIN", testing_support::random_bytes(24 << 20));
        // Half the archive, 24 MB that are no entry, and the other half: the walk scans the damage.
        const Bytes front(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2));
        write_file(dir + "DAMAGED.ARC", testing_support::joined({front, testing_support::random_bytes(24 << 20), tail.finish()}));
    }
    const std::string small = dir + "SMALL.ARC";
    const struct {
        const char* what;
        int (*command)(const Arguments&);
        Arguments args;
        int status;
    } cases[] = {
        {"list", list_command, {small}, status::Ok},
        {"list at an offset given", list_command, {"--offset", "0", small}, status::Ok},
        {"test", test_command, {small}, status::Ok},
        {"extract -p", extract_command, {"-p", small}, status::Ok},
        {"extract -d", extract_command, {"-q", "-d", dir + "out", small}, status::Ok},
        {"make --from", make_command, {"-q", dir + "FROM.EXE", "--from", small}, 0},
        {"list of a file with no archive", list_command, {dir + "JUNK.BIN"}, status::NoArchive},
        {"list of damage", list_command, {dir + "DAMAGED.ARC"}, status::Damaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Measured m = run_measured(c.command, c.args);
        if (m.grew_kb == NoPeakReset)
            GTEST_SKIP() << "/proc/self/clear_refs cannot reset a peak here";
        EXPECT_EQ(m.status, c.status);
        EXPECT_GE(m.grew_kb, 0);
        EXPECT_LT(m.grew_kb, 16 * 1024) << "peak grew by KB " << m.grew_kb;
    }
}

} // namespace
