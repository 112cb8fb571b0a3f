// What the tests share beside running the stub (stub_runner.h): bytes made to order,
// text and bytes each from the other, and the selfx tool they run.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

namespace testing_support {

using Bytes = std::vector<uint8_t>;

#ifdef SELFX_BINARY // the test programs that run the tool are told where it is
inline const std::string Selfx = SELFX_BINARY;
#endif

// AddressSanitizer's shadow and quarantine count in a process's peak memory.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool UnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool UnderAddressSanitizer = true;
#else
inline constexpr bool UnderAddressSanitizer = false;
#endif
#else
inline constexpr bool UnderAddressSanitizer = false;
#endif

inline Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }
inline std::string text_of(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
// Bytes written as numbers: bytes({0x1A, 0x02, 'A'}).
inline Bytes bytes(std::initializer_list<int> list) { return Bytes(list.begin(), list.end()); }

inline Bytes repeated(size_t count, uint8_t byte) { return Bytes(count, byte); }

inline Bytes joined(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Bytes that no method codes smaller, the same for the same seed.
inline Bytes random_bytes(size_t size, uint32_t seed = 11)
{
    std::mt19937 random(seed);
    Bytes out(size);
    for (uint8_t& b : out)
        b = static_cast<uint8_t>(random());
    return out;
}

// Words drawn at random until there are `size` bytes or more: text of a few
// strings, which the coders' tables fill with.
template <size_t N>
inline Bytes random_words(const char* const (&words)[N], size_t size, uint32_t seed)
{
    std::mt19937 random(seed);
    std::string text;
    while (text.size() < size)
        text += words[random() % N];
    return bytes_of(text);
}

// Like a program: records of small numbers, runs of zeros, a few code-like strings over
// and over, random bytes. An LZW table fills in a few kilobytes and is cleared every few
// more, and many clear trials come out close.
inline Bytes program_like(size_t bytes)
{
    std::mt19937 random(1985);
    static const Bytes Strings[] = {{0x55, 0x8B, 0xEC}, {0xB4, 0x4C, 0xCD, 0x21}, Bytes(6, 0x90), {'M', 'Z', 0x90, 0}};
    Bytes out;
    while (out.size() < bytes) {
        const unsigned kind = random() % 10;
        if (kind < 3) {
            for (unsigned n = 4 + random() % 28; n > 0; --n)
                out.push_back(static_cast<uint8_t>(random() % 16));
        } else if (kind < 5) {
            out.insert(out.end(), 8 + random() % 192, 0);
        } else if (kind < 7) {
            const Bytes& s = Strings[random() % 4];
            for (unsigned n = 1 + random() % 4; n > 0; --n)
                out.insert(out.end(), s.begin(), s.end());
        } else {
            for (unsigned n = 4 + random() % 60; n > 0; --n)
                out.push_back(static_cast<uint8_t>(random()));
        }
    }
    out.resize(bytes);
    return out;
}

// The resident bytes of the mapping that starts at `at`, from /proc/self/smaps.
inline size_t resident_bytes(const void* at)
{
    std::ifstream smaps("/proc/self/smaps");
    const uintptr_t start = reinterpret_cast<uintptr_t>(at);
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        uintptr_t from = 0, to = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx ", &from, &to) == 2)
            inside = from == start;
        else if (inside && line.compare(0, 4, "Rss:") == 0)
            return std::stoul(line.substr(4)) * 1024;
    }
    return 0;
}

inline bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

} // namespace testing_support
