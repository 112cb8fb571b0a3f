// Reading back what the runs left in the work folder: the console as it grows, each
// run's exit status, the two clock readings.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dosbox {

// Hands on the bytes of a growing file that it has not handed on yet.
class ConsoleFollower {
public:
    using Sink = std::function<void(const char* bytes, std::size_t size)>;
    ConsoleFollower(std::filesystem::path file, Sink sink) : file_(std::move(file)), sink_(std::move(sink)) {}
    void follow();

private:
    std::filesystem::path file_;
    Sink sink_;
    std::uintmax_t given_ = 0;
};

// The statuses of runs 1 to `runs`, up to the first that recorded none.
std::vector<int> recorded_statuses(const std::filesystem::path& work, int runs);

// BIOS ticks between the two readings, across midnight too; nothing when one is missing.
std::optional<std::uint32_t> clock_ticks(const std::filesystem::path& work);

std::string read_all(const std::filesystem::path& path);

} // namespace dosbox
