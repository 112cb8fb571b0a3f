// Method 4: the file becomes a stream of run-length symbols, closed by an end-of-data
// symbol, and the symbols are Huffman coded. The data holds the decoding tree (node 0
// the root, two 16-bit children per node) and then the code bits, least significant
// bit first in 16-bit little-endian words.
//
// The run-length rule here is not the one of method 3: a run repeats the byte last
// output, so runs follow runs and 0x90 itself runs after one escaped 0x90.
#include "writer/encoders.h"

#include <algorithm>
#include <array>
#include <queue>
#include <memory>
#include <utility>

#include "format/run_length.h"
#include "format/squeezed_tree.h"
#include "writer/large_buffer.h"

namespace writer {

namespace {

constexpr uint16_t RunMarker = format::RunMarker;
constexpr uint16_t EndOfData = format::EndSymbol;
constexpr int SymbolCount = format::EndSymbol + 1;
constexpr size_t MaxCopies = format::RunCountMax - 1;
// Codes are kept within 16 bits, as decoders that table their codes expect.
constexpr int MaxCodeLength = 16;

} // namespace

// The run-length symbols of the data, told to `emit` one by one as the data comes in
// pieces. A run that reaches the end of a piece may go on in the next: only the steps
// that come out the same however long it turns out are taken before it ends, those with
// more than a whole run's copies left.
class RunSymbols {
public:
    template <typename Emit>
    void put(ByteView data, Emit& emit)
    {
        for (size_t at = 0; at < data.size();) {
            const uint8_t c = data[at];
            size_t left = 1;
            while (at + left < data.size() && data[at + left] == c)
                ++left;
            at += left;
            if (left_ != 0 && c == repeat_) {
                left_ += left;
                continue;
            }
            flush(emit, false);
            if (repeat_ != c) {
                literal(c, emit);
                --left;
                repeat_ = c;
            }
            left_ = left;
        }
        flush(emit, true);
    }
    template <typename Emit>
    void finish(Emit& emit)
    {
        flush(emit, false);
        emit(EndOfData);
    }

private:
    template <typename Emit>
    static void literal(uint8_t c, Emit& emit)
    {
        emit(c);
        if (c == RunMarker)
            emit(0x00);
    }
    // The copies of repeat_ still to code, after its literal.
    template <typename Emit>
    void flush(Emit& emit, bool more)
    {
        // An escaped 0x90 costs two symbols, as much as a run of one.
        const size_t min_copies = repeat_ == RunMarker ? 2 : 3;
        while (left_ > 0 && (!more || left_ > MaxCopies)) {
            if (left_ >= min_copies) {
                const size_t copies = std::min(left_, MaxCopies);
                emit(RunMarker);
                emit(static_cast<uint16_t>(copies + 1));
                left_ -= copies;
            } else {
                literal(repeat_, emit);
                --left_;
            }
        }
    }

    uint8_t repeat_ = 0; // the byte a run repeats now
    size_t left_ = 0;    // its copies not yet coded
};

namespace {

// Huffman code lengths; 0 for symbols that do not occur.
std::array<int, SymbolCount> code_lengths(std::array<uint64_t, SymbolCount> weight)
{
    for (;;) {
        using Item = std::pair<uint64_t, int>; // weight, node; ties go to the lower node
        std::priority_queue<Item, std::vector<Item>, std::greater<Item>> heap;
        std::vector<int> parent(2 * SymbolCount, -1);
        for (int s = 0; s < SymbolCount; ++s)
            if (weight[s] > 0)
                heap.push({weight[s], s});
        int next = SymbolCount;
        while (heap.size() > 1) {
            Item a = heap.top();
            heap.pop();
            Item b = heap.top();
            heap.pop();
            parent[a.second] = parent[b.second] = next;
            heap.push({a.first + b.first, next++});
        }
        std::array<int, SymbolCount> length{};
        int longest = 0;
        for (int s = 0; s < SymbolCount; ++s) {
            if (weight[s] == 0)
                continue;
            int depth = 0;
            for (int n = s; parent[n] >= 0; n = parent[n])
                ++depth;
            length[s] = std::max(depth, 1);
            longest = std::max(longest, length[s]);
        }
        if (longest <= MaxCodeLength)
            return length;
        // Flatten the weights and build again: halving keeps every symbol present.
        for (uint64_t& w : weight)
            if (w > 0)
                w = w / 2 + 1;
    }
}

struct Code {
    uint32_t bits = 0; // the path from the root, first step in the highest bit
    int length = 0;
};

// Canonical codes: by length, then by symbol.
std::array<Code, SymbolCount> canonical_codes(const std::array<int, SymbolCount>& length)
{
    std::vector<int> order;
    for (int s = 0; s < SymbolCount; ++s)
        if (length[s] > 0)
            order.push_back(s);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return length[a] < length[b]; });
    std::array<Code, SymbolCount> codes{};
    uint32_t code = 0;
    int previous = 0;
    for (int s : order) {
        code <<= length[s] - previous;
        previous = length[s];
        codes[s] = {code++, length[s]};
    }
    return codes;
}

