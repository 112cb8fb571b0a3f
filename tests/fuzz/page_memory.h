// The page's linear memory on the host, for the wasm platform's files built natively.
// It starts where the module's own memory ends (__heap_base, given to the linker at
// Base), below 4 GiB as a wasm32 address is, and only what memory.grow has committed
// can be read or written, as in the browser: a byte beyond it faults at once.
// Force-included before the wasm platform's files, so that memory.size and
// memory.grow reach this model.
#pragma once
#include <cstddef>
#include <cstdint>

namespace page_memory {

// __heap_base: what lies below stands for the module's own memory (the host's
// statics play it), what lies above is the page's.
inline constexpr uintptr_t Base = 0x40000000;

// memory.size in 64 KiB pages, counted from address 0 as the module counts them.
uint32_t pages();
// memory.grow: the old size, or -1 when the browser gives no more.
uint32_t grow(uint32_t delta);

// A fresh instance: nothing committed above Base, and growth refused beyond `limit`
// bytes above it.
void reset(uint32_t limit);
// Whether [p, p + n) lies in committed memory above Base.
bool holds(const void* p, uint64_t n);
// Marks the committed bytes from `from` on unreadable for the sanitizer, or readable
// again: what the page has not handed the module yet.
void poison_from(const void* from);
void unpoison_all();

} // namespace page_memory

#define __builtin_wasm_memory_size(index) page_memory::pages()
#define __builtin_wasm_memory_grow(index, delta) page_memory::grow(delta)
