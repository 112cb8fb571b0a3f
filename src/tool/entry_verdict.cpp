#include "tool/entry_verdict.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "format/methods.h"
#include "tool/exit_status.h"

namespace tool {

bool is_supported(uint8_t method)
{
    return format::is_file_method(method) && format::file_method(method).DecodedBy != format::Decoder::NotSupported;
}

std::string method_text(uint8_t method)
{
    const char* name = format::is_file_method(method) ? format::file_method(method).Name : "unknown";
    return "method " + std::to_string(method) + " (" + name + ")";
}

EntryVerdict judge(const host::EntryOutcome& outcome, const format::EntryHeader& header, bool password_given)
{
    using decoders::DecodeResult;
    if (outcome.write_errno == ENOSPC)
        return {status::DiskFull, "the disk is full", false, true};
    if (outcome.write_errno != 0 || outcome.result == DecodeResult::WriteRefused)
        return {status::Warning, std::string("cannot be written: ") + std::strerror(outcome.write_errno ? outcome.write_errno : EIO),
                false};
    if (outcome.run_ended)
        return {status::Damaged, "its data cannot be read", false};
    switch (outcome.result) {
    case DecodeResult::Done:
        break;
    case DecodeResult::NotSupported:
        return {status::Warning, method_text(header.Method) + " is not supported; skipped", false};
    case DecodeResult::InvalidTreeCount:
        return {status::Damaged, "invalid decode tree count: the data is damaged", false};
    case DecodeResult::StackOverflow:
        return {status::Damaged, "a string of codes that never ends: the data is damaged", false};
    case DecodeResult::InvalidCodes:
        if (password_given)
            return {status::WrongPassword, "invalid file codes: a wrong password", false};
        return {status::Damaged, "invalid file codes: the data is damaged, or it needs --password", false};
    case DecodeResult::WriteRefused:
        break;
    }
    if (outcome.crc != header.Crc) {
        char text[96];
        std::snprintf(text, sizeof text, "CRC mismatch: the data gives %04X, the entry says %04X%s", outcome.crc,
                      header.Crc, password_given ? " (a wrong password?)" : "");
        return {status::Warning, text, true};
    }
    return {};
}

} // namespace tool
