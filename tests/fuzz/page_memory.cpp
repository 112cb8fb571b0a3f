/*
 * Models a linear memory by reserving a fixed address range without access and opening a growing
 * prefix of it. Committed and Limit are the only state, so one instance exists at a time. reset
 * must come first: it makes the reservation and sets the limit that grow checks.
 */
#include "page_memory.h"

#include <sanitizer/asan_interface.h>
#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>

namespace page_memory {

namespace {

constexpr uint64_t PageBytes = 65536;
// Room reserved above Base; the sanitizer's low memory ends below 2 GiB.
constexpr uint64_t Reserved = 512ull << 20;

uint64_t Committed; // bytes above Base
uint64_t Limit;

uint8_t* at(uint64_t offset) { return reinterpret_cast<uint8_t*>(Base + offset); }

void reserve()
{
    static const bool done = [] {
        // NOREPLACE keeps existing mappings; kernels that ignore the flag may map elsewhere, hence
        // the address comparison.
        void* p = ::mmap(at(0), Reserved, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE,
                         -1, 0);
        if (p != at(0)) {
            std::fprintf(stderr, "page_memory: cannot reserve the linear memory at %#lx\n",
                         static_cast<unsigned long>(Base));
            std::abort();
        }
        return true;
    }();
    (void)done;
}

} // namespace

uint32_t pages() { return static_cast<uint32_t>((Base + Committed) / PageBytes); }

uint32_t grow(uint32_t delta)
{
    const uint32_t old = pages();
    // The product is 64-bit, so a huge delta fails the limit test instead of wrapping.
    const uint64_t wanted = Committed + delta * PageBytes;
    if (wanted > Limit)
        return static_cast<uint32_t>(-1);
    if (delta != 0 && ::mprotect(at(Committed), wanted - Committed, PROT_READ | PROT_WRITE) != 0)
        std::abort();
    Committed = wanted;
    return old;
}

void reset(uint32_t limit)
{
    reserve();
    if (Committed != 0) {
        // Uses the old Committed, so it must precede the zeroing below.
        ASAN_UNPOISON_MEMORY_REGION(at(0), Committed);
        ::madvise(at(0), Committed, MADV_DONTNEED); // zeroed, as a new instance's memory is
        ::mprotect(at(0), Committed, PROT_NONE);
    }
    Committed = 0;
    // Rounds down to whole pages: 200000 becomes 196608.
    Limit = limit < Reserved ? limit / PageBytes * PageBytes : Reserved;
}

bool holds(const void* p, uint64_t n)
{
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    // Subtracting avoids overflow in a + n.
    return a >= Base && a - Base <= Committed && n <= Committed - (a - Base);
}

void poison_from(const void* from)
{
    const uintptr_t a = reinterpret_cast<uintptr_t>(from);
    if (a >= Base && a - Base < Committed)
        ASAN_POISON_MEMORY_REGION(from, Committed - (a - Base));
}

void unpoison_all() { ASAN_UNPOISON_MEMORY_REGION(at(0), Committed); }

} // namespace page_memory
