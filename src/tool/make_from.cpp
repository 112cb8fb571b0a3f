// selfx make OUT.EXE --from FILE: the archive found in FILE (bare, or behind any stub),
// byte for byte, behind the selfx stub, so that an old file runs with this stub. Every
// entry is tested first, as selfx test tests it: an archive the stub could not give back
// whole is refused, unless --force asks for its bytes as they are.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "format/methods.h"
#include "host/host.h"
#include "os/read_window.h"
#include "tool/archive_file.h"
#include "tool/commands.h"
#include "tool/entry_verdict.h"
#include "tool/output_file.h"
#include "tool/shown_text.h"
#include "tool/program_name.h"
#include "writer/stub_image.h"

namespace {

void say(const std::string& message) { std::fprintf(stderr, "selfx make: %s\n", tool::shown_text(message).c_str()); }

// What is wrong with an entry's data, or nothing: decoded by the stub's own decoders and
// checked against its CRC.
std::string entry_problem(const tool::ArchiveFile& file, const reader::WalkedEntry& e, const std::string& password)
{
    if (!tool::is_supported(e.Header.Method))
        return tool::method_text(e.Header.Method) + " is not supported";
    const host::EntryOutcome outcome = host::decode_entry({file.fd(), e.DataOffset, e.Header, password, file.bytes(), file.size()}, -1);
    return tool::judge(outcome, e.Header, !password.empty()).problem;
}

// The archive from its first header through its end marker, every entry tested; false,
// told, at damage the stub would meet: a broken chain of headers always, an entry that
// does not come out right unless forced.
bool archive_checked(const tool::ArchiveFile& file, const MakeFromOptions& o, uint32_t& end)
{
    reader::Walk walk = file.walk();
    reader::WalkedEntry e;
    for (;;) {
        const reader::Step step = reader::next_entry(walk, e);
        if ((step != reader::Step::Entry && step != reader::Step::EndOfArchive) || reader::damage_before(e)) {
            say(file.path() + ": " +
                (e.SkippedBytes != 0   ? "the archive is damaged (bytes that are no entry lie between its entries)"
                 : e.OverrunBytes != 0 ? tool::skipped_text(e)
                                       : tool::walk_end_text(step, e)) +
                "; selfx extract takes what can be read of it");
            return false;
        }
        if (step == reader::Step::EndOfArchive) {
            end = walk.At;
            return true;
        }
        if (!format::is_file_method(e.Header.Method))
            continue;
        const std::string problem = entry_problem(file, e, o.password);
        if (problem.empty())
            continue;
        const std::string told = file.path() + ": " + tool::entry_path(e) + ": " + problem;
        if (o.force) {
            say(told + "; copied as it is (--force)");
            continue;
        }
        say(told + "; the archive is refused (" +
            (o.password.empty() ? "if it has a password, give it with --password; " : "") +
            "--force copies it as it is)");
        return false;
    }
}

} // namespace

int make_from(const std::string& out, const std::string& from, const MakeFromOptions& o)
{
    const std::unique_ptr<tool::ArchiveFile> file = tool::ArchiveFile::open(from, o.offset, "make");
    if (!file)
        return 1;
    uint32_t end = 0;
    if (!archive_checked(*file, o, end))
        return 1;
    const uint32_t start = file->location().Offset;
    try {
        tool::OutputFile output(out);
        std::error_code ec;
        if (!output.target().empty() && std::filesystem::equivalent(output.target(), from, ec)) {
            say(from + ": is the output file itself; name another output");
            return 1;
        }
        std::vector<uint8_t> stub = writer::built_stub();
        if (!writer::set_program_name(stub, tool::program_name(out, output.is_stream() && output.target().empty(), o.quiet, o.program_name))) {
            say(out + ": the stub holds no built-in program name");
            return 1;
        }
        output.append({{stub.data(), stub.size()}});
        // The archive goes out from the mapping in steps that end on its megabytes, the
        // pages of each given back once written.
        os::ReadWindow window;
        for (uint32_t at = start; at < end;) {
            const uint32_t n = std::min<uint32_t>(end - at, os::ReadWindow::StepBytes - at % os::ReadWindow::StepBytes);
            output.append({{file->bytes() + at, n}});
            at += n;
            window.reached(file->bytes(), file->size(), at);
        }
        output.finish();
    } catch (const tool::OutputError& e) {
        say(e.what());
        return 1;
    }
    if (!o.quiet)
        std::fprintf(stderr, "%s: the archive of %s (%u bytes, %s) behind the selfx stub\n", tool::shown_text(out).c_str(),
                     tool::shown_text(from).c_str(), end - start, file->where().c_str());
    return 0;
}
