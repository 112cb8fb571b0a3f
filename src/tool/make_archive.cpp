#include "tool/make_archive.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <system_error>

#include "codepage/code_page.h"
#include "codepage/text_width.h"
#include "crc16/folded.h"
#include "format/limits.h"
#include "os/os.h"
#include "tool/entry_text.h"
#include "tool/make_failure.h"
#include "tool/make_input.h"
#include "tool/program_name.h"
#include "writer/in_order.h"
#include "writer/method_choice.h"
#include "writer/parallel.h"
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

// Files up to this size are read whole and each method's data kept, as the choice
// needs no second read then; larger ones are read in pieces, in bounded memory.
constexpr uint64_t WholeBytes = uint64_t{16} << 20;
// What the archive has gathered goes out once it holds this much.
constexpr size_t WrittenBytes = size_t{1} << 20;
// Files up to this size are coded side by side, each on one thread with its methods
// one after another; a larger one has its methods, and their blocks, on threads. Files
// of 32 KB to 1 MB took 0.84 of the time they take one after another with this at
// 256 KB, 0.53 at 1 MB, on four processors; 0.27 at 1 MB on fifteen.
constexpr uint64_t SideBySideBytes = uint64_t{1} << 20;
static_assert(SideBySideBytes <= WholeBytes && SideBySideBytes <= WrittenBytes);
// A file coded so holds about ten times its size at its peak (the file, the runs of
// methods 3 and 8, the data kept and the data being made, the LZW parse), so the files
// begun and not yet written come to at most this much.
constexpr uint64_t SideBySideInFlight = uint64_t{8} << 20;

bool side_by_side(const Item& item) { return !item.folder && item.found.size <= SideBySideBytes; }

// A file's data, coded whole in memory on any thread.
struct Made {
    uint8_t method;
    writer::Bytes data;
    uint16_t crc;
};

// Where a file's bytes go: the coding of each file is written out as it is made.
// Small files are coded ahead, and taken here in order.
struct Context {
    writer::ArchiveWriter& archive;
    const Options& o;
    const WritePieces& write; // counts what it writes into `written`
    const uint64_t& written;
    const RewriteBytes& rewrite;
    Totals& totals;
    writer::ProgressBar& bar;
    writer::InOrder<Made>& ahead;
    size_t& taken; // of the small files coded ahead
};

// An entry's data into the archive as it is coded, counted.
class EntrySink : public writer::ByteSink {
public:
    explicit EntrySink(const Context& c) : c_(c) {}
    void write(const uint8_t* data, size_t size) override
    {
        c_.archive.add_data(data, size);
        count_ += size;
        if (c_.archive.held() >= WrittenBytes)
            c_.write(c_.archive.take_pieces());
    }
    uint64_t count() const { return count_; }

private:
    const Context& c_;
    uint64_t count_ = 0;
};

struct Coded {
    uint8_t method;
    uint64_t size;
};

void too_large(const Item& item, uint64_t size)
{
    if (size > format::LargestCompressedSize)
        fail(os::text_of(item.path) + ": coded, it is larger than the 2 GiB the stub can read");
}

// Methods 3, 8 and 9 by request take as long to count as to code, so a file is coded
// once, from a read in pieces, and its data's size and CRC are known only at its end.
bool coded_once(const std::optional<uint8_t>& forced)
{
    return forced && writer::can_stream(*forced) && *forced != writer::method::Stored &&
           *forced != writer::method::StoredShort && *forced != writer::method::Squeezed;
}

bool held_whole(const Options& o, const Item& item)
{
    if (coded_once(o.method))
        return item.found.size <= WrittenBytes;
    return item.found.size <= WholeBytes || (o.method && !writer::can_stream(*o.method));
}

