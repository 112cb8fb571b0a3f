// The progress bar of selfx make: drawn in place, redrawn only on change, erased
// without a trace, and silent when not shown.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "writer/progress.h"

namespace {

// What the bar wrote to a scratch stream.
template <typename Use>
std::string written(bool shown, Use use)
{
    std::FILE* f = std::tmpfile();
    {
        writer::ProgressBar bar(f, 1000, shown);
        use(bar);
    }
    std::string text(static_cast<size_t>(std::ftell(f)), '\0');
    std::rewind(f);
    text.resize(std::fread(text.data(), 1, text.size(), f));
    std::fclose(f);
    return text;
}

TEST(ProgressBar, RedrawsInPlaceOnlyWhenItChanges)
{
    const std::string text = written(true, [](writer::ProgressBar& bar) {
        bar.update(0, "A.TXT");
        bar.update(1, "A.TXT"); // still 0%: nothing drawn
        bar.update(500, "LONGNAME.TXT");
        bar.update(1000, "B");  // shorter: padded over the longer line
    });
    const std::string empty(30, ' ');
    const std::string half = std::string(15, '#') + std::string(15, ' ');
    const std::string at0 = "[" + empty + "]   0%  A.TXT";
    const std::string at50 = "[" + half + "]  50%  LONGNAME.TXT";
    const std::string at100 = "[" + std::string(30, '#') + "] 100%  B";
    const std::string pad(at50.size() - at100.size(), ' ');
    // The destructor takes the bar off the line.
    EXPECT_EQ(text, "\r" + at0 + "\r" + at50 + "\r" + at100 + pad + "\r" + std::string(at100.size(), ' ') + "\r");
}

TEST(ProgressBar, EraseLeavesTheLineCleanAndHiddenBarWritesNothing)
{
    const std::string line = "[" + std::string(30, ' ') + "]   0%  A";
    EXPECT_EQ(written(true, [](writer::ProgressBar& bar) {
                  bar.erase(); // nothing drawn yet
                  bar.update(0, "A");
                  bar.erase();
                  bar.erase();
              }),
              "\r" + line + "\r" + std::string(line.size(), ' ') + "\r");
    EXPECT_EQ(written(false, [](writer::ProgressBar& bar) {
                  bar.update(0, "A");
                  bar.update(700, "A");
                  bar.erase();
              }),
              "");
}

} // namespace
