// The CRC-16 of a block on the host, fast. Every way gives the byte-at-a-time CRC
// exactly:
// - sliced (crc16/sliced.h): sixteen independent lookups fold sixteen bytes;
// - folded, where the processor multiplies without carries (x86 PCLMULQDQ): the
//   CRC-16 with polynomial P is the CRC-32 with P x^16, whose low half a reflected
//   register holds, so the block is folded 16 bytes at a time onto a 128-bit remainder
//   congruent modulo P x^16, and the table finishes over that remainder and the tail;
//   four remainders side by side, or eight in 256-bit registers where the processor
//   multiplies those (VPCLMULQDQ), or sixteen in 512-bit ones (with AVX-512), keep the
//   multiplier busy;
// - stepped (crc16/stepped.cpp), where the processor has affine transforms in 512-bit
//   registers (GFNI): fastest where it has them, some 2.5 times the widest fold.
#include "crc16/folded.h"

#include "crc16/sliced.h"
#include "crc16/stepped.h"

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
// 128 bytes per step; then folded into one, in order, and on as above. The four
// registers are four variables, not an array, so that they stay in registers.
__attribute__((target("vpclmulqdq,avx2,pclmul"))) inline __m256i wide_load(const uint8_t* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

__attribute__((target("vpclmulqdq,avx2,pclmul"))) inline __m256i wide_fold(__m256i x, __m256i k, __m256i next)
{
    const __m256i first = _mm256_clmulepi64_epi128(x, k, 0x00);
    return _mm256_xor_si256(_mm256_xor_si256(first, _mm256_clmulepi64_epi128(x, k, 0x11)), next);
}

__attribute__((target("vpclmulqdq,avx2,pclmul"))) inline __m128i fold_halves(__m128i x, __m256i r)
{
    const __m128i by16 = fold_by(128);
    x = fold(x, by16, _mm256_castsi256_si128(r));
    return fold(x, by16, _mm256_extracti128_si256(r, 1));
}

__attribute__((target("vpclmulqdq,avx2,pclmul"))) uint16_t folded_256(const uint8_t* p, uint32_t n, uint16_t crc)
{
    if (n < 256)
        return folded_128(p, n, crc);
    const __m256i by128 = _mm256_broadcastsi128_si256(fold_by(1024));
    __m256i r0 = _mm256_xor_si256(wide_load(p), _mm256_zextsi128_si256(_mm_cvtsi32_si128(crc)));
    __m256i r1 = wide_load(p + 32), r2 = wide_load(p + 64), r3 = wide_load(p + 96);
    for (p += 128, n -= 128; n >= 128; p += 128, n -= 128) {
        r0 = wide_fold(r0, by128, wide_load(p));
        r1 = wide_fold(r1, by128, wide_load(p + 32));
        r2 = wide_fold(r2, by128, wide_load(p + 64));
        r3 = wide_fold(r3, by128, wide_load(p + 96));
    }
    __m128i x = fold(_mm256_castsi256_si128(r0), fold_by(128), _mm256_extracti128_si256(r0, 1));
    x = fold_halves(fold_halves(fold_halves(x, r1), r2), r3);
    const __m128i by16 = fold_by(128);
    for (; n >= 16; p += 16, n -= 16)
        x = fold(x, by16, load(p));
    uint8_t remainder[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(remainder), x);
    return sliced(p, n, sliced(remainder, 16, 0));
}

// And with 512-bit registers, four remainders in each: sixteen, 256 bytes per step;
// the four registers folded into one 64 bytes at a time, its four remainders on as above.
#define SELFX_CRC_WIDEST "vpclmulqdq,avx512f,avx512vl,avx2,pclmul"

__attribute__((target(SELFX_CRC_WIDEST))) inline __m512i widest_load(const uint8_t* p)
{
    return _mm512_loadu_si512(p);
}

__attribute__((target(SELFX_CRC_WIDEST))) inline __m512i widest_fold(__m512i x, __m512i k, __m512i next)
{
    const __m512i first = _mm512_clmulepi64_epi128(x, k, 0x00);
    return _mm512_ternarylogic_epi64(first, _mm512_clmulepi64_epi128(x, k, 0x11), next, 0x96); // a ^ b ^ c
}

__attribute__((target(SELFX_CRC_WIDEST))) uint16_t folded_512(const uint8_t* p, uint32_t n, uint16_t crc)
{
    if (n < 512)
        return folded_256(p, n, crc);
    const __m512i by256 = _mm512_broadcast_i32x4(fold_by(2048));
    __m512i r0 = _mm512_xor_si512(widest_load(p), _mm512_zextsi128_si512(_mm_cvtsi32_si128(crc)));
    __m512i r1 = widest_load(p + 64), r2 = widest_load(p + 128), r3 = widest_load(p + 192);
    for (p += 256, n -= 256; n >= 256; p += 256, n -= 256) {
        r0 = widest_fold(r0, by256, widest_load(p));
        r1 = widest_fold(r1, by256, widest_load(p + 64));
        r2 = widest_fold(r2, by256, widest_load(p + 128));
        r3 = widest_fold(r3, by256, widest_load(p + 192));
    }
    const __m512i by64 = _mm512_broadcast_i32x4(fold_by(512));
    const __m512i r = widest_fold(widest_fold(widest_fold(r0, by64, r1), by64, r2), by64, r3);
    __m128i x = fold(_mm512_castsi512_si128(r), fold_by(128), _mm512_extracti32x4_epi32(r, 1));
    x = fold_halves(x, _mm512_extracti64x4_epi64(r, 1));
    const __m128i by16 = fold_by(128);
    for (; n >= 16; p += 16, n -= 16)
        x = fold(x, by16, load(p));
    uint8_t remainder[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(remainder), x);
    return sliced(p, n, sliced(remainder, 16, 0));
}

bool can_fold() { return __builtin_cpu_supports("pclmul"); }
bool can_fold_wide() { return __builtin_cpu_supports("vpclmulqdq") && __builtin_cpu_supports("avx2"); }
bool can_fold_widest()
{
    return can_fold_wide() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
}
#else
uint16_t folded_128(const uint8_t* p, uint32_t n, uint16_t crc) { return sliced(p, n, crc); }
uint16_t folded_256(const uint8_t* p, uint32_t n, uint16_t crc) { return sliced(p, n, crc); }
uint16_t folded_512(const uint8_t* p, uint32_t n, uint16_t crc) { return sliced(p, n, crc); }
bool can_fold() { return false; }
bool can_fold_wide() { return false; }
bool can_fold_widest() { return false; }
#endif

} // namespace

