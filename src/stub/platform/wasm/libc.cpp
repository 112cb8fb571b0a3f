// The library routines clang calls even in freestanding code. With bulk memory on,
// the builtins here become the engine's own memory.copy and memory.fill.
#include <cstddef>
#include <cstdint>

extern "C" {

void* memcpy(void* destination, const void* source, size_t n)
{
    __builtin_memcpy(destination, source, n);
    return destination;
}

void* memmove(void* destination, const void* source, size_t n)
{
    __builtin_memmove(destination, source, n);
    return destination;
}

void* memset(void* destination, int value, size_t n)
{
    __builtin_memset(destination, value, n);
    return destination;
}

int memcmp(const void* a, const void* b, size_t n)
{
    auto* p = static_cast<const uint8_t*>(a);
    auto* q = static_cast<const uint8_t*>(b);
    for (; n; --n, ++p, ++q)
        if (*p != *q)
            return *p - *q;
    return 0;
}

} // extern "C"
