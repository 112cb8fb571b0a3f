// selfx make OUT.EXE --from FILE: the archive found in FILE (bare, or behind any stub),
// byte for byte, behind the selfx stub, so that an old file runs with this stub.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tool/archive_file.h"
#include "tool/commands.h"
#include "tool/output_file.h"
#include "tool/program_name.h"
#include "writer/stub_image.h"

namespace {

// The archive from its first header through its end marker; false, told, when the
// walk meets damage, since the stub would meet it too.
bool archive_extent(const tool::ArchiveFile& file, uint32_t& end)
{
    reader::Walk walk = file.walk();
    reader::WalkedEntry e;
    for (;;) {
        const reader::Step step = reader::next_entry(walk, e);
        if (step == reader::Step::Entry && e.SkippedBytes == 0)
            continue;
        if (step == reader::Step::EndOfArchive && e.SkippedBytes == 0) {
            end = walk.At;
            return true;
        }
        std::fprintf(stderr, "selfx make: %s: %s; selfx extract takes what can be read of it\n", file.path().c_str(),
                     step == reader::Step::Entry || step == reader::Step::EndOfArchive
                         ? "the archive is damaged (bytes that are no entry lie between its entries)"
                         : tool::walk_end_text(step, e).c_str());
        return false;
    }
}

} // namespace

int make_from(const std::string& out, const std::string& from, std::optional<uint32_t> offset, bool quiet)
{
    const std::unique_ptr<tool::ArchiveFile> file = tool::ArchiveFile::open(from, offset, "make");
    if (!file)
        return 1;
    uint32_t end = 0;
    if (!archive_extent(*file, end))
        return 1;
    const uint32_t start = file->location().Offset;
    try {
        tool::OutputFile output(out);
        std::error_code ec;
        if (!output.target().empty() && std::filesystem::equivalent(output.target(), from, ec)) {
            std::fprintf(stderr, "selfx make: %s: is the output file itself; name another output\n", from.c_str());
            return 1;
        }
        std::vector<uint8_t> stub = writer::built_stub();
        if (!writer::set_program_name(stub, tool::program_name(out, output.is_stream() && output.target().empty(), quiet))) {
            std::fprintf(stderr, "selfx make: %s: the stub holds no built-in program name\n", out.c_str());
            return 1;
        }
        output.write(std::vector<tool::OutputFile::Piece>{{stub.data(), stub.size()}, {file->bytes() + start, end - start}});
    } catch (const tool::OutputError& e) {
        std::fprintf(stderr, "selfx make: %s\n", e.what());
        return 1;
    }
    if (!quiet)
        std::fprintf(stderr, "%s: the archive of %s (%u bytes, %s) behind the selfx stub\n", out.c_str(),
                     from.c_str(), end - start, file->where().c_str());
    return 0;
}
