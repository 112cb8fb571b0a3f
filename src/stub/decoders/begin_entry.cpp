/*
 * Starts the input and the output for one entry, using the compressed size in the current header.
 */
#include "decoders/begin_entry.h"

#include "archive/entry_header.h"
#include "archive/input_stream.h"
#include "output/output_buffer.h"

namespace decoders {

void begin_entry(uint16_t output_handle)
{
    archive::start_entry(header::Headers.Entry.CompressedSize);
    output::start_entry(output_handle);
}

} // namespace decoders
