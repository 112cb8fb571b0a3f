// The few library routines that GCC calls even in freestanding code.
#include <cstddef>
#include <cstdint>

extern "C" {

void* memcpy(void* destination, const void* source, size_t n)
{
    auto* d = static_cast<uint8_t*>(destination);
    auto* s = static_cast<const uint8_t*>(source);
    while (n--)
        *d++ = *s++;
    return destination;
}

// The lower address decides the direction: a destination below the source is copied upwards,
// anything else from the last byte down, so that in an overlap no source byte is overwritten
// before it is read.
void* memmove(void* destination, const void* source, size_t n)
{
    auto* d = static_cast<uint8_t*>(destination);
    auto* s = static_cast<const uint8_t*>(source);
    if (d < s) {
        while (n--)
            *d++ = *s++;
    } else {
        // The test has already lowered n when the body uses it, so indexes run from n - 1 to 0.
        while (n--)
            d[n] = s[n];
    }
    return destination;
}

void* memset(void* destination, int value, size_t n)
{
    auto* d = static_cast<uint8_t*>(destination);
    while (n--)
        *d++ = static_cast<uint8_t>(value);
    return destination;
}

// Bytes compare as unsigned: 0x80 against 0x7F gives 1.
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
