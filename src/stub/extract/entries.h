// The entry loop and the output of each entry.
#pragma once
#include <cstdint>

#include "format/entry_header.h"

namespace extract {

using format::VerbBytes;

// CR LF, the verb, "ing > ", the 13-byte name padded with NUL, the end mark.
struct ProgressLineText {
    uint8_t LineStart[2];
    uint8_t Verb[VerbBytes];
    uint8_t Joint[6];
    uint8_t Name[format::NameBytes];
    uint8_t EndMark;
};

struct EntryState {
    ProgressLineText ProgressLine;
};

extern EntryState Entries;

void reset();
[[noreturn]] void process_entries();
// Reads the next header and gives back its method; the end of the archive and a
// header that cannot be read end the run here.
uint8_t next_entry();

enum class OpenResult : uint8_t { Opened, Declined };
OpenResult open_output();
void close_output();

// Selected by the command line's filespecs (every name when none were given).
bool match_filespecs();
// A name that could leave the output directory or name a device.
bool is_unsafe_name(const uint8_t* name);

} // namespace extract
