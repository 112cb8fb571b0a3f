// selfx make OUT.EXE --from FILE: the archive found in FILE (bare, or behind any stub),
// byte for byte, behind the selfx stub, so that an old file runs with this stub.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "codepage/code_page.h"
#include "tool/archive_file.h"
#include "tool/commands.h"
#include "writer/dos_names.h"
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

bool write_atomically(const std::string& out, const std::vector<uint8_t>& stub, const uint8_t* archive, size_t length)
{
    const std::filesystem::path target(out);
    const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
    std::string temp = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        std::fprintf(stderr, "selfx make: %s: cannot write in %s: %s\n", out.c_str(), folder.c_str(), std::strerror(errno));
        return false;
    }
    auto put = [&](const uint8_t* p, size_t n) {
        while (n > 0) {
            const ssize_t w = ::write(fd, p, n);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return false;
            p += w, n -= static_cast<size_t>(w);
        }
        return true;
    };
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (!put(stub.data(), stub.size()) || !put(archive, length) || ::fchmod(fd, 0666 & ~mask) != 0 ||
        ::close(fd) != 0 || ::rename(temp.c_str(), out.c_str()) != 0) {
        std::fprintf(stderr, "selfx make: %s: cannot be written: %s\n", out.c_str(), std::strerror(errno));
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

} // namespace

std::optional<int> make_from_command(const Arguments& args)
{
    bool from_given = false;
    for (const std::string& a : args)
        if (a == "--from" || a.rfind("--from=", 0) == 0)
            from_given = true;
    if (!from_given)
        return std::nullopt;
    std::string out, from;
    std::optional<uint32_t> offset;
    bool quiet = false;
    auto usage = [](const std::string& message) {
        std::fprintf(stderr, "selfx make: usage: %s (see selfx make --help)\n", message.c_str());
        return 2;
    };
    for (size_t at = 0; at < args.size(); ++at) {
        const std::string& a = args[at];
        auto value = [&](const char* name) -> std::optional<std::string> {
            const size_t n = std::strlen(name);
            if (a.size() > n && a[n] == '=')
                return a.substr(n + 1);
            if (a.size() > n || at + 1 >= args.size())
                return std::nullopt;
            return args[++at];
        };
        if (a == "--from" || a.rfind("--from=", 0) == 0) {
            const std::optional<std::string> v = value("--from");
            if (!v || v->empty())
                return usage("--from needs the FILE whose archive to take");
            from = *v;
        } else if (a == "--offset" || a.rfind("--offset=", 0) == 0) {
            const std::optional<std::string> v = value("--offset");
            offset = v ? tool::parse_offset(*v) : std::nullopt;
            if (!offset)
                return usage("--offset takes a byte offset");
        } else if (a == "--quiet" || a == "-q") {
            quiet = true;
        } else if (a.size() > 1 && a[0] == '-') {
            return usage("--from takes the archive as it is; '" + a + "' does not go with it");
        } else if (out.empty()) {
            out = a;
        } else {
            return usage("selfx make OUT.EXE --from FILE takes no PATH; '" + a + "' is one too many");
        }
    }
    if (out.empty())
        return usage("selfx make OUT.EXE --from FILE");
    std::error_code ec;
    if (std::filesystem::equivalent(out, from, ec))
        return usage("OUT.EXE is FILE itself; name another output");
    const std::unique_ptr<tool::ArchiveFile> file = tool::ArchiveFile::open(from, offset, "make");
    if (!file)
        return 1;
    uint32_t end = 0;
    if (!archive_extent(*file, end))
        return 1;
    std::vector<uint8_t> stub = writer::built_stub();
    const std::string program = std::filesystem::path(out).filename().string();
    const std::string dos = writer::dos_upper(codepage::utf8_to_cp437(program).value_or(program));
    if (!writer::set_program_name(stub, dos)) {
        std::fprintf(stderr, "selfx make: %s: the name is too long for the stub's built-in program name (75 bytes)\n",
                     out.c_str());
        return 1;
    }
    const uint32_t start = file->location().Offset;
    if (!write_atomically(out, stub, file->bytes() + start, end - start))
        return 1;
    if (!quiet)
        std::fprintf(stderr, "%s: the archive of %s (%u bytes, %s) behind the selfx stub\n", out.c_str(),
                     from.c_str(), end - start, file->where().c_str());
    return 0;
}
