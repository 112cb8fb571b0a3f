// The progress bar of selfx make: one line on a terminal, redrawn in place with a
// carriage return while files are coded, and erased whenever a normal line is printed.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace writer {

class ProgressBar {
public:
    // A bar that is not shown writes nothing at all.
    ProgressBar(std::FILE* out, uint64_t total_bytes, bool shown) : out_(out), total_(total_bytes), shown_(shown) {}
    ~ProgressBar() { erase(); }
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // done of the total bytes are coded; `name` is the file being coded. Redraws only
    // when what the bar shows has changed.
    void update(uint64_t done, const std::string& name);
    // Takes the bar off the line, so that the next output starts on a clean one.
    void erase();

private:
    std::FILE* out_;
    uint64_t total_;
    bool shown_;
    std::string drawn_; // the line on screen, empty when none
};

} // namespace writer
