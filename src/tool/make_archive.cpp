#include "tool/make_archive.h"

#include <cstdio>
#include <cstring>
#include <future>
#include <new>
#include <string>
#include <system_error>
#include <unistd.h>

#include "codepage/code_page.h"
#include "codepage/text_width.h"
#include "crc16/folded.h"
#include "format/limits.h"
#include "tool/entry_text.h"
#include "tool/make_failure.h"
#include "tool/make_input.h"
#include "tool/program_name.h"
#include "writer/method_choice.h"
#include "writer/progress.h"
#include "writer/stub_image.h"

namespace tool::make {

namespace {

// Inputs larger than this in all get a progress bar on a terminal.
constexpr uint64_t BarThreshold = 1 << 20;

uint64_t total_size(const std::vector<Item>& items)
{
    uint64_t total = 0;
    for (const Item& item : items)
        total += item.folder ? total_size(item.files) : item.found.size;
    return total;
}

void code_file(writer::ArchiveWriter& archive, const Item& item, const Options& o, const char* indent, Totals& totals,
               writer::ProgressBar& bar)
{
    const FileBytes file = read_input(item.path, item.found);
    const writer::ByteView data = file.view();
    // The CRC of a large file is taken on a thread of its own while the file is coded,
    // the fastest way this processor has, as the stub's host build takes it.
    const auto policy = data.size() >= 64 * 1024 ? std::launch::async : std::launch::deferred;
    std::future<uint16_t> crc = std::async(policy, [&data] {
        return crc16::fastest(data.data(), static_cast<uint32_t>(data.size()), 0);
    });
    const std::string shown = codepage::cp437_to_utf8(item.name);
    bar.update(totals.found, shown);
    writer::Encoded coded = writer::encode_entry(data, o.method, [&](size_t done, size_t total) {
        bar.update(totals.found + item.found.size * done / total, shown);
    });
    totals.found += item.found.size;
    if (coded.data.size() > format::LargestCompressedSize)
        fail(item.path.string() + ": coded, it is larger than the 2 GiB the stub can read");
    bar.erase();
    if (!o.quiet)
        std::fprintf(stderr, "%s%s  %-11s  %10zu -> %10zu  %4s\n", indent,
                     codepage::text::padded(shown, 16 - std::strlen(indent)).c_str(),
                     tool::method_name(coded.method).c_str(), data.size(), coded.data.size(),
                     tool::ratio_text(coded.data.size(), data.size()).c_str());
    totals.files += 1;
    totals.original += data.size();
    totals.coded += coded.data.size();
    archive.add_file(item.name, coded.method, std::move(coded.data), crc.get(), static_cast<uint32_t>(data.size()),
                     item.stamp);
}

// Memory that runs out while a file is read or coded, on any thread, is told as that
// file's failure; the output's temporary file goes as the failure unwinds.
void add_file(writer::ArchiveWriter& archive, const Item& item, const Options& o, const char* indent, Totals& totals,
              writer::ProgressBar& bar)
{
    try {
        code_file(archive, item, o, indent, totals, bar);
    } catch (const std::bad_alloc&) {
        fail(item.path.string() + ": not enough memory to read and code its " + std::to_string(item.found.size) +
             " bytes");
    } catch (const std::system_error& e) { // a thread that could not be started
        fail(item.path.string() + ": cannot be coded: " + e.code().message());
    }
}

} // namespace

std::vector<writer::Bytes> build(const Options& o, const std::vector<Item>& items, bool stream, Totals& totals)
{
    writer::Bytes exe;
    if (!o.archive_only) {
        exe = writer::built_stub();
        if (!writer::set_program_name(exe, tool::program_name(o.out, stream, o.quiet, o.program_name)))
            fail(o.out + ": the stub holds no built-in program name");
    }
    writer::ArchiveWriter archive(o.key, std::move(exe));
    const uint64_t total = total_size(items);
    writer::ProgressBar bar(stderr, total, !o.quiet && total > BarThreshold && ::isatty(STDERR_FILENO));
    for (const Item& item : items) {
        if (!item.folder) {
            add_file(archive, item, o, "  ", totals, bar);
            continue;
        }
        bar.erase();
        if (!o.quiet)
            std::fprintf(stderr, "  %s\\\n", codepage::cp437_to_utf8(item.name).c_str());
        archive.begin_subdirectory(item.name, item.stamp);
        for (const Item& f : item.files)
            add_file(archive, f, o, "    ", totals, bar);
        archive.end_subdirectory();
    }
    bar.erase();
    return archive.finish_pieces();
}

} // namespace tool::make
