// One encoder per storage method. Each turns a file's bytes into the entry data that
// the stub's decoder for that method turns back into exactly those bytes.
#pragma once
#include <cstddef>
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "format/lzw_widths.h"
#include "format/squeezed_tree.h"
#include "writer/byte_stream.h"

namespace writer {

using Bytes = std::vector<uint8_t>;
// A file's bytes as the encoders read them, wherever they are held.
using ByteView = std::span<const uint8_t>;

// Methods 1 and 2: the data is the file.
Bytes encode_stored(ByteView data);

// The 0x90 run-length coding of method 3, also the first stage of methods 6 and 8.
Bytes encode_run_length(ByteView data);
// Method 3.
Bytes encode_packed(ByteView data);
// The same coding a piece at a time: a run may go on from one piece into the next.
class RunLengthCoder {
public:
    void put(ByteView data, Bytes& out);
    void finish(Bytes& out);

private:
    uint8_t* flush(uint8_t* into, bool more);
    uint8_t repeat_ = 0; // what the decoder would repeat for a run now
    uint8_t byte_ = 0;   // the run not yet coded in full, and its bytes left
    size_t left_ = 0;
};
// The run-length coding of a source, read as a source of its own.
class RunLengthSource : public ByteSource {
public:
    explicit RunLengthSource(ByteSource& source) : source_(source) {}
    size_t read(uint8_t* into, size_t most) override;
    uint64_t given() const { return given_; } // the bytes read from it so far

private:
    ByteSource& source_;
    RunLengthCoder coder_;
    Bytes piece_, coded_;
    size_t at_ = 0; // in coded_
    bool ended_ = false;
    uint64_t given_ = 0;
};

// Method 4: Huffman coding over a run-length symbol stream of its own.
Bytes encode_squeezed(ByteView data);
// The same in two reads of the data: the first counts the symbols, whose weights make
// the code, the second codes them.
inline constexpr int SqueezedSymbols = format::EndSymbol + 1;
struct SqueezedPlan {
    std::array<uint64_t, SqueezedSymbols> weight{};
    uint64_t size = 0; // of the data the code makes
};
class RunSymbols;
class SqueezedCounter {
public:
    SqueezedCounter();
    ~SqueezedCounter();
    void put(ByteView piece);
    SqueezedPlan finish();

private:
    std::unique_ptr<RunSymbols> symbols_;
    SqueezedPlan plan_;
};
void encode_squeezed(const SqueezedPlan& plan, ByteSource& data, ByteSink& out);

// Methods 5 and 6: 12-bit LZW whose codes are the hash-chosen slots of the table.
struct CrunchedFixedSettings {
    bool run_length; // method 6 runs the run-length stage first
};
Bytes encode_crunched_fixed(ByteView data, CrunchedFixedSettings settings);

// Methods 8 and 9: LZW with growing code widths and a clear code, packed as Unix
// compress packs them. The same bytes for any number of threads.
struct LzwDynamicSettings {
    int max_width;     // 12 for method 8, 13 for method 9
    bool leading_byte; // method 8 starts its data with the maximum width
    bool run_length;   // method 8 runs the run-length stage first
    size_t threads = 0; // for a large stream; 0: as many as the machine has, up to 16
};
inline constexpr LzwDynamicSettings CrunchedDynamic{format::CrunchedDynamicWidth, true, true};
inline constexpr LzwDynamicSettings Squashed{format::SquashedWidth, false, false};
Bytes encode_lzw_dynamic(ByteView data, LzwDynamicSettings settings);
// The same from a source into a sink, in bounded memory: the same bytes.
void encode_lzw_dynamic(ByteSource& data, LzwDynamicSettings settings, ByteSink& out);

} // namespace writer
