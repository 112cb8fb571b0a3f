// Method 4 through the whole stub: the tree, the code bits, the run-length rule of its
// own, and damaged data that must end the entry instead of looping.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "decoder_support.h"
#include "format/methods.h"

using namespace decoder_support;
using testing_support::crc_of;
using testing_support::joined;
using testing_support::repeated;

namespace {

constexpr int End = 256;
constexpr uint8_t Squeezed = format::method::Squeezed;

// A squeezed stream of symbols (bytes, and End) over a balanced tree of the symbols
// used. extra_nodes appends unreachable nodes; whole_words pads the bits to a word.
struct Squeezer {
    std::vector<std::array<uint16_t, 2>> nodes;
    std::map<int, std::string> codes;

    uint16_t build(const std::vector<int>& symbols, const std::string& path)
    {
        if (symbols.size() == 1) {
            codes[symbols[0]] = path;
            return symbols[0] == End ? 0xFEFF : static_cast<uint16_t>(0xFFFF - symbols[0]);
        }
        uint16_t index = static_cast<uint16_t>(nodes.size());
        nodes.push_back({});
        std::vector<int> low(symbols.begin(), symbols.begin() + symbols.size() / 2);
        std::vector<int> high(symbols.begin() + symbols.size() / 2, symbols.end());
        uint16_t zero = build(low, path + "0");
        uint16_t one = build(high, path + "1");
        nodes[index] = {zero, one};
        return index;
    }
};

Bytes squeeze(const std::vector<int>& symbols, int extra_nodes = 0, bool whole_words = true)
{
    std::vector<int> used(symbols);
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    Squeezer s;
    if (used.size() == 1) { // a root whose two children are the one symbol
        s.nodes.push_back({});
        uint16_t leaf = s.build(used, "0");
        s.nodes[0] = {leaf, leaf};
    } else {
        s.build(used, "");
    }
    for (int i = 0; i < extra_nodes; ++i)
        s.nodes.push_back({0xFEFF, 0xFEFF});
    Bytes out;
    auto put16 = [&](uint16_t v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    put16(static_cast<uint16_t>(s.nodes.size()));
    for (auto& n : s.nodes) {
        put16(n[0]);
        put16(n[1]);
    }
    size_t bits = 0;
    Bytes code;
    for (int sym : symbols)
        for (char bit : s.codes.at(sym)) {
            if (bits % 8 == 0)
                code.push_back(0);
            if (bit == '1')
                code.back() |= static_cast<uint8_t>(1 << (bits % 8));
            ++bits;
        }
    if (whole_words && code.size() % 2)
        code.push_back(0);
    out.insert(out.end(), code.begin(), code.end());
    return out;
}

// The symbols of bytes that hold no 0x90, closed by the end.
std::vector<int> symbols_of(const Bytes& bytes)
{
    std::vector<int> s(bytes.begin(), bytes.end());
    s.push_back(End);
    return s;
}

} // namespace

TEST(DecoderSqueezed, SymbolsAndTheirRunLengthRule)
{
    struct Case {
        const char* what;
        std::vector<int> symbols;
        Bytes expected;
    } cases[] = {
        {"plain bytes", symbols_of(testing_support::bytes_of("hello, world")), testing_support::bytes_of("hello, world")},
        {"nothing but the end", {End}, {}},
        {"a run after an escaped marker repeats 0x90", {0x41, 0x90, 0x00, 0x90, 0x04, End}, {0x41, 0x90, 0x90, 0x90, 0x90}},
        {"a run after a run repeats its byte", {0x41, 0x90, 0x03, 0x90, 0x03, End}, repeated(5, 0x41)},
        {"a run first repeats 0", {0x90, 0x05, End}, repeated(4, 0)},
        {"a count of 1 adds nothing", {0x41, 0x90, 0x01, 0x42, End}, {0x41, 0x42}},
        {"a count of 0x90 is 144", {0x41, 0x90, 0x90, End}, repeated(144, 0x41)},
        {"a marker whose count is the end yields nothing", {0x41, 0x90, End}, {0x41}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expect_decodes(Squeezed, squeeze(c.symbols), c.expected);
    }
}

TEST(DecoderSqueezed, NodeCountLimits)
{
    std::vector<int> all;
    for (int b = 0; b < 256; ++b)
        all.push_back(b);
    all.push_back(End); // 257 symbols: 256 nodes
    // Every byte once, the marker escaped, over a tree that holds every symbol.
    std::vector<int> symbols;
    Bytes bytes;
    for (int b = 0; b < 256; ++b) {
        symbols.push_back(b);
        if (b == 0x90)
            symbols.push_back(0);
        bytes.push_back(static_cast<uint8_t>(b));
    }
    symbols.push_back(End);
    Bytes full = squeeze(all, 2);
    Bytes tree(full.begin(), full.begin() + 2 + 4 * 258);
    Bytes coded = squeeze(symbols, 2);
    ASSERT_EQ(full[0] | full[1] << 8, 258);
    ASSERT_EQ(Bytes(coded.begin(), coded.begin() + tree.size()), tree);
    expect_decodes(Squeezed, coded, bytes);

    for (uint16_t count : {259, 0, 0xFFFF}) {
        SCOPED_TRACE(count);
        Bytes data = full;
        data[0] = static_cast<uint8_t>(count);
        data[1] = static_cast<uint8_t>(count >> 8);
        Decoded d = decode_entry(Squeezed, data, 0);
        EXPECT_EQ(d.after, " - invalid decode tree count" + Bell);
        EXPECT_EQ(d.status, 1);
    }
    // Extracting to a file: the run ends with the file created and empty.
    testing_support::ScratchFolder folder;
    testing_support::EntrySpec e;
    e.method = Squeezed;
    e.data = {0x03, 0x01, 0, 0, 0, 0};
    folder.write("X.EXE", testing_support::self_extracting(testing_support::archive_of({e})));
    testing_support::StubRun r = testing_support::run_in(folder, "X.EXE", "");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(folder.read("A.TXT").empty());
}

TEST(DecoderSqueezed, EndCodeInTheFirstByteOfAWord)
{
    // One node: 'A' for a 0 bit, the end for a 1 bit. Seven 'A' and the end fill the
    // byte 0x80, the low byte of the last word.
    Bytes tree = {0x01, 0x00, 0xBE, 0xFF, 0xFF, 0xFE};
    struct Case {
        const char* what;
        Bytes bits;
    } cases[] = {
        {"the high byte is missing: the data ends there", {0x80}},
        {"the high byte and what follows are not decoded", {0x80, 0x00, 0x12, 0x34}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expect_decodes(Squeezed, joined({tree, c.bits}), repeated(7, 'A'));
    }
}

TEST(DecoderSqueezed, DamagedDataEndsTheEntry)
{
    Bytes text = testing_support::bytes_of("squeezed data that is cut short");
    Bytes whole = squeeze(symbols_of(text));
    // Cut at a word, the output is a true beginning of the text; cut inside one, the
    // missing high byte reads as 0 and may add a few wrong bytes before the end.
    struct Case {
        const char* what;
        Bytes data;
        bool beginning;
    } cases[] = {
        {"a child names a node never loaded", {0x01, 0x00, 0x01, 0x00, 0xFF, 0xFE, 0x00, 0x00}, true},
        {"a child far above the tree", {0x01, 0x00, 0x00, 0x7F, 0xFF, 0xFE, 0x00, 0x00}, true},
        {"the data ends at a word before the end code", Bytes(whole.begin(), whole.end() - 2), true},
        {"the data ends inside a word before the end code", Bytes(whole.begin(), whole.end() - 3), false},
        {"the data ends inside the tree", Bytes(whole.begin(), whole.begin() + 9), true},
        {"only half the node count", {0x01}, true},
        {"no data at all", {}, true},
        {"zeros where a loop of node 0 would never end", {0x01, 0x00, 0x00, 0x00, 0xFF, 0xFE, 0x00, 0x00, 0x00}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Decoded d = decode_entry(Squeezed, c.data, crc_of(text));
        ASSERT_GE(d.after.size(), CrcWarning.size());
        std::string output = d.after.substr(0, d.after.size() - CrcWarning.size());
        EXPECT_EQ(d.after.substr(output.size()), CrcWarning);
        EXPECT_LE(output.size(), text.size());
        if (c.beginning)
            EXPECT_EQ(text_of(text).substr(0, output.size()), output);
        EXPECT_EQ(d.status, 1);
    }
}

TEST(DecoderSqueezed, FlushesTheMomentTheBufferFills)
{
    // 36,864 bytes fill the OutputBuffer exactly. The decoder flushes right after the
    // store that fills it, so a refused write is its own '4' error, not a CRC warning
    // after the loop's final flush.
    Bytes big;
    for (size_t i = 0; big.size() < 36864; ++i)
        big.push_back(static_cast<uint8_t>("abcdefgh"[i % 8]));
    Bytes data = squeeze(symbols_of(big));
    testing_support::EntrySpec e;
    e.method = Squeezed;
    e.name = "BIG.TXT";
    e.data = data;
    e.crc = crc_of(big);
    testing_support::ScratchFolder folder;
    folder.write("X.EXE", testing_support::self_extracting(testing_support::archive_of({e})));

    host::Machine m = testing_support::machine_in(folder, "X.EXE", "");
    m.faults.write_fails_after = 0;
    testing_support::StubRun refused = testing_support::run(m);
    EXPECT_EQ(refused.console, testing_support::banner() + testing_support::archive_line("C:\\X.EXE") +
                                   testing_support::progress_line(Squeezed, "BIG.TXT") + Bell +
                                   " - error writing file, or disk full (4).\r\n" + Bell);
    EXPECT_EQ(refused.status, 1);

    testing_support::StubRun written = testing_support::run_in(folder, "X.EXE", " /R");
    EXPECT_EQ(written.status, 0);
    EXPECT_EQ(folder.read("BIG.TXT"), big);
    // Twice the buffer and an odd tail, tested only: the CRC still agrees.
    Bytes bigger = joined({big, big, testing_support::bytes_of("tail")});
    Decoded t = decode_entry(Squeezed, squeeze(symbols_of(bigger)), crc_of(bigger), " /T");
    EXPECT_EQ(t.after, " - okay");
    EXPECT_EQ(t.status, 0);
}

TEST(DecoderSqueezed, CodesLongerThanALookupAcrossWords)
{
    // A chain of 20 nodes: byte i is i ones and a zero, the end 20 ones; codes of 1 to
    // 21 bits, most longer than the 8 bits a lookup takes, each crossing words.
    constexpr int Nodes = 20;
    Bytes data = {Nodes, 0};
    for (int i = 0; i < Nodes; ++i) {
        const uint16_t zero = static_cast<uint16_t>(0xFFFF - ('a' + i));
        const uint16_t one = i + 1 < Nodes ? static_cast<uint16_t>(i + 1) : 0xFEFF;
        data.insert(data.end(), {static_cast<uint8_t>(zero), static_cast<uint8_t>(zero >> 8),
                                 static_cast<uint8_t>(one), static_cast<uint8_t>(one >> 8)});
    }
    const std::string text = "tajbsatjjabcs";
    std::string bits;
    for (char c : text)
        bits += std::string(static_cast<size_t>(c - 'a'), '1') + "0";
    bits += std::string(Nodes, '1');
    Bytes code((bits.size() + 15) / 16 * 2, 0);
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i] == '1')
            code[i / 8] |= static_cast<uint8_t>(1 << (i % 8));
    expect_decodes(Squeezed, joined({data, code}), testing_support::bytes_of(text));
}

TEST(DecoderSqueezed, ShortCodesLookedUpTogether)
{
    // Where the lookup gives two bytes for two short codes at once, it must take no bits
    // the data does not hold, and a pair that the end of a stage or of the OutputBuffer
    // splits must still flush at its first byte. One 0x90, escaped and decoded bit by
    // bit, puts every pair after it at an odd place, across every such end.
    Bytes word_of_codes = squeeze({'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', End}); // 2-bit codes
    word_of_codes.resize(word_of_codes.size() - 2);                               // the end code's word
    expect_decodes(Squeezed, word_of_codes, testing_support::bytes_of("abcabcab"));

    Bytes big = {0x90};
    std::vector<int> symbols = {0x90, 0x00};
    for (size_t i = 0; i < 2 * 36864; ++i) {
        big.push_back(static_cast<uint8_t>("ab"[i % 3 == 0]));
        symbols.push_back(big.back());
    }
    symbols.push_back(End);
    const Bytes data = squeeze(symbols);
    expect_decodes(Squeezed, data, big);

    const std::string password = "SECRET";
    Bytes enciphered = data;
    for (size_t i = 0; i < enciphered.size(); ++i)
        enciphered[i] ^= static_cast<uint8_t>(password[i % password.size()]);
    struct Case {
        const char* what;
        Bytes data;
        std::string tail;
        int write_fails_after;
    } cases[] = {
        {"a refused write stops at the pair that filled the buffer", data, "", 0},
        {"extracted", data, " /R", -1},
        {"extracted through the key, the bits read byte by byte", enciphered, " /R /G" + password, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::EntrySpec e;
        e.method = Squeezed;
        e.name = "BIG.TXT";
        e.data = c.data;
        e.crc = crc_of(big);
        testing_support::ScratchFolder folder;
        folder.write("X.EXE", testing_support::self_extracting(testing_support::archive_of({e})));
        host::Machine m = testing_support::machine_in(folder, "X.EXE", c.tail);
        if (c.write_fails_after >= 0)
            m.faults.write_fails_after = c.write_fails_after;
        testing_support::StubRun r = testing_support::run(m);
        if (c.write_fails_after >= 0) {
            EXPECT_EQ(r.console, testing_support::banner() + testing_support::archive_line("C:\\X.EXE") +
                                     testing_support::progress_line(Squeezed, "BIG.TXT") + Bell +
                                     " - error writing file, or disk full (4).\r\n" + Bell);
            EXPECT_EQ(r.status, 1);
        } else {
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(folder.read("BIG.TXT"), big);
        }
    }
}
