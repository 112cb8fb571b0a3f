// The CRC-16 of a block on the host, fast. Both ways give the byte-at-a-time CRC
// exactly:
// - sliced (crc16/sliced.h): sixteen independent lookups fold sixteen bytes;
// - folded, where the processor multiplies without carries (x86 PCLMULQDQ): the
//   CRC-16 with polynomial P is the CRC-32 with P x^16, whose low half a reflected
//   register holds, so the block is folded 16 bytes at a time onto a 128-bit remainder
//   congruent modulo P x^16, and the table finishes over that remainder and the tail;
//   four remainders side by side, or eight in 256-bit registers where the processor
//   multiplies those (VPCLMULQDQ), keep the multiplier busy.
#include "crc16/folded.h"

#include "crc16/sliced.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace crc16 {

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

// Moving a remainder on by d bits: its first 64 bits (its high-degree half) move on by
// d + 64 and the other half by d. A reflected product comes out one degree low, hence
// one less.
constexpr __m128i fold_by(int d)
{
    return __m128i{static_cast<long long>(fold_constant(d + 63)), static_cast<long long>(fold_constant(d - 1))};
}

__attribute__((target("pclmul,sse2"))) inline __m128i fold(__m128i x, __m128i k, __m128i next)
{
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

__attribute__((target("pclmul,sse2"))) inline __m128i load(const uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

__attribute__((target("pclmul,sse2"))) uint16_t folded_128(const uint8_t* p, uint32_t n, uint16_t crc)
{
    if (n < 32)
        return sliced(p, n, crc);
    const __m128i by16 = fold_by(128);
    __m128i x = _mm_xor_si128(load(p), _mm_cvtsi32_si128(crc));
    p += 16;
    n -= 16;
    // Four remainders, 64 bytes apart, so that four multiplications are under way at
    // once rather than each waiting for the last; then folded into one.
    if (n >= 112) {
        const __m128i by64 = fold_by(512);
        __m128i y = load(p), z = load(p + 16), w = load(p + 32);
        for (p += 48, n -= 48; n >= 64; p += 64, n -= 64) {
            x = fold(x, by64, load(p));
            y = fold(y, by64, load(p + 16));
            z = fold(z, by64, load(p + 32));
            w = fold(w, by64, load(p + 48));
        }
        x = fold(fold(fold(x, by16, y), by16, z), by16, w);
    }
    for (; n >= 16; p += 16, n -= 16)
        x = fold(x, by16, load(p));
    uint8_t remainder[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(remainder), x);
    return sliced(p, n, sliced(remainder, 16, 0));
}

// The same with 256-bit registers, two remainders in each, where the processor
// multiplies two pairs at once (VPCLMULQDQ): eight remainders, 32 bytes apart in pairs,
// 128 bytes per step; then folded into one, in order, and on as above.
__attribute__((target("vpclmulqdq,avx2,pclmul"))) inline __m256i wide_load(const uint8_t* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

__attribute__((target("vpclmulqdq,avx2,pclmul"))) inline __m256i wide_fold(__m256i x, __m256i k, __m256i next)
{
    const __m256i first = _mm256_clmulepi64_epi128(x, k, 0x00);
    return _mm256_xor_si256(_mm256_xor_si256(first, _mm256_clmulepi64_epi128(x, k, 0x11)), next);
}

__attribute__((target("vpclmulqdq,avx2,pclmul"))) uint16_t folded_256(const uint8_t* p, uint32_t n, uint16_t crc)
{
    if (n < 256)
        return folded_128(p, n, crc);
    const __m256i by128 = _mm256_broadcastsi128_si256(fold_by(1024));
    __m256i r[4];
    r[0] = _mm256_xor_si256(wide_load(p), _mm256_zextsi128_si256(_mm_cvtsi32_si128(crc)));
    for (int i = 1; i < 4; ++i)
        r[i] = wide_load(p + 32 * i);
    for (p += 128, n -= 128; n >= 128; p += 128, n -= 128)
        for (int i = 0; i < 4; ++i)
            r[i] = wide_fold(r[i], by128, wide_load(p + 32 * i));
    const __m128i by16 = fold_by(128);
    __m128i x = _mm256_castsi256_si128(r[0]);
    x = fold(x, by16, _mm256_extracti128_si256(r[0], 1));
    for (int i = 1; i < 4; ++i) {
        x = fold(x, by16, _mm256_castsi256_si128(r[i]));
        x = fold(x, by16, _mm256_extracti128_si256(r[i], 1));
    }
    for (; n >= 16; p += 16, n -= 16)
        x = fold(x, by16, load(p));
    uint8_t remainder[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(remainder), x);
    return sliced(p, n, sliced(remainder, 16, 0));
}

bool can_fold() { return __builtin_cpu_supports("pclmul"); }
bool can_fold_wide() { return __builtin_cpu_supports("vpclmulqdq") && __builtin_cpu_supports("avx2"); }
#else
uint16_t folded_128(const uint8_t* p, uint32_t n, uint16_t crc) { return sliced(p, n, crc); }
uint16_t folded_256(const uint8_t* p, uint32_t n, uint16_t crc) { return sliced(p, n, crc); }
bool can_fold() { return false; }
bool can_fold_wide() { return false; }
#endif

} // namespace

uint16_t sliced(const uint8_t* p, uint32_t n, uint16_t crc) { return update_sliced(p, n, crc); }

uint16_t folded(const uint8_t* p, uint32_t n, uint16_t crc) { return can_fold() ? folded_128(p, n, crc) : sliced(p, n, crc); }

uint16_t folded_wide(const uint8_t* p, uint32_t n, uint16_t crc)
{
    return can_fold_wide() ? folded_256(p, n, crc) : folded(p, n, crc);
}

uint16_t fastest(const uint8_t* p, uint32_t n, uint16_t crc)
{
    static uint16_t (*const way)(const uint8_t*, uint32_t, uint16_t) =
        can_fold_wide() ? folded_256 : can_fold() ? folded_128 : sliced;
    return way(p, n, crc);
}

} // namespace crc16
