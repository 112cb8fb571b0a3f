// Runs one hand-made entry of a method through the whole stub and gives back what
// followed the progress line: with /P the decoded bytes come first, then any message.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "stub_runner.h"

namespace decoder_support {

using testing_support::Bytes;

inline const std::string Bell = "\a";
inline const std::string CrcWarning = "\a - WARNING: file CRC does not match!";
inline const std::string InvalidCodes = "\a - ERROR: invalid file codes";

struct Decoded {
    std::string after; // the console after the progress line (and the CR LF of /P)
    int status = 0;
};

inline std::string text_of(const Bytes& b) { return std::string(b.begin(), b.end()); }

// The entry's data decoded with the stub; crc is the header's CRC. With /P (the
// default) the output arrives on the console behind a CR LF.
inline Decoded decode_entry(uint8_t method, const Bytes& data, uint16_t crc, const std::string& tail = " /P")
{
    using namespace testing_support;
    ScratchFolder folder;
    EntrySpec e;
    e.method = method;
    e.data = data;
    e.crc = crc;
    folder.write("X.EXE", self_extracting(archive_of({e})));
    StubRun r = run_in(folder, "X.EXE", tail);
    std::string head = banner() + archive_line("C:\\X.EXE", tail.find("/T") != std::string::npos) +
                       progress_line(method, e.name);
    if (tail.find("/P") != std::string::npos && tail.find("/T") == std::string::npos)
        head += "\r\n";
    EXPECT_EQ(r.console.substr(0, head.size()), head);
    return {r.console.size() >= head.size() ? r.console.substr(head.size()) : r.console, r.status};
}

// Decodes data that should give exactly `expected`: the CRC of `expected` is in the
// header, so any difference also shows as a warning.
inline void expect_decodes(uint8_t method, const Bytes& data, const Bytes& expected)
{
    Decoded d = decode_entry(method, data, testing_support::crc_of(expected));
    EXPECT_EQ(d.after, text_of(expected));
    EXPECT_EQ(d.status, 0);
}

} // namespace decoder_support