// A file whose data is held whole: read whole, each method's data kept as it is made;
// or, coded once, read in pieces into its data. `threads` as encode_entry's.
Made code_in_memory(const Options& o, const Item& item, const writer::MethodsDone& progress, size_t threads)
{
    if (coded_once(o.method)) {
        InputReader input(item.path, item.found);
        writer::Bytes data;
        writer::MemorySink sink(data);
        writer::encode_streamed(*o.method, input, sink, nullptr, threads);
        if (progress)
            progress(1, 1);
        return {*o.method, std::move(data), input.crc()};
    }
    const FileBytes file = read_input(item.path, item.found);
    writer::Encoded coded = writer::encode_entry(file.view(), o.method, progress, threads);
    return {coded.method, std::move(coded.data), file.crc};
}

Coded add_made(const Context& c, const Item& item, Made made)
{
    const uint64_t size = made.data.size();
    too_large(item, size);
    c.archive.add_file(item.name, made.method, std::move(made.data), made.crc, static_cast<uint32_t>(item.found.size),
                       item.stamp);
    return {made.method, size};
}

// A larger file's data goes into the output behind its header, which is written again
// once they are known. Nothing is read whole, since fresh memory costs as much to fault
// in as the coding.
Coded code_once(const Context& c, const Item& item, const writer::MethodsDone& progress)
{
    const uint8_t m = *c.o.method;
    const auto original = static_cast<uint32_t>(item.found.size);
    InputReader input(item.path, item.found);
    const uint64_t header_at = c.written + c.archive.held();
    c.archive.begin_file(item.name, m, 0, 0, original, item.stamp);
    EntrySink sink(c);
    writer::encode_streamed(m, input, sink);
    const uint64_t size = sink.count();
    too_large(item, size);
    c.write(c.archive.take_pieces());
    c.rewrite(header_at, writer::header_bytes(writer::make_header(m, item.name, static_cast<uint32_t>(size),
                                                                  item.stamp, input.crc(), original)));
    if (progress)
        progress(1, 1);
    return {m, size};
}

// A large file read in pieces. The header holds the data's size and CRC, so these are
// known before the data goes out: a first read counts them, and a second codes the
// file into the archive.
Coded code_streamed(const Context& c, const Item& item, const writer::MethodsDone& progress)
{
    const auto original = static_cast<uint32_t>(item.found.size);
    const std::optional<uint8_t> forced = c.o.method;
    writer::Counted counted{forced.value_or(writer::method::Stored), item.found.size, {}};
    InputReader first(item.path, item.found);
    if (!forced) {
        counted = writer::count_entry(first, progress);
    } else if (*forced == writer::method::Squeezed) {
        writer::SqueezedCounter counter;
        writer::Bytes piece(size_t{1} << 20);
        for (size_t n; (n = first.read(piece.data(), piece.size())) != 0;)
            counter.put({piece.data(), n});
        counted.squeezed = counter.finish();
        counted.size = counted.squeezed.size;
    } else {
        writer::CountingSink none;
        writer::encode_streamed(*forced, first, none);
    }
    too_large(item, counted.size);
    c.archive.begin_file(item.name, counted.method, static_cast<uint32_t>(counted.size), first.crc(), original,
                         item.stamp);
    InputReader second(item.path, item.found);
    EntrySink sink(c);
    writer::encode_streamed(counted.method, second, sink, &counted.squeezed);
    // Bytes that changed between the reads, size and time kept, would code otherwise.
    if (sink.count() != counted.size || second.crc() != first.crc())
        fail(os::text_of(item.path) + ": changed while it was read (its bytes are not what they were)");
    if (forced && progress)
        progress(1, 1);
    return {counted.method, counted.size};
}

