// Every run ends here. No path returns and none finishes what is under way: the
// platform closes open files, so a file being written keeps what reached it.
#include "platform/console.h"
#include "platform/dos_services.h"
#include "run/run_context.h"

RunState Run;

void terminate() { dos::terminate(Run.ErrorCount); }

void print_program_name()
{
    uint16_t length = 0;
    while (length < ProgramFileNameBytes && Run.ProgramFileName[length++] != 0) {
    }
    dos::write_file(dos::StdOut, Run.ProgramFileName, length); // the name and its NUL
}

void fatal_exit(const char* message)
{
    console::print_message(message);
    console::beep();
    count_error();
    terminate();
}

void fatal_exit_named(const char* message)
{
    console::print_message(message);
    print_program_name();
    console::beep();
    count_error();
    terminate();
}

void silent_fail_exit()
{
    console::beep();
    count_error();
    terminate();
}

void end_of_run()
{
    if (Run.OutputOpened)
        terminate();
    console::print_message(text::NoMatch);
    console::beep();
    count_error();
    terminate();
}

void show_help()
{
    console::print_message(text::HelpText);
    Run.OutputOpened = 1;
    end_of_run();
}
