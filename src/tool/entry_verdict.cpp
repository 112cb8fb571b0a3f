/*
 * Turns the raw outcome of decoding an entry into a status, a message and flags that tell the
 * caller whether to keep the bytes and whether to go on. A caller passes each verdict from judge
 * to PasswordEvidence::note and calls settle once after the last entry. Failures that a wrong key
 * could cause are flagged data_failed, so that their status can wait for that final answer.
 */
#include "tool/entry_verdict.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "format/methods.h"
#include "format/verdicts.h"
#include "tool/exit_status.h"

namespace tool {

namespace {

using format::Verdict;

// Data that would not decode: damage, or the wrong key.
EntryVerdict damaged(Verdict v, bool password_given)
{
    // The last three values are keep false, stops_all false and data_failed true: the output is
    // partial, and the failure counts as password evidence.
    return {status::Damaged,
            std::string(format::verdict_words(v)) +
                (password_given ? ": a wrong password, or damaged data" : ": the data is damaged, or it needs --password"),
            false, false, true, v};
}

} // namespace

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
    // Write errors are judged before the decoder's result, since a failed write says nothing of
    // the data or the key.
    if (outcome.write_errno == ENOSPC)
        return {status::DiskFull, "the disk is full", false, true};
    if (outcome.write_errno != 0 || outcome.result == DecodeResult::WriteRefused)
        return {status::Warning, std::string("cannot be written: ") + std::strerror(outcome.write_errno ? outcome.write_errno : EIO),
                false};
    // data_failed stays false here: data that cannot be read is no sign of a wrong key, so Damaged
    // counts at once.
    if (outcome.run_ended)
        return {status::Damaged, "its data cannot be read", false, false, false, Verdict::Truncated};
    switch (outcome.result) {
    case DecodeResult::Done:
        break;
    case DecodeResult::NotSupported:
        return {status::Warning, method_text(header.Method) + " " + format::verdict_words(Verdict::NotSupported), false,
                false, false, Verdict::NotSupported};
    case DecodeResult::InvalidTreeCount: return damaged(Verdict::InvalidTreeCount, password_given);
    case DecodeResult::StackOverflow: return damaged(Verdict::StackOverflow, password_given);
    case DecodeResult::InvalidCodes: return damaged(Verdict::InvalidCodes, password_given);
    case DecodeResult::WriteRefused:
        break;
    }
    // Only a decoder that finished gets this far, so a mismatch concerns the whole data, which is
    // kept.
    if (outcome.crc != header.Crc) {
        char text[96];
        std::snprintf(text, sizeof text, "%s: the data gives %04X, the entry says %04X%s",
                      format::verdict_words(Verdict::CrcMismatch), outcome.crc, header.Crc,
                      password_given ? " (a wrong password?)" : "");
        return {status::Warning, text, true, false, true, Verdict::CrcMismatch};
    }
    return {};
}

void PasswordEvidence::note(const EntryVerdict& verdict, const format::EntryHeader& header)
{
    // Failed writes and unsupported methods fall in neither branch, so they do not sway the
    // answer.
    if (verdict.data_failed) {
        ++failed_;
        damage_ = status::worse(damage_, verdict.status);
    } else if (verdict.status == status::Ok && header.CompressedSize != 0) {
        ++right_; // an empty entry comes out right with any key
    }
}

PasswordEvidence::Settled PasswordEvidence::settle(bool password_given, bool headers_whole) const
{
    // One right entry is enough to clear the key: with 3 failures and 1 success the result is
    // damage_, the worst status among the three.
    if (failed_ == 0 || right_ != 0 || (!password_given && !headers_whole))
        return {damage_, ""};
    if (password_given)
        return {status::WrongPassword,
                "a wrong password (or the archive needs none): no entry that holds data came out right with it"};
    return {status::WrongPassword, "the entries look enciphered: none that holds data came out right, though the "
                                   "headers are whole; give their password with --password"};
}

} // namespace tool
