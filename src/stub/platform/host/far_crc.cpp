// The CRC-16 over a block of the simulated machine's memory. Both ways give the
// byte-at-a-time CRC exactly:
// - sliced (output/crc16_sliced.h): sixteen independent lookups fold sixteen bytes;
// - folded, where the processor multiplies without carries (x86 PCLMULQDQ): the
//   CRC-16 with polynomial P is the CRC-32 with P x^16, whose low half a reflected
//   register holds, so the block is folded 16 bytes at a time onto a 128-bit remainder
//   congruent modulo P x^16, and the table finishes over that remainder and the tail.
#include "far_memory.h"
#include "output/crc16_sliced.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace far {

namespace {

#if defined(__x86_64__) || defined(__i386__)
// x^d mod (x^16 + x^15 + x^2 + 1) x^16, as a reflected 64-bit operand: the
// coefficient of x^e in bit 63 - e.
constexpr uint64_t fold_constant(int d)
{
    uint64_t r = 1;
    for (int i = 0; i < d; ++i) {
        r <<= 1;
        if (r & (1ull << 32))
            r ^= 0x180050000ull;
    }
    uint64_t reflected = 0;
    for (int e = 0; e < 32; ++e)
        if (r & (1ull << e))
            reflected |= 1ull << (63 - e);
    return reflected;
}

// The first 64 bits of the remainder (its high-degree half) move on by 192 bits and
// the other half by 128. A reflected product comes out one degree low, hence one less.
constexpr uint64_t FoldFirstHalf = fold_constant(191);
constexpr uint64_t FoldSecondHalf = fold_constant(127);

__attribute__((target("pclmul,sse2"))) uint16_t folded(const uint8_t* p, uint32_t n, uint16_t crc)
{
    if (n < 32)
        return crc16_sliced(p, n, crc);
    __m128i x = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), _mm_cvtsi32_si128(crc));
    const __m128i k = _mm_set_epi64x(static_cast<long long>(FoldSecondHalf), static_cast<long long>(FoldFirstHalf));
    for (p += 16, n -= 16; n >= 16; p += 16, n -= 16) {
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        x = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
    }
    uint8_t remainder[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(remainder), x);
    return crc16_sliced(p, n, crc16_sliced(remainder, 16, 0));
}

bool can_fold() { return __builtin_cpu_supports("pclmul"); }
#else
uint16_t folded(const uint8_t* p, uint32_t n, uint16_t crc) { return crc16_sliced(p, n, crc); }
bool can_fold() { return false; }
#endif

} // namespace

uint16_t crc16_sliced(const uint8_t* p, uint32_t n, uint16_t crc) { return crc16::update_sliced(p, n, crc); }

uint16_t crc16_folded(const uint8_t* p, uint32_t n, uint16_t crc) { return can_fold() ? folded(p, n, crc) : crc16_sliced(p, n, crc); }

uint16_t crc16_of_block(uint16_t segment, uint16_t count, uint16_t crc)
{
    static const bool fold = can_fold();
    const uint8_t* p = address(segment, 0);
    return fold ? folded(p, count, crc) : crc16_sliced(p, count, crc);
}

} // namespace far
