// The 0x90 run-length coding that methods 3, 6 and 8 share. A run repeats the literal
// byte written just before its marker; after a run or an escaped marker the decoder
// repeats 0 instead. So a run of any byte but 0 needs a fresh literal in front of it,
// while zeros can follow any run or escape, or begin the data, as runs alone.
#include "writer/encoders.h"

#include <algorithm>

#include "format/run_length.h"

namespace writer {

namespace {

using format::RunMarker;
// A count byte n stands for n - 1 further copies.
constexpr size_t MaxCopies = format::RunCountMax - 1;
// A run costs two bytes; shorter stretches are cheaper, or no dearer, as literals.
constexpr size_t MinRunCopies = 3;
// What a RunLengthSource reads of its source at a time.
constexpr size_t SourcePiece = 256 * 1024;
// What RunLengthCoder::put codes between growing its output.
constexpr size_t PutStretch = 64 * 1024;

} // namespace

// No input byte codes to more than two bytes (an escaped marker), nor does the run held
// over from the piece before: room for that is made a stretch at a time, so that the
// output grows no more than it must.
void RunLengthCoder::put(ByteView data, Bytes& out)
{
    for (size_t from = 0; from < data.size(); from += PutStretch) {
        const size_t size = std::min(PutStretch, data.size() - from);
        const size_t base = out.size();
        out.resize(base + 2 * (size + left_) + 8);
        uint8_t* p = out.data() + base;
        const uint8_t* d = data.data() + from;
        for (size_t at = 0; at < size;) {
            const uint8_t c = d[at];
            size_t left = 1;
            while (at + left < size && d[at + left] == c)
                ++left;
            if (left_ != 0 && c == byte_) {
                left_ += left;
                at += left;
                continue;
            }
            p = flush(p, false);
            if (left == 1 && c != RunMarker && at + 1 < size) {
                // Bytes that differ from the next and are not the marker go out as they
                // are; the last byte of the piece waits, as it may begin a run.
                size_t i = at;
                do
                    *p++ = d[i++];
                while (i + 1 < size && d[i] != d[i + 1] && d[i] != RunMarker);
                repeat_ = d[i - 1];
                at = i;
                continue;
            }
            byte_ = c;
            left_ = left;
            at += left;
        }
        p = flush(p, true);
        out.resize(static_cast<size_t>(p - out.data()));
    }
}

void RunLengthCoder::finish(Bytes& out)
{
    const size_t base = out.size();
    out.resize(base + 2 * left_ + 8);
    out.resize(static_cast<size_t>(flush(out.data() + base, false) - out.data()));
}

// With `more`, the run may go on in the next piece: only the steps that come out the
// same however long it turns out are taken, which are those with more than a whole
// run's copies left.
uint8_t* RunLengthCoder::flush(uint8_t* p, bool more)
{
    if (left_ == 0)
        return p;
    // The common case, a byte or two that no run could shorten.
    if (left_ < MinRunCopies && byte_ != RunMarker && !more) {
        for (; left_ > 0; --left_)
            *p++ = byte_;
        repeat_ = byte_;
        return p;
    }
    if (byte_ == RunMarker) {
        // An escaped marker leaves 0 to repeat, so 0x90 never runs.
        for (; left_ > 0; --left_) {
            *p++ = RunMarker;
            *p++ = 0x00;
        }
        repeat_ = 0;
        return p;
    }
    while (left_ > 0 && (!more || left_ > MaxCopies)) {
        if (repeat_ == byte_ && left_ >= MinRunCopies) {
            const size_t copies = std::min(left_, MaxCopies);
            *p++ = RunMarker;
            *p++ = static_cast<uint8_t>(copies + 1);
            left_ -= copies;
            repeat_ = 0;
        } else {
            *p++ = byte_;
            --left_;
            repeat_ = byte_;
        }
    }
    return p;
}

Bytes encode_run_length(ByteView data)
{
    Bytes out;
    out.reserve(data.size() + data.size() / 8 + 16);
    RunLengthCoder coder;
    coder.put(data, out);
    coder.finish(out);
    return out;
}

Bytes encode_packed(ByteView data) { return encode_run_length(data); }

size_t RunLengthSource::read(uint8_t* into, size_t most)
{
    while (at_ == coded_.size() && !ended_) {
        coded_.clear();
        at_ = 0;
        piece_.resize(SourcePiece);
        const size_t n = source_.read(piece_.data(), piece_.size());
        if (n == 0) {
            coder_.finish(coded_);
            ended_ = true;
        } else {
            coder_.put({piece_.data(), n}, coded_);
        }
    }
    const size_t n = std::min(most, coded_.size() - at_);
    std::copy_n(coded_.data() + at_, n, into);
    at_ += n;
    given_ += n;
    return n;
}

} // namespace writer
