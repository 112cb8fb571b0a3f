// Run control's bottom half: the state of one run, the error count, and the exit
// paths through which every run ends. Everything in the stub may use it; it uses only
// the format's limits.
#pragma once
#include <cstdint>

#include "format/limits.h"

namespace flag {
inline constexpr uint8_t Reuse = 0x01;           // /R: overwrite without asking
inline constexpr uint8_t Quiet = 0x02;           // /Q: no bell
inline constexpr uint8_t Pipe = 0x04;            // /P: decoded bytes to standard output
inline constexpr uint8_t Test = 0x08;            // /T: decode and check only; wins over /P
inline constexpr uint8_t HeaderScan = 0x10;      // set while a header is read
inline constexpr uint8_t NoSubdirectories = 0x20; // /5
} // namespace flag

inline constexpr uint8_t ProgramFileNameBytes = format::ProgramFileNameBytes;
inline constexpr uint8_t PasswordBytes = format::PasswordBytes;
inline constexpr uint8_t FilespecSlots = format::FilespecSlots;
// A filespec as matched: the name part in bytes 0 to 7, the extension in 8 to 10.
inline constexpr uint8_t PatternBytes = 11;

struct RunState {
    uint8_t ProgramFileName[ProgramFileNameBytes]; // the stub's own file, NUL-terminated
    uint8_t DosMajorVersion;
    uint8_t ErrorCount;      // errors and warnings: the exit status; stops at 255
    uint8_t OutputOpened;    // some output was opened, or help was shown
    uint8_t RunFlags;        // flag:: bits
    uint16_t ReadBufferSize; // chosen by size_memory, 1,024 to 16,384
    uint8_t Password[PasswordBytes];
    uint8_t PasswordLength;  // 0: no password
    // One slot more than the patterns allowed, so a 17th can be read and refused.
    uint8_t FilespecTable[FilespecSlots + 1][PatternBytes];
    uint8_t FilespecCount;
};

extern RunState Run;

// Adds one to ErrorCount; 255 stays 255, so many problems never read as success.
inline void count_error()
{
    if (Run.ErrorCount != 255)
        ++Run.ErrorCount;
}

// Prints ProgramFileName as the messages show it: the name and the NUL that ends it.
void print_program_name();

[[noreturn]] void fatal_exit(const char* message);
[[noreturn]] void fatal_exit_named(const char* message);
[[noreturn]] void silent_fail_exit();
[[noreturn]] void end_of_run();
[[noreturn]] void show_help();
[[noreturn]] void terminate();
