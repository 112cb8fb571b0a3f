// The simulated DOS machine that the host's services act on: conventional memory for
// the allocation services, the program segment prefix and environment, drives mapped to
// host folders, file handles, the keyboard, the console, and injectable faults.
// Hosted programs make one and run the core on it through the host library
// (src/host/host.h); tests configure one in-process, `selfx run` from its command line.
#pragma once
#include <csetjmp>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/string_history.h"

namespace host {

struct Faults {
    std::optional<uint64_t> write_fails_after;  // file writes fail once this many bytes went out
    std::optional<uint64_t> write_short_after;  // ... or come up short there (a full disk)
    std::optional<uint32_t> read_fails_at;      // the n-th read (from 1) of a file fails
    bool set_date_fails = false;
    bool create_fails = false;
    bool refuse_allocation = false;             // 48h refuses, reporting refused_largest
    uint16_t refused_largest = 0;
};

struct Machine {
    uint8_t dos_major = 5;
    // Conventional memory, in paragraphs: the program's block starts at the prefix.
    uint16_t memory_top = 0xA000;
    uint16_t prefix_segment = 0x0800;
    // Another block follows the program's this many paragraphs after the prefix, so the
    // program's block cannot grow past it; 48h gives out memory above that block.
    std::optional<uint16_t> program_block_limit;
    std::map<char, std::string> drives;  // 'C' -> host folder; C: is the current drive; no link in one is followed
    std::string program_host_path;       // the file the environment names, opened as given
    std::string program_dos_name;        // that name as DOS shows it
    std::vector<uint8_t> command_tail;   // the text after the program name (blank included)
    std::vector<uint8_t> image;          // the load image, as DOS would load it
    std::deque<uint8_t> keyboard;        // keys for the buffered input
    bool keyboard_from_stdin = false;    // read the keys from standard input instead
    std::string* console = nullptr;      // capture standard output here, else write to fd 1
    // How far back the LZW decoder copies strings from (at most history::WindowMax);
    // 0 decodes as on DOS, by walking every string.
    uint32_t string_history_window = history::WindowMax;
    Faults faults;

    // Observed by tests after a run.
    uint16_t program_paragraphs = 0;     // the program's block after the last 4Ah
    std::vector<uint16_t> resize_requests;
    std::vector<uint16_t> read_sizes;    // every read of a file, by size asked
    uint8_t exit_status = 0;
    int write_errno = 0;                 // why the last refused or short file write failed
};

// The services act on the machine between enter_machine and leave_machine, with no
// file open and nothing written yet at the start; an exit path taken in between jumps to
// exit_point(), which the caller has set with setjmp.
void enter_machine(Machine& machine);
void leave_machine();
std::jmp_buf& exit_point();
// Loads the machine's program as DOS would: its program segment prefix with the command
// tail, its environment with its full DOS path, and its load image.
void load_program();
// A descriptor of the caller's as a DOS file handle, at its current offset; nothing when
// every handle is taken. leave_machine gives the handles up without closing them.
std::optional<uint16_t> adopt_file(int fd);
// The same for a file that the caller also holds mapped whole, size bytes at bytes, at
// offset 0: reads and seeks are served from the mapping, with no call, and the stored
// methods write straight from it (held::take). The caller keeps it mapped until
// leave_machine; pages behind the reads may be dropped from the mapping (they come back
// from the file when touched), so that the process holds little of a large file.
std::optional<uint16_t> adopt_held_file(int fd, const uint8_t* bytes, uint64_t size);

} // namespace host
