// What the decoding of one entry came to, for selfx extract and selfx test alike: the
// status it adds, what to say, and whether the bytes that came out are worth keeping.
#pragma once
#include <string>

#include "format/entry_header.h"
#include "platform/host/entry_decoder.h"

namespace tool {

struct EntryVerdict {
    int status = 0;      // status::Ok when all is well
    std::string problem; // empty when all is well
    bool keep = true;    // the whole data was decoded (a CRC mismatch keeps it, as unzip does)
    bool stops_all = false; // the disk is full: nothing further can be written
};

EntryVerdict judge(const host::EntryOutcome& outcome, const format::EntryHeader& header, bool password_given);

// Methods whose data the stub's decoders do not take (method 7).
bool is_supported(uint8_t method);
// "method 7 (crunched)"
std::string method_text(uint8_t method);

} // namespace tool
