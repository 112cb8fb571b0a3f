#include "writer/progress.h"

#include <algorithm>
#include "codepage/text_width.h"
#include "os/os.h"

namespace writer {

namespace {

constexpr int BarWidth = 30;
// The name's room on the line, so that the whole bar fits an 80-column terminal.
constexpr size_t NameWidth = 16;

// The terminal's width, asked at every redraw, since a window may be resized.
size_t columns_of(std::FILE* out)
{
    return os::terminal_columns(::fileno(out));
}

} // namespace

void ProgressBar::update(uint64_t done, const std::string& name)
{
    if (!shown_)
        return;
    const uint64_t percent = total_ == 0 ? 100 : std::min<uint64_t>(100, done * 100 / total_);
    // The line stays shorter than the terminal is wide: a line that wrapped could not
    // be redrawn in place. The name goes first, then the bar narrows.
    const size_t columns = columns_of(out_);
    char number[8];
    std::snprintf(number, sizeof number, "%3u%%", static_cast<unsigned>(percent));
    std::string line = number;
    const size_t room = columns > 1 ? columns - 1 : 0;
    const int bar = static_cast<int>(std::min<size_t>(BarWidth, room > 8 ? room - 8 : 0));
    if (bar >= 4) {
        const int filled = static_cast<int>(percent * static_cast<unsigned>(bar) / 100);
        line = "[" + std::string(filled, '#') + std::string(bar - filled, ' ') + "] " + line;
    }
    const size_t used = codepage::text::display_width(line);
    if (used + 2 < room)
        line += "  " + codepage::text::first_columns(name, std::min(NameWidth, room - used - 2));
    if (codepage::text::display_width(line) > room)
        line = codepage::text::first_columns(line, room);
    if (line == drawn_)
        return;
    // The new line is padded to cover a longer one drawn before it.
    std::string padded = line;
    const size_t width = codepage::text::display_width(line), before = codepage::text::display_width(drawn_);
    if (width < before)
        padded.append(before - width, ' ');
    std::fprintf(out_, "\r%s", padded.c_str());
    std::fflush(out_);
    drawn_ = line;
}

void ProgressBar::erase()
{
    if (drawn_.empty())
        return;
    std::fprintf(out_, "\r%s\r", std::string(codepage::text::display_width(drawn_), ' ').c_str());
    std::fflush(out_);
    drawn_.clear();
}

} // namespace writer
