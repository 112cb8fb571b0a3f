#include "archive/entry_header.h"

#include "archive/input_stream.h"
#include "platform/console.h"
#include "platform/dos_services.h"
#include "run/run_context.h"

namespace header {

HeaderState Headers;

void reset() { Headers = HeaderState{}; }

namespace {

using archive::EndOfData;
using archive::Stream;
namespace method = format::method;

bool read_into(uint8_t* destination, uint8_t n)
{
    for (uint8_t i = 0; i < n; ++i) {
        int b = archive::read_byte_plain(); // headers are never enciphered
        if (b == EndOfData)
            return false;
        destination[i] = static_cast<uint8_t>(b);
    }
    return true;
}

// Scans to a marker and reads the header behind it; false at end of data.
bool scan_header()
{
    format::EntryHeader& entry = Headers.Entry;
    for (;;) {
        int b;
        do {
            b = archive::read_byte_plain();
            if (b == EndOfData)
                return false;
        } while (b != format::Marker);
        int m = archive::read_byte_plain();
        if (m == EndOfData)
            return false;
        entry.Method = static_cast<uint8_t>(m);
        if (format::is_end_form(entry.Method))
            return true;
        if (format::has_fields(entry.Method))
            break;
        // any other method: the marker was a stray byte; the scan resumes behind it
    }
    uint8_t* holding = Headers.HeaderHolding;
    const uint8_t fixed = entry.Method == format::ShortFormMethod
                              ? format::ShortHeaderBytes - format::field::CompressedSize
                              : format::FixedFieldBytes;
    if (!read_into(entry.Name, format::NameBytes) || !read_into(holding, fixed))
        return false;
    format::parse_fixed_fields(holding, entry.Method, entry);
    return true;
}

} // namespace

bool read_entry_header()
{
    Run.RunFlags |= flag::HeaderScan;
    Stream.EntryRemaining = Run.ReadBufferSize;
    archive::return_window();
    bool found = scan_header();
    Run.RunFlags &= static_cast<uint8_t>(~flag::HeaderScan);
    if (!found) {
        console::print_message(text::InvalidArchive);
        return false;
    }
    Headers.EntryDataStart = Stream.FilePosition - Stream.BufferLeft - static_cast<uint16_t>(Stream.WindowLeft);
    return true;
}

void skip_to_next_entry()
{
    // A size that wraps the sum past 4 GiB would seek back to an entry already read and
    // read it again for ever; such a size reaches past any file, so the seek goes to
    // the furthest offset there is, where the next header read finds the end.
    uint32_t target = Headers.EntryDataStart + Headers.Entry.CompressedSize;
    if (target < Headers.EntryDataStart)
        target = 0xFFFFFFFF;
    uint32_t position;
    dos::move_file_pointer(Stream.ArchiveHandle, dos::SeekFromStart, target, &position);
    Stream.BufferLeft = 0;
    Stream.WindowLeft = 0;
}

} // namespace header