uint16_t sliced(const uint8_t* p, uint32_t n, uint16_t crc) { return update_sliced(p, n, crc); }

uint16_t folded(const uint8_t* p, uint32_t n, uint16_t crc) { return can_fold() ? folded_128(p, n, crc) : sliced(p, n, crc); }

uint16_t folded_wide(const uint8_t* p, uint32_t n, uint16_t crc)
{
    return can_fold_wide() ? folded_256(p, n, crc) : folded(p, n, crc);
}

uint16_t folded_widest(const uint8_t* p, uint32_t n, uint16_t crc)
{
    return can_fold_widest() ? folded_512(p, n, crc) : folded_wide(p, n, crc);
}

uint16_t stepped(const uint8_t* p, uint32_t n, uint16_t crc)
{
    return can_step() ? stepped_512(p, n, crc) : folded_widest(p, n, crc);
}

uint16_t fastest(const uint8_t* p, uint32_t n, uint16_t crc)
{
    static uint16_t (*const way)(const uint8_t*, uint32_t, uint16_t) =
        can_step()          ? stepped_512
        : can_fold_widest() ? folded_512
        : can_fold_wide()   ? folded_256
        : can_fold()        ? folded_128
                            : sliced;
    return way(p, n, crc);
}

} // namespace crc16
