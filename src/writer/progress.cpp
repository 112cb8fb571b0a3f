#include "writer/progress.h"

#include <algorithm>

namespace writer {

namespace {

constexpr int BarWidth = 30;
// The name's room on the line, so that the whole bar fits an 80-column terminal.
constexpr size_t NameWidth = 16;

} // namespace

void ProgressBar::update(uint64_t done, const std::string& name)
{
    if (!shown_)
        return;
    const uint64_t percent = total_ == 0 ? 100 : std::min<uint64_t>(100, done * 100 / total_);
    const int filled = static_cast<int>(percent * BarWidth / 100);
    std::string line = "[" + std::string(filled, '#') + std::string(BarWidth - filled, ' ') + "] ";
    char number[8];
    std::snprintf(number, sizeof number, "%3u%%", static_cast<unsigned>(percent));
    line += number;
    line += "  " + name.substr(0, NameWidth);
    if (line == drawn_)
        return;
    // The new line is padded to cover a longer one drawn before it.
    std::string padded = line;
    if (padded.size() < drawn_.size())
        padded.append(drawn_.size() - padded.size(), ' ');
    std::fprintf(out_, "\r%s", padded.c_str());
    std::fflush(out_);
    drawn_ = line;
}

void ProgressBar::erase()
{
    if (drawn_.empty())
        return;
    std::fprintf(out_, "\r%s\r", std::string(drawn_.size(), ' ').c_str());
    std::fflush(out_);
    drawn_.clear();
}

} // namespace writer
