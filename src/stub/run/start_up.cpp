// The fixed sequence from program entry to the entry loop.
#include "archive/entry_header.h"
#include "archive/input_stream.h"
#include "extract/entries.h"
#include "format/stub_image.h"
#include "output/output_buffer.h"
#include "platform/console.h"
#include "platform/dos_services.h"
#include "run/command_line.h"
#include "run/memory.h"
#include "run/run_context.h"
#include "run/start_up.h"

namespace {

// Start values for every subsystem, so that each run starts alike on DOS and on
// the host, where one process runs the stub again and again.
void reset_state()
{
    Run = RunState{};
    const uint8_t* image = dos::load_image();
    for (uint8_t i = 0; i < ProgramFileNameBytes; ++i)
        Run.ProgramFileName[i] = image[format::image::ProgramNameOffset + i];
    archive::reset();
    header::reset();
    output::reset();
    extract::reset();
}

} // namespace

// Copies the program's full path from behind the environment strings. A path too long
// for ProgramFileName, or an environment that ends nowhere, leaves the built-in name,
// which DOS then looks up in the current directory as on DOS 2.
void find_program_path()
{
    constexpr uint16_t EnvironmentLimit = 32768;
    uint16_t at = 0;
    if (dos::environment_byte(0) != 0) {
        while (!(dos::environment_byte(at) == 0 && dos::environment_byte(at + 1) == 0)) {
            if (++at >= EnvironmentLimit)
                return;
        }
        ++at; // the NUL that ends the last string
    }
    at += 1 + 2; // the empty string, then the string count
    uint8_t length = 0;
    while (dos::environment_byte(at + length) != 0) {
        if (++length >= ProgramFileNameBytes)
            return;
    }
    for (uint8_t i = 0; i <= length; ++i)
        Run.ProgramFileName[i] = dos::environment_byte(at + i);
}

void start_up()
{
    reset_state();
    if (!dos::image_intact())
        fatal_exit(text::SelfCheckFailed);
    console::print_message(text::Banner);

    Run.DosMajorVersion = dos::get_version_major();
    if (Run.DosMajorVersion < 2)
        fatal_exit(text::DosVersion);
    if (Run.DosMajorVersion >= 3)
        find_program_path();

    if (dos::command_tail()[0] != 0) {
        normalise_command_tail();
        parse_arguments();
    }

    Run.ReadBufferSize = size_memory();
    if (Run.ReadBufferSize == 0)
        fatal_exit(text::InsufficientMemory);
    // The stack already starts at the end of its region of the memory plan, so
    // nothing moves here.
    allocate_output_buffer();

    open_archive();
    seek_archive_start();
    extract::process_entries();
}
