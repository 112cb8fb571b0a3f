// What the writer asks of names, passwords and dates before they go into an archive.
#pragma once
#include <ctime>
#include <string>

#include "writer/container.h"

namespace writer {

// A host file name (UTF-8) as stored: code page 437, upper case, 8.3. On failure the
// result is empty and why says what is wrong.
struct DosName {
    std::string name;
    std::string why;
    bool ok() const { return why.empty(); }
};
DosName dos_name(const std::string& host_name);

// The password as the stub holds it after /G: code page 437 with 0x20 subtracted from
// every byte from 0x61 to 0xFF. Empty with why set when it cannot be typed to the stub.
struct PasswordKey {
    Bytes key;
    std::string why;
    bool ok() const { return why.empty(); }
};
PasswordKey password_key(const std::string& host_password);

// Local time in the DOS format, held to the years 1980 to 2107 that it can express.
DosStamp dos_stamp(std::time_t when);

} // namespace writer
