/*
 * Runs the shared decoders over one entry of the file in linear memory and turns their result into
 * a verdict. Each decode checks the header, builds the run state afresh, points the input just
 * past the header, then drains the output and judges the CRC. The password is kept here, apart
 * from the run state that each decode clears, so it must be set before the decode.
 */
#include "page/entry_decoder.h"

#include "archive/entry_header.h"
#include "archive/input_stream.h"
#include "decoders/begin_entry.h"
#include "decoders/decoders.h"
#include "format/entry_header.h"
#include "format/limits.h"
#include "format/names.h"
#include "output/output_buffer.h"
#include "platform/memory_plan.h"
#include "platform/wasm/page.h"
#include "run/run_context.h"

namespace wasm {

namespace {

uint8_t Password[format::PasswordBytes]; // after the case rule
uint8_t PasswordLength;

// The largest OutputBuffer a 16-bit count allows, in whole paragraphs.
constexpr uint16_t OutputCapacity = 65520;

Verdict verdict_of(decoders::DecodeResult r)
{
    using decoders::DecodeResult;
    switch (r) {
    case DecodeResult::Done: break;
    case DecodeResult::WriteRefused: return Verdict::OutOfMemory; // the one write that fails here
    case DecodeResult::NotSupported: return Verdict::NotSupported;
    case DecodeResult::InvalidTreeCount: return Verdict::InvalidTreeCount;
    case DecodeResult::InvalidCodes: return Verdict::InvalidCodes;
    case DecodeResult::StackOverflow: return Verdict::StackOverflow;
    }
    // Done ends up here, as would a value the switch does not list.
    return Verdict::Good;
}

} // namespace

void set_password(const uint8_t* cp437, uint8_t length)
{
    // A shorter password leaves the tail of an earlier one in the array; this length keeps it from
    // being read.
    PasswordLength = length < format::PasswordBytes ? length : format::PasswordBytes;
    for (uint8_t i = 0; i < PasswordLength; ++i)
        Password[i] = format::fold_case(cp437[i]);
}

Verdict decode_entry_at(uint32_t header_offset, bool test_only, uint16_t* crc)
{
    *crc = 0;
    // The offset is compared first, so the subtraction cannot wrap.
    if (header_offset >= File.Size || File.Size - header_offset < format::EndHeaderBytes)
        return Verdict::NotAnEntry;
    const uint8_t* stored = File.Bytes + header_offset;
    const uint8_t length = format::header_length(stored[format::field::Method]);
    if (stored[format::field::Marker] != format::Marker || !format::is_file_method(stored[format::field::Method]) ||
        File.Size - header_offset < length)
        return Verdict::NotAnEntry;
    format::EntryHeader h{};
    format::parse_header(stored, h);
    // At most File.Size after the checks above. With data from 200 in a file of 1000 bytes, 800
    // are left, so a CompressedSize of 900 ends as Truncated.
    const uint32_t data_offset = header_offset + length;

    Run = RunState{};
    Run.ReadBufferSize = static_cast<uint16_t>(plan::ReadBufferMax);
    Run.DosMajorVersion = 5;
    if (test_only)
        Run.RunFlags = flag::Test;
    // Has to follow the clearing of Run, which would wipe it.
    for (uint8_t i = 0; i < PasswordLength; ++i)
        Run.Password[i] = Password[i];
    Run.PasswordLength = PasswordLength;

    archive::reset();
    header::reset();
    output::reset();
    File.Position = data_offset;
    archive::Stream.ArchiveHandle = FileHandle;
    header::Headers.Entry = h;

    Decoded = {decoded_chunk(), 0, 0, false};
    if (!test_only && !reach(reinterpret_cast<uintptr_t>(file_room_start())))
        return Verdict::OutOfMemory;
    output::use_buffer(0, OutputCapacity);
    decoders::begin_entry(EntryDataHandle);

    Verdict decoded = verdict_of(decoders::decode_entry());
    // Runs after a failed decode too, and before the hand-over, so that bytes still buffered are
    // not left behind.
    output::flush_output();
    if (!test_only)
        hand_over_decoded();
    // Replaces the decoders' own verdict, but gives way to Truncated below.
    if (Decoded.TooLarge)
        decoded = Verdict::TooLarge;
    *crc = Output.RunningCrc;
    // Data cut short fails whatever way it fails; its cause is the more useful answer.
    if (File.Size - data_offset < h.CompressedSize)
        return Verdict::Truncated;
    if (decoded != Verdict::Good)
        return decoded;
    return Output.RunningCrc == h.Crc ? Verdict::Good : Verdict::CrcMismatch;
}

} // namespace wasm
