// What the decoding of one entry came to, for selfx extract and selfx test alike: the
// status it adds, what to say, and whether the bytes that came out are worth keeping;
// and, over an archive, whether a wrong or missing password explains its failures.
#pragma once
#include <cstddef>
#include <string>

#include "format/entry_header.h"
#include "format/verdicts.h"
#include "host/host.h"

namespace tool {

struct EntryVerdict {
    int status = 0;      // status::Ok when all is well
    std::string problem; // empty when all is well
    bool keep = true;    // the whole data was decoded (a CRC mismatch keeps it, as unzip does)
    bool stops_all = false; // the disk is full: nothing further can be written
    // The data failed to decode or failed its CRC: what a wrong or missing password
    // gives, as well as damage. Its status waits for PasswordEvidence.
    bool data_failed = false;
    // What became of the data, by the names the page shares (a failed write aside).
    format::Verdict verdict = format::Verdict::Good;
};

EntryVerdict judge(const host::EntryOutcome& outcome, const format::EntryHeader& header, bool password_given);

// Headers are never enciphered and the data of every entry is, with one key: with a
// wrong key, or none, every entry that holds data fails to decode or fails its CRC,
// while one that comes out right shows the key right. So the failures of an archive
// are a password's when none of its entries with data came out right, and either a
// password was given or nothing else is wrong with the archive (its headers are
// whole); otherwise they are damage.
class PasswordEvidence {
public:
    void note(const EntryVerdict& verdict, const format::EntryHeader& header);
    struct Settled {
        int status = 0;      // status::WrongPassword, or the worst the failures give as damage
        std::string problem; // what to say when it is the password; else empty
    };
    Settled settle(bool password_given, bool headers_whole) const;

private:
    size_t right_ = 0;  // entries with data that came out right
    size_t failed_ = 0;
    int damage_ = 0;    // the status of the failures read as damage
};

// Methods whose data the stub's decoders do not take (method 7).
bool is_supported(uint8_t method);
// "method 7 (crunched)"
std::string method_text(uint8_t method);

} // namespace tool