constexpr uint16_t Unset = 0x8000; // never a stored child value: leaves are 0xFExx and 0xFFxx

std::vector<std::array<uint16_t, 2>> decoding_tree(const std::array<Code, SymbolCount>& codes)
{
    std::vector<std::array<uint16_t, 2>> nodes{{Unset, Unset}};
    for (int s = 0; s < SymbolCount; ++s) {
        const Code& c = codes[s];
        size_t node = 0;
        for (int i = c.length - 1; i > 0; --i) {
            int bit = c.bits >> i & 1;
            if (nodes[node][bit] == Unset) {
                nodes[node][bit] = static_cast<uint16_t>(nodes.size());
                nodes.push_back({Unset, Unset});
            }
            node = nodes[node][bit];
        }
        if (c.length > 0)
            nodes[node][c.bits & 1] = format::leaf_child(static_cast<uint16_t>(s));
    }
    // A lone symbol has the one-bit code 0; its node takes it for either bit.
    if (nodes[0][1] == Unset)
        nodes[0][1] = nodes[0][0];
    return nodes;
}

// The bits of a code in the order they are written: its first step lowest.
Code reversed(const Code& c)
{
    Code r{0, c.length};
    for (int i = 0; i < c.length; ++i)
        r.bits |= (c.bits >> i & 1) << (c.length - 1 - i);
    return r;
}

class BitWriter {
public:
    explicit BitWriter(Bytes& out) : out_(out) {}
    // c: a code as `reversed` gives it, at most 16 bits.
    void put(const Code& c)
    {
        acc_ |= c.bits << used_;
        used_ += c.length;
        if (used_ >= 16) {
            word(static_cast<uint16_t>(acc_));
            acc_ >>= 16;
            used_ -= 16;
        }
    }
    // The decoder reads whole words, so a part-filled last word is written whole.
    void finish()
    {
        if (used_ > 0)
            word(static_cast<uint16_t>(acc_));
        acc_ = 0;
        used_ = 0;
    }

private:
    void word(uint16_t w)
    {
        out_.push_back(static_cast<uint8_t>(w));
        out_.push_back(static_cast<uint8_t>(w >> 8));
    }
    Bytes& out_;
    uint32_t acc_ = 0; // bits not yet written, the next one lowest
    int used_ = 0;
};

void put16(Bytes& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}


// What the code of counted symbols makes: the tree and each symbol's bits.
struct CodeBook {
    std::vector<std::array<uint16_t, 2>> nodes;
    std::array<Code, SymbolCount> written; // as `reversed` gives them
};

CodeBook code_book(const std::array<uint64_t, SymbolCount>& weight)
{
    const std::array<Code, SymbolCount> codes = canonical_codes(code_lengths(weight));
    CodeBook book{decoding_tree(codes), {}};
    for (int s = 0; s < SymbolCount; ++s)
        book.written[s] = reversed(codes[s]);
    return book;
}

// Bytes go to the sink a piece at a time.
constexpr size_t SinkPiece = 256 * 1024;

} // namespace

void SqueezedCounter::put(ByteView piece)
{
    auto count = [this](uint16_t s) { ++plan_.weight[s]; };
    symbols_->put(piece, count);
}

SqueezedPlan SqueezedCounter::finish()
{
    auto count = [this](uint16_t s) { ++plan_.weight[s]; };
    symbols_->finish(count);
    const CodeBook book = code_book(plan_.weight);
    uint64_t bits = 0;
    for (int s = 0; s < SymbolCount; ++s)
        bits += plan_.weight[s] * static_cast<uint64_t>(book.written[s].length);
    plan_.size = 2 + 4 * book.nodes.size() + (bits + 15) / 16 * 2;
    return plan_;
}

SqueezedCounter::SqueezedCounter() : symbols_(std::make_unique<RunSymbols>()) {}
SqueezedCounter::~SqueezedCounter() = default;

void encode_squeezed(const SqueezedPlan& plan, ByteSource& data, ByteSink& sink)
{
    const CodeBook book = code_book(plan.weight);
    Bytes out;
    out.reserve(SinkPiece + 16);
    put16(out, static_cast<uint16_t>(book.nodes.size()));
    for (const auto& node : book.nodes) {
        put16(out, node[0]);
        put16(out, node[1]);
    }
    BitWriter bits(out);
    auto code = [&](uint16_t s) {
        bits.put(book.written[s]);
        if (out.size() >= SinkPiece) {
            sink.write(out.data(), out.size());
            out.clear();
        }
    };
    RunSymbols symbols;
    ReusedBytes piece(SinkPiece);
    for (size_t n; (n = data.read(piece.data(), piece.size())) != 0;)
        symbols.put({piece.data(), n}, code);
    symbols.finish(code);
    bits.finish();
    sink.write(out.data(), out.size());
}

Bytes encode_squeezed(ByteView data)
{
    SqueezedCounter counter;
    counter.put(data);
    const SqueezedPlan plan = counter.finish();
    Bytes out;
    out.reserve(plan.size);
    MemorySource source(data);
    MemorySink sink(out);
    encode_squeezed(plan, source, sink);
    return out;
}

} // namespace writer