void code_file(const Context& c, const Item& item, const char* indent)
{
    const std::string shown = codepage::cp437_to_utf8(item.name);
    c.bar.update(c.totals.found, shown);
    const writer::MethodsDone progress = [&](size_t done, size_t total) {
        c.bar.update(c.totals.found + item.found.size * done / total, shown);
    };
    const Coded coded = side_by_side(item)       ? add_made(c, item, c.ahead.take(c.taken++))
                        : held_whole(c.o, item)  ? add_made(c, item, code_in_memory(c.o, item, progress, 0))
                        : coded_once(c.o.method) ? code_once(c, item, progress)
                                                 : code_streamed(c, item, progress);
    c.totals.found += item.found.size;
    c.bar.erase();
    const size_t size = static_cast<size_t>(item.found.size);
    const size_t coded_size = static_cast<size_t>(coded.size);
    if (!c.o.quiet)
        std::fprintf(stderr, "%s%s  %-11s  %10zu -> %10zu  %4s\n", indent,
                     codepage::text::padded(shown, 16 - std::strlen(indent)).c_str(),
                     tool::method_name(coded.method).c_str(), size, coded_size,
                     tool::ratio_text(coded_size, size).c_str());
    c.totals.files += 1;
    c.totals.original += size;
    c.totals.coded += coded.size;
    if (c.archive.held() >= WrittenBytes)
        c.write(c.archive.take_pieces());
}

// Memory that runs out while a file is read or coded, on any thread, is told as that
// file's failure; the output's temporary file goes as the failure unwinds.
void add_file(const Context& c, const Item& item, const char* indent)
{
    try {
        code_file(c, item, indent);
    } catch (const std::bad_alloc&) {
        fail(os::text_of(item.path) + ": not enough memory to read and code its " + std::to_string(item.found.size) +
             " bytes");
    } catch (const std::system_error& e) { // a thread that could not be started
        fail(os::text_of(item.path) + ": cannot be coded: " + e.code().message());
    }
}

} // namespace

void build(const Options& o, const std::vector<Item>& items, bool stream, Totals& totals, const WritePieces& write,
           const RewriteBytes& rewrite)
{
    writer::Bytes exe;
    if (!o.archive_only) {
        exe = writer::built_stub();
        if (!writer::set_program_name(exe, tool::program_name(o.out, stream, o.quiet, o.program_name)))
            fail(o.out + ": the stub holds no built-in program name");
    }
    writer::ArchiveWriter archive(o.key, std::move(exe));
    const uint64_t total = total_size(items);
    writer::ProgressBar bar(stderr, total, !o.quiet && total > BarThreshold && os::is_terminal(2));
    uint64_t written = 0;
    const WritePieces counted = [&](std::vector<writer::Bytes> pieces) {
        for (const writer::Bytes& p : pieces)
            written += p.size();
        write(std::move(pieces));
    };
    std::vector<const Item*> small;
    std::vector<uint64_t> sizes;
    for (const Item& item : items) {
        for (const Item& f : item.folder ? item.files : std::span(&item, 1)) {
            if (side_by_side(f)) {
                small.push_back(&f);
                sizes.push_back(f.found.size);
            }
        }
    }
    // A thread for each processor; each runs a file's methods one after another. A few
    // files each ahead of the one going out keep every thread busy.
    const size_t threads = small.size() > 1 && writer::processor_count() > 1 ? writer::worker_count() : 0;
    writer::InOrder<Made> ahead(std::move(sizes), SideBySideInFlight, threads, 2 * threads, [&](size_t i) {
        return code_in_memory(o, *small[i], {}, threads != 0 ? 1 : 0);
    });
    size_t taken = 0;
    const Context c{archive, o, counted, written, rewrite, totals, bar, ahead, taken};
    for (const Item& item : items) {
        if (!item.folder) {
            add_file(c, item, "  ");
            continue;
        }
        bar.erase();
        if (!o.quiet)
            std::fprintf(stderr, "  %s\\\n", codepage::cp437_to_utf8(item.name).c_str());
        archive.begin_subdirectory(item.name, item.stamp);
        for (const Item& f : item.files)
            add_file(c, f, "    ");
        archive.end_subdirectory();
    }
    bar.erase();
    counted(archive.finish_pieces());
}

} // namespace tool::make
