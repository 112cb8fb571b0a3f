/*
 * Decodes one archive entry by giving the decoders a fresh emulated DOS machine, adopting the
 * caller's descriptors as its file handles and placing the archive at the entry's data. The
 * result, messages, CRC and write error are then gathered into one EntryOutcome. The run's state
 * lies in globals and one static machine, so calls must not overlap.
 */
#include "host/entry_decoder.h"

#include <algorithm>

#include "archive/entry_header.h"
#include "archive/input_stream.h"
#include "decoders/begin_entry.h"
#include "format/limits.h"
#include "format/names.h"
#include "host/string_history_pages.h"
#include "output/output_buffer.h"
#include "platform/dos_services.h"
#include "platform/host/machine.h"
#include "platform/memory_plan.h"
#include "run/run_context.h"

namespace host {

namespace {

// The largest OutputBuffer DOS could give, so that a file goes out in few writes.
constexpr uint16_t OutputParagraphs = 4064;
constexpr uint16_t OutputSegment = 0x1000;

} // namespace

EntryOutcome decode_entry(const EntrySource& source, int output_fd)
{
    static Machine machine;
    // Clears what the previous entry left; the console pointer has to be set after this, as the
    // assignment would wipe it.
    machine = Machine{};
    EntryOutcome outcome;
    machine.console = &outcome.messages;
    enter_machine(machine);
    use_string_history(machine);

    Run = RunState{};
    Run.ReadBufferSize = static_cast<uint16_t>(plan::ReadBufferMax);
    Run.DosMajorVersion = machine.dos_major;
    if (output_fd < 0)
        Run.RunFlags = flag::Test;
    // A longer password is cut, so 40 bytes leave the first 32; folding turns 'a' (0x61) into
    // 0x41.
    const size_t key = std::min<size_t>(source.password.size(), format::PasswordBytes);
    for (size_t i = 0; i < key; ++i)
        Run.Password[i] = format::fold_case(static_cast<uint8_t>(source.password[i]));
    Run.PasswordLength = static_cast<uint8_t>(key);

    archive::reset();
    header::reset();
    output::reset();
    const std::optional<uint16_t> archive_handle =
        source.bytes ? adopt_held_file(source.fd, source.bytes, source.size) : adopt_file(source.fd);
    // With no output descriptor, 0 merely fills the optional so that the check below passes.
    const std::optional<uint16_t> output_handle = output_fd < 0 ? std::optional<uint16_t>(0) : adopt_file(output_fd);
    uint32_t position = 0;
    if (!archive_handle || !output_handle ||
        !dos::move_file_pointer(*archive_handle, dos::SeekFromStart, source.data_offset, &position)) {
        leave_machine();
        outcome.run_ended = true;
        outcome.messages = "the archive cannot be read there";
        return outcome;
    }
    archive::Stream.ArchiveHandle = *archive_handle;
    header::Headers.Entry = source.header;
    // 4064 x 16 is 65,024, which fits 16 bits; 4096 paragraphs would wrap to 0.
    output::use_buffer(OutputSegment, static_cast<uint16_t>(OutputParagraphs * 16));
    decoders::begin_entry(*output_handle);

    // A jump to exit_point comes back here with a nonzero value and takes the else branch,
    // skipping the rest of the decoding and the flush.
    if (setjmp(exit_point()) == 0) {
        outcome.result = decoders::decode_entry();
        output::flush_output();
    } else {
        outcome.run_ended = true;
    }
    outcome.crc = Output.RunningCrc;
    outcome.write_errno = machine.write_errno;
    leave_machine();
    return outcome;
}

} // namespace host
