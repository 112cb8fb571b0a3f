// The CRC-16 in byte lanes stepped by affine transforms (x86 GFNI): the CRC is linear,
// so lane j of 256 keeps the register of bytes j, j + 256, j + 512, ... alone, and a step
// moves every lane's 16 bits on by 256 zero bytes, a 16 x 16 bit matrix, as four 8 x 8
// ones that GF2P8AFFINEQB applies to 64 bytes at once, and adds the lane's next byte.
// Four such transforms a 64-byte register cost less than the two carry-less products
// that fold the same 64 bytes. At the end the lanes are joined in halves: lane j + h
// onto lane j moved on by h bytes, down to one.
#include "crc16/stepped.h"

#include "crc16/crc16.h"
#include "crc16/folded.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace crc16 {

#if defined(__x86_64__) || defined(__i386__)
namespace {

constexpr uint16_t after_zeros(uint16_t crc, int count)
{
    for (int i = 0; i < count; ++i)
        crc = static_cast<uint16_t>((crc >> 8) ^ CrcTable.entry[crc & 0xFF]);
    return crc;
}

// What count zero bytes do to a lane's register, as the transform takes a matrix: the
// bits that give bit i of a result byte in byte 7 - i of a word; one matrix from each
// byte of the register to each.
struct Step {
    uint64_t low_from_low, low_from_high, high_from_low, high_from_high;
};

constexpr uint64_t matrix(int count, int from, int to)
{
    uint64_t m = 0;
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 8; ++k)
            if (after_zeros(static_cast<uint16_t>(1u << (from + k)), count) >> (to + i) & 1)
                m |= 1ull << (8 * (7 - i) + k);
    return m;
}

constexpr Step step_by(int count)
{
    return {matrix(count, 0, 0), matrix(count, 8, 0), matrix(count, 0, 8), matrix(count, 8, 8)};
}

#define SELFX_CRC_STEPPED "gfni,avx512f,avx512bw"

// Lanes in two registers: their low bytes and their high bytes.
struct Lanes {
    __m512i low, high;
};

__attribute__((target(SELFX_CRC_STEPPED))) inline __m512i broadcast(uint64_t m)
{
    return _mm512_set1_epi64(static_cast<long long>(m));
}

__attribute__((target(SELFX_CRC_STEPPED))) inline __m512i times(__m512i x, __m512i m)
{
    return _mm512_gf2p8affine_epi64_epi8(x, m, 0);
}

// Every lane moved on by s, and b added.
__attribute__((target(SELFX_CRC_STEPPED))) inline Lanes step(Lanes r, const Step& s, Lanes b)
{
    const __m512i low = _mm512_ternarylogic_epi64(times(r.low, broadcast(s.low_from_low)),
                                                  times(r.high, broadcast(s.low_from_high)), b.low, 0x96);
    const __m512i high = _mm512_ternarylogic_epi64(times(r.low, broadcast(s.high_from_low)),
                                                   times(r.high, broadcast(s.high_from_high)), b.high, 0x96);
    return {low, high};
}

// Lane j + Bytes in lane j's place.
template <int Bytes>
__attribute__((target(SELFX_CRC_STEPPED))) inline __m512i down(__m512i x)
{
    if constexpr (Bytes == 32)
        return _mm512_shuffle_i64x2(x, x, 0xEE);
    else if constexpr (Bytes == 16)
        return _mm512_shuffle_i64x2(x, x, 0x01);
    else
        return _mm512_bsrli_epi128(x, Bytes);
}

// Lane j + Bytes onto lane j, which moves on by Bytes (s).
template <int Bytes>
__attribute__((target(SELFX_CRC_STEPPED))) inline Lanes halve(Lanes r, const Step& s)
{
    return step(r, s, {down<Bytes>(r.low), down<Bytes>(r.high)});
}

constexpr Step By256 = step_by(256), By128 = step_by(128), By64 = step_by(64), By32 = step_by(32),
               By16 = step_by(16), By8 = step_by(8), By4 = step_by(4), By2 = step_by(2), By1 = step_by(1);

} // namespace

__attribute__((target(SELFX_CRC_STEPPED))) uint16_t stepped_512(const uint8_t* p, uint32_t n, uint16_t crc)
{
    if (n < 512)
        return folded_widest(p, n, crc);
    const __m512i zero = _mm512_setzero_si512();
    // The register that comes in is the first two bytes' to add.
    Lanes a{_mm512_xor_si512(_mm512_loadu_si512(p), _mm512_zextsi128_si512(_mm_cvtsi32_si128(crc))), zero};
    Lanes b{_mm512_loadu_si512(p + 64), zero}, c{_mm512_loadu_si512(p + 128), zero};
    Lanes d{_mm512_loadu_si512(p + 192), zero};
    for (p += 256, n -= 256; n >= 256; p += 256, n -= 256) {
        a = step(a, By256, {_mm512_loadu_si512(p), zero});
        b = step(b, By256, {_mm512_loadu_si512(p + 64), zero});
        c = step(c, By256, {_mm512_loadu_si512(p + 128), zero});
        d = step(d, By256, {_mm512_loadu_si512(p + 192), zero});
    }
    // Lane j stands 256 - j bytes from the end of the last block.
    Lanes r = step(step(a, By128, c), By64, step(b, By128, d));
    r = halve<1>(halve<2>(halve<4>(halve<8>(halve<16>(halve<32>(r, By32), By16), By8), By4), By2), By1);
    // One lane left, a byte from the end.
    const uint8_t low = static_cast<uint8_t>(_mm_cvtsi128_si32(_mm512_castsi512_si128(r.low)));
    const uint8_t high = static_cast<uint8_t>(_mm_cvtsi128_si32(_mm512_castsi512_si128(r.high)));
    return folded(p, n, static_cast<uint16_t>(high ^ CrcTable.entry[low]));
}

bool can_step()
{
    return __builtin_cpu_supports("gfni") && __builtin_cpu_supports("avx512f") &&
           __builtin_cpu_supports("avx512bw");
}
#else
uint16_t stepped_512(const uint8_t* p, uint32_t n, uint16_t crc) { return folded_widest(p, n, crc); }
bool can_step() { return false; }
#endif

} // namespace crc16
