/*
 * Reads the files a session leaves in its work folder. Console bytes go to a sink as the file
 * grows, while statuses and clock readings are small whole files, fetched by read_all and parsed
 * by number_in. Whatever number_in cannot take as one number ends the list of statuses or voids
 * the clock difference.
 */
#include "tool/dosbox/transcript.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "tool/dosbox/work_files.h"

namespace dosbox {

namespace fs = std::filesystem;

namespace {

// A decimal number, blanks and a line end around it, or nothing.
std::optional<unsigned long> number_in(const fs::path& path)
{
    const std::string text = read_all(path);
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 10);
    // strtoul skips leading blanks, so "12\r\n" gives 12, while an empty file or "12 x" gives
    // nothing.
    if (end == text.c_str() || text.find_first_not_of(" \r\n", static_cast<size_t>(end - text.c_str())) != std::string::npos)
        return std::nullopt;
    return value;
}

} // namespace

void ConsoleFollower::follow()
{
    std::ifstream in(file_, std::ios::binary);
    if (!in)
        return;
    // Each call opens the file anew and resumes after the bytes already given.
    in.seekg(static_cast<std::streamoff>(given_));
    char buffer[4096];
    // The last, short read fails but still has a count, so the tail is passed on too.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        sink_(buffer, static_cast<std::size_t>(in.gcount()));
        given_ += static_cast<std::uintmax_t>(in.gcount());
    }
}

std::vector<int> recorded_statuses(const fs::path& work, int runs)
{
    std::vector<int> statuses;
    for (int run = 1; run <= runs; ++run) {
        const std::optional<unsigned long> status = number_in(work / work_files::status_of(run));
        // Stopping here, not skipping, keeps element i the status of run i + 1.
        if (!status || *status > 255)
            break;
        statuses.push_back(static_cast<int>(*status));
    }
    return statuses;
}

std::optional<std::uint32_t> clock_ticks(const fs::path& work)
{
    // The BIOS count goes back to 0 at midnight, after 0x1800B0 ticks.
    constexpr unsigned long TicksPerDay = 0x1800B0;
    const std::optional<unsigned long> before = number_in(work / work_files::ClockBefore);
    const std::optional<unsigned long> after = number_in(work / work_files::ClockAfter);
    if (!before || !after || *before >= TicksPerDay || *after >= TicksPerDay)
        return std::nullopt;
    // Adding a day first keeps the unsigned difference from wrapping: 0x1800AF before and 1 after
    // give 2.
    return static_cast<std::uint32_t>((*after + TicksPerDay - *before) % TicksPerDay);
}

std::string read_all(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace dosbox
