// Bytes per second of each encoder on text and on program-like binary data, of the
// whole method choice, and of the stub decoding a one-entry file of each method in a
// test run (/T) on the simulated machine, counted in decoded bytes; and the archive of
// many small files put together.
//
//     selfx_benchmarks [--benchmark_filter=Decode]
#include <benchmark/benchmark.h>

#include <random>
#include <stdexcept>
#include <string>

#include "stub_runner.h"
#include "support/test_support.h"
#include "writer/container.h"
#include "writer/encoders.h"
#include "writer/method_choice.h"

namespace {

using writer::Bytes;

// 1 MiB of plain data, the size the text sample is cut to and the binary one is asked for.
constexpr size_t SampleBytes = 1 << 20;

// Lines of words from a small vocabulary, as in bench/corpus.py.
Bytes text_sample()
{
    static const char* const Words[] = {"the",   "of",     "and",     "to",   "in",     "is",    "that",
                                        "archive", "entry", "decoder", "buffer", "stub", "header", "method",
                                        "file",  "directory", "people", "world", "between", "never"};
    // A fixed seed gives the same text on every run, so rates and ratios can be compared between
    // builds.
    std::mt19937 random(1985);
    Bytes out;
    std::string line;
    while (out.size() < SampleBytes) {
        line += Words[random() % std::size(Words)];
        line += random() % 10 == 0 ? ", " : " ";
        // A line goes out once it has passed 64 characters, so words stay whole and lines differ a
        // little in length.
        if (line.size() > 64) {
            line += "\r\n";
            out.insert(out.end(), line.begin(), line.end());
            line.clear();
        }
    }
    // The last line can run past the end, so the sample is cut to the exact size.
    out.resize(SampleBytes);
    return out;
}

// Both samples are built on the first call, whichever is asked for, and live until the program
// ends, so the reference stays valid. Callers fetch it before their timed loop, which keeps the
// building out of the measurement.
const Bytes& sample(bool text)
{
    static const Bytes Text = text_sample(), Binary = testing_support::program_like(SampleBytes);
    return text ? Text : Binary;
}

void Encode(benchmark::State& state, uint8_t method, bool text)
{
    const Bytes& data = sample(text);
    size_t coded = 0;
    for (auto _ : state) {
        Bytes out = writer::encode_with(method, data);
        coded = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    // Counts plain bytes, not coded ones, so methods that shrink the data differently still
    // compare.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
    // Coded size over plain size: 524288 bytes out of 1048576 give 0.5, and smaller is better.
    state.counters["ratio"] = static_cast<double>(coded) / static_cast<double>(data.size());
}

void ChooseMethod(benchmark::State& state, bool text)
{
    const Bytes& data = sample(text);
    for (auto _ : state) {
        writer::Encoded e = writer::encode_entry(data);
        benchmark::DoNotOptimize(e.data.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

// Encoding, building the archive and writing the file happen once, before the loop. Each iteration
// is then a whole run of the program, so its start-up is timed along with the decoding.
void Decode(benchmark::State& state, uint8_t method, bool text)
{
    const Bytes& data = sample(text);
    writer::ArchiveWriter archive;
    archive.add_file("SAMPLE.DAT", method, writer::encode_with(method, data), testing_support::crc_of(data),
                     static_cast<uint32_t>(data.size()), {});
    testing_support::ScratchFolder folder;
    folder.write("X.EXE", testing_support::self_extracting(archive.finish()));
    // An untimed trial run: a stub that fails would otherwise yield a rate for work it never did.
    const testing_support::StubRun first = testing_support::run_in(folder, "X.EXE", " /T");
    if (first.status != 0) {
        state.SkipWithError(("the stub reported " + first.console).c_str());
        return;
    }
    for (auto _ : state) {
        testing_support::StubRun r = testing_support::run_in(folder, "X.EXE", " /T");
        benchmark::DoNotOptimize(r.status);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

// An archive of many small files put together: what it costs grows with the bytes,
// not with the files times the bytes.
void ArchiveOfManyFiles(benchmark::State& state)
{
    const size_t files = static_cast<size_t>(state.range(0));
    const Bytes data(10000, 0x5A);
    for (auto _ : state) {
        // A fresh writer for each iteration, so entries don't pile up from one to the next; adding
        // them is timed as well as finishing.
        writer::ArchiveWriter archive;
        for (size_t i = 0; i < files; ++i)
            archive.add_file("F.DAT", writer::method::Stored, data, 0, static_cast<uint32_t>(data.size()), {});
        std::vector<Bytes> pieces = archive.finish_pieces();
        benchmark::DoNotOptimize(pieces.data());
    }
    // 100 files make 1,000,000 bytes an iteration and 2000 make 20,000,000. A cost that follows
    // the bytes shows about the same rate for both.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * files * data.size()));
}

// Pastes m into the benchmark's name and passes it as the method, so m must be a plain number: 1
// gives Encode/1_text and Encode/1_binary. The last line has no semicolon because the use supplies
// it.
#define PER_METHOD(fn, m)                                                                                      \
    BENCHMARK_CAPTURE(fn, m##_text, m, true)->Unit(benchmark::kMillisecond);                                   \
    BENCHMARK_CAPTURE(fn, m##_binary, m, false)->Unit(benchmark::kMillisecond)

PER_METHOD(Encode, 1);
PER_METHOD(Encode, 2);
PER_METHOD(Encode, 3);
PER_METHOD(Encode, 4);
PER_METHOD(Encode, 5);
PER_METHOD(Encode, 6);
PER_METHOD(Encode, 8);
PER_METHOD(Encode, 9);
// Measured by elapsed time rather than the calling thread's processor time, so any work done on
// other threads counts too.
BENCHMARK_CAPTURE(ChooseMethod, text, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ChooseMethod, binary, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ArchiveOfManyFiles)->Arg(100)->Arg(2000)->Unit(benchmark::kMillisecond);
PER_METHOD(Decode, 1);
PER_METHOD(Decode, 2);
PER_METHOD(Decode, 3);
PER_METHOD(Decode, 4);
PER_METHOD(Decode, 5);
PER_METHOD(Decode, 6);
PER_METHOD(Decode, 8);
PER_METHOD(Decode, 9);

} // namespace

BENCHMARK_MAIN();
