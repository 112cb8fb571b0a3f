#include "host/string_history_pages.h"

#include <algorithm>
#include <cstdint>

#include "os/os.h"

namespace host {

namespace {

// The decoder's string history is megabytes that every large entry runs through,
// and new memory comes a 4 KB page at a time, each on a fault of its own; the kernel
// gives it 2 MB pages instead where it is asked to. Only a hint: it may not.
void offer_huge_pages()
{
    static const bool once = [] {
        constexpr uintptr_t Huge = 2 * history::WindowMax;
        const uintptr_t from = reinterpret_cast<uintptr_t>(&history::History);
        const uintptr_t start = (from + Huge - 1) & ~(Huge - 1);
        const uintptr_t end = (from + sizeof history::History) & ~(Huge - 1);
        if (start < end)
            os::offer_huge_pages(reinterpret_cast<void*>(start), end - start);
        return true;
    }();
    (void)once;
}

} // namespace

void use_string_history(const Machine& m)
{
    history::WindowBytes = std::min(m.string_history_window, history::WindowMax);
    offer_huge_pages();
}

} // namespace host
