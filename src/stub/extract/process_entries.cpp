// The entry loop: header by header, select, show, open, decode, flush, stamp, check.
#include "extract/entries.h"

#include "archive/entry_header.h"
#include "archive/input_stream.h"
#include "decoders/begin_entry.h"
#include "decoders/decoders.h"
#include "extract/output_path.h"
#include "output/output_buffer.h"
#include "platform/console.h"
#include "platform/dos_services.h"
#include "run/run_context.h"

namespace extract {

EntryState Entries;

namespace {

using decoders::DecodeResult;
using header::Headers;
namespace method = format::method;

// What the entry loop takes from the method table at run time, and nothing more.
struct MethodRow {
    char Verb[VerbBytes];  // eight characters, so that every " > " lines up
    char WriteErrorCode;   // a refused write ends the run with it; 0: the entry ends
};
struct MethodRows {
    MethodRow ByMethod[format::FileMethodCount]; // indexed by method - 1
};

// Runs at compile time, so the entry loop reads finished rows and leaves format::FileMethods
// alone.
constexpr MethodRows make_method_rows()
{
    MethodRows rows{};
    for (uint8_t i = 0; i < format::FileMethodCount; ++i) {
        for (uint8_t k = 0; k < VerbBytes; ++k)
            rows.ByMethod[i].Verb[k] = format::FileMethods[i].Verb[k];
        rows.ByMethod[i].WriteErrorCode = format::FileMethods[i].WriteErrorCode;
    }
    return rows;
}

constexpr MethodRows MethodRowTable = make_method_rows();

// True when at least one of the bits is set: flag::Test | flag::Pipe asks for either.
bool set_in_flags(uint8_t bits) { return (Run.RunFlags & bits) != 0; }

// The entry's name into the progress line, NUL-padded, and behind the path.
void place_entry_name()
{
    uint8_t* name = Entries.ProgressLine.Name;
    const uint8_t* stored = Headers.Entry.Name;
    uint8_t i = 0;
    for (; i < format::NameBytes && stored[i] != 0; ++i)
        name[i] = stored[i];
    // The line is reused from entry to entry. Without the padding, A.C after README.TXT would show
    // as A.CDME.TXT.
    for (; i < format::NameBytes; ++i)
        name[i] = 0;
    // PathEnd does not move, so the next entry's name overwrites this one.
    uint8_t* at = Path.OutputPath + Path.PathEnd;
    for (i = 0; i < format::NameBytes; ++i)
        at[i] = name[i];
    at[format::NameBytes] = 0; // a name of 13 bytes ends after them
}

// Runs once the output is closed; the skip finds the next header wherever the decoder stopped
// reading.
void crc_mismatch()
{
    console::beep();
    console::print_message(text::CrcMismatch);
    count_error();
    header::skip_to_next_entry();
}

// Ends the run where the decoder's result says the run ends; goes on otherwise.
void act_on(DecodeResult result, const MethodRow& row)
{
    // A return here does not mean success: extract_entry still flushes, closes and compares the
    // CRC. The cases that break count an error and end the run.
    switch (result) {
    case DecodeResult::Done:
        return;
    case DecodeResult::WriteRefused:
        // With code 0 the run goes on. The refused bytes were never folded into RunningCrc, so the
        // CRC check normally reports the entry.
        if (row.WriteErrorCode != 0)
            output::write_error_exit(row.WriteErrorCode);
        return;
    case DecodeResult::NotSupported:
        console::print_message(text::Method7);
        return;
    case DecodeResult::InvalidTreeCount:
        // Needs no break, as fatal_exit does not come back.
        fatal_exit(text::InvalidTreeCount);
    case DecodeResult::InvalidCodes:
        console::beep();
        console::print_message(text::InvalidCodes);
        break;
    case DecodeResult::StackOverflow:
        console::print_message(text::StackOverflow); // the file is cut short
        break;
    }
    count_error();
    end_of_run();
}

// Each early return first skips the entry's data, because next_entry expects to stand at a header.
void extract_entry()
{
    place_entry_name();
    if (!match_filespecs()) {
        header::skip_to_next_entry();
        return;
    }
    // Method 1 has row 0. The end and subdirectory marks have no row and are sorted out before
    // this call.
    const MethodRow& row = MethodRowTable.ByMethod[Headers.Entry.Method - 1];
    for (uint8_t i = 0; i < VerbBytes; ++i)
        Entries.ProgressLine.Verb[i] = static_cast<uint8_t>(row.Verb[i]);
    console::print_message(&Entries.ProgressLine.LineStart[0]);

    // Checked after the progress line, so that the message follows the name, and before
    // open_output, so that no file is made under it.
    if (is_unsafe_name(Entries.ProgressLine.Name)) {
        console::print_message(text::UnsafeName);
        console::beep();
        count_error();
        header::skip_to_next_entry();
        return;
    }
    if (open_output() == OpenResult::Declined) {
        header::skip_to_next_entry();
        return;
    }
    act_on(decoders::decode_entry(), row);
    // Must come before the CRC comparison, since RunningCrc covers flushed bytes only, and before
    // the close, as the buffer may still hold the file's tail.
    output::flush_output();
    // Stamped after the last write, while the handle is still open.
    if (!set_in_flags(flag::Test | flag::Pipe) &&
        !dos::set_file_date_time(Output.OutputHandle, Headers.Entry.Time, Headers.Entry.Date))
        console::print_message(text::DatestampFailed);
    close_output();

    if (Output.RunningCrc != Headers.Entry.Crc) {
        crc_mismatch();
        return;
    }
    if (set_in_flags(flag::Test))
        console::print_message(text::Okay);
}

} // namespace

// Fills in the fixed parts of the progress line; extract_entry later changes only Verb and Name.
// Path is cleared too, so the output directory has to be set after this call.
void reset()
{
    Entries = EntryState{};
    ProgressLineText& line = Entries.ProgressLine;
    line.LineStart[0] = '\r';
    line.LineStart[1] = '\n';
    const char joint[] = "ing > ";
    // Six characters, without the literal's NUL.
    for (uint8_t i = 0; i < 6; ++i)
        line.Joint[i] = static_cast<uint8_t>(joint[i]);
    line.EndMark = console::EndMark;
    Path = PathState{};
}

// Returns only for a file entry or a subdirectory mark. The archive's end or an unreadable header
// ends the run here, also when skip_subdirectory is the caller.
uint8_t next_entry()
{
    if (!header::read_entry_header()) {
        close_archive();
        count_error();
        end_of_run();
    }
    archive::return_window();
    const uint8_t m = Headers.Entry.Method;
    if (m == method::EndOfArchive) {
        close_archive();
        end_of_run();
    }
    return m;
}

void process_entries()
{
    for (;;) {
        const uint8_t m = next_entry();
        if (m == method::Subdirectory) {
            // Both marks must be ignored together: leaving without having entered would set
            // PathEnd to a SavedPathEnd that was never saved, 0 after reset, and lose the output
            // directory.
            if (!set_in_flags(flag::NoSubdirectories))
                enter_subdirectory();
        } else if (m == method::EndOfSubdirectory) {
            if (!set_in_flags(flag::NoSubdirectories))
                leave_subdirectory();
        } else {
            extract_entry();
        }
    }
}

// Every way to Opened sets OutputOpened and gives begin_entry a handle: 0 when testing, standard
// output when piping, else the new file's. Declined does neither.
OpenResult open_output()
{
    const char* name = reinterpret_cast<const char*>(Path.OutputPath);
    if (set_in_flags(flag::Test)) {
        Run.OutputOpened = 1;
        decoders::begin_entry(0);
        return OpenResult::Opened;
    }
    if (set_in_flags(flag::Pipe)) {
        dos::display_output('\r');
        dos::display_output('\n');
        Run.OutputOpened = 1;
        decoders::begin_entry(dos::StdOut);
        return OpenResult::Opened;
    }
    // Opening for reading only probes whether the file exists.
    if (!set_in_flags(flag::Reuse)) {
        uint8_t mode = dos::OpenRead;
        if (Run.DosMajorVersion >= 3)
            mode |= dos::DenyNone;
        dos::Result existing = dos::open_file(name, mode);
        if (existing.ok) {
            if (existing.value > 1)
                dos::close_file(existing.value);
            console::print_message(text::AlreadyExists);
            uint8_t reply[4] = {2, 0, 0, 0}; // capacity, count, one character and Enter
            dos::flush_and_read_line(reply);
            // Enter alone counts as no, as does any character but y or Y.
            if (reply[2] != 'y' && reply[2] != 'Y')
                return OpenResult::Declined;
            console::print_message(text::NewLine);
        }
    }
    // Also reached for an existing file, after a yes or under Reuse; DOS then cuts it to zero
    // length.
    dos::Result created = dos::create_file(name);
    if (!created.ok) {
        console::print_message(text::CreateFailed);
        silent_fail_exit();
    }
    Run.OutputOpened = 1;
    decoders::begin_entry(created.value);
    return OpenResult::Opened;
}

void close_output()
{
    // Handles 0 and 1 stay open, as later messages still need standard output.
    if (!set_in_flags(flag::Test | flag::Pipe) && Output.OutputHandle > 1)
        dos::close_file(Output.OutputHandle);
    Output.OutputHandle = 0;
}

} // namespace extract
