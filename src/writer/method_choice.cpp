/*
 * Picks the method that makes a file's data smallest, either by coding it whole in memory
 * (encode_entry) or by counting sizes in one read of a source (count_entry). After a count the
 * data is read a second time: encode_streamed takes the chosen method and, for Squeezed, the plan
 * the count made. Both choices start from Stored at the plain size and offer the other methods in
 * rising order. Tasks hand their results and exceptions back through futures, and the calling
 * thread alone compares sizes and reports progress.
 */
#include "writer/method_choice.h"

#include <future>
#include <iterator>

#include "writer/container.h"
#include "writer/tee.h"

namespace writer {

bool can_write(int m)
{
    // The range is tested before the cast, which would otherwise wrap: 258 would pass for method
    // 2.
    return m >= 1 && m <= format::FileMethodCount && format::file_method(static_cast<uint8_t>(m)).Written;
}

Bytes encode_with(uint8_t m, ByteView data)
{
    switch (m) {
    case method::StoredShort:
    case method::Stored:
        return encode_stored(data);
    case method::Packed:
        return encode_packed(data);
    case method::Squeezed:
        return encode_squeezed(data);
    case method::CrunchedFixed:
        return encode_crunched_fixed(data, {.run_length = false});
    case method::CrunchedFixedRle:
        return encode_crunched_fixed(data, {.run_length = true});
    case method::CrunchedDynamic:
        return encode_lzw_dynamic(data, CrunchedDynamic);
    case method::Squashed:
        return encode_lzw_dynamic(data, Squashed);
    default:
        // A method without an encoder raises no error and gives empty data, so can_write has to be
        // asked first.
        return {};
    }
}

namespace {

// Below this, starting threads costs more than they save.
constexpr size_t ParallelBytes = 64 * 1024;

} // namespace

Encoded encode_entry(ByteView data, std::optional<uint8_t> forced, const MethodsDone& progress, size_t threads)
{
    if (forced) {
        Encoded one{*forced, encode_with(*forced, data)};
        if (progress)
            progress(1, 1);
        return one;
    }
    // Deferred tasks run one after another on this thread, each when its get() is called. 65536
    // bytes are enough for threads, 65535 are not.
    const auto policy = threads != 1 && data.size() >= ParallelBytes ? std::launch::async : std::launch::deferred;
    LzwDynamicSettings squashed_settings = Squashed;
    squashed_settings.threads = threads;
    // Methods 3 and 8 share one run-length pass: method 8 is the dynamic LZW over it.
    auto runs = std::async(policy, [&] { return encode_run_length(data); });
    auto squeezed = std::async(policy, [&] { return encode_squeezed(data); });
    auto squashed = std::async(policy, [&] { return encode_lzw_dynamic(data, squashed_settings); });
    const Bytes packed = runs.get();
    LzwDynamicSettings after_runs = CrunchedDynamic;
    // The bytes in packed have been through the run-length stage already, so the coder's own is
    // turned off.
    after_runs.run_length = false;
    after_runs.threads = threads;
    // Declared after packed and after_runs, which the task reads by reference: should an exception
    // leave this function, the future waits for a running task before those two are destroyed.
    auto crunched = std::async(policy, [&] { return encode_lzw_dynamic(packed, after_runs); });

    // Stored is the file itself: it is copied only if nothing beats it.
    Encoded best{method::Stored, {}};
    // Kept apart from best, whose data stays empty while Stored leads.
    size_t best_size = data.size();
    size_t done = 1;
    if (progress)
        progress(done, std::size(DefaultMethods));
    auto offer = [&](uint8_t m, Bytes coded) {
        // Methods come from the simplest up, so only a smaller result wins.
        if (coded.size() < best_size) {
            // The size is taken before the move, which leaves coded without its bytes.
            best_size = coded.size();
            best = {m, std::move(coded)};
        }
        if (progress)
            progress(++done, std::size(DefaultMethods));
    };
    // This passes a copy, since the crunched task still reads packed.
    offer(method::Packed, packed);
    offer(method::Squeezed, squeezed.get());
    offer(method::CrunchedDynamic, crunched.get());
    offer(method::Squashed, squashed.get());
    if (best.method == method::Stored)
        best.data = encode_stored(data);
    return best;
}

namespace {

// A source's bytes counted as they are read.
class CountedSource : public ByteSource {
public:
    explicit CountedSource(ByteSource& source) : source_(source) {}
    size_t read(uint8_t* into, size_t most) override
    {
        const size_t n = source_.read(into, most);
        count_ += n;
        return n;
    }
    uint64_t count() const { return count_; }

private:
    ByteSource& source_;
    uint64_t count_ = 0;
};

constexpr size_t ReadPiece = 1 << 20;

} // namespace

Counted count_entry(ByteSource& data, const MethodsDone& progress)
{
    CountedSource stored(data);
    Tee tee(stored, 3);
    // A reader that fails leaves the read, so that the others go on to the end.
    auto reading = [&tee](size_t i, auto count) {
        // Deferred readers would not begin until get(), after tee.run() has returned, so these
        // must have threads. i and count are copied because they are gone once reading returns.
        return std::async(std::launch::async, [&tee, i, count] {
            try {
                return count(tee.reader(i));
            } catch (...) {
                tee.leave(i);
                throw;
            }
        });
    };
    struct Runs {
        uint64_t packed, crunched;
    };
    // The futures stand outside the try so that tee.stop() comes before their destructors wait for
    // the readers. Declared after tee, they are also destroyed before it.
    std::future<Runs> runs;
    std::future<SqueezedPlan> squeezed;
    std::future<uint64_t> squashed;
    try {
        // Methods 3 and 8 share one run-length pass: method 8 is the dynamic LZW over it.
        runs = reading(0, [](ByteSource& source) {
            RunLengthSource packed(source);
            LzwDynamicSettings after_runs = CrunchedDynamic;
            after_runs.run_length = false;
            CountingSink crunched;
            encode_lzw_dynamic(packed, after_runs, crunched);
            // The coder pulls its input through packed, so one read yields both sizes, and given()
            // is asked only after the coder has finished.
            return Runs{packed.given(), crunched.count()};
        });
        squeezed = reading(1, [](ByteSource& source) {
            SqueezedCounter counter;
            Bytes piece(ReadPiece);
            for (size_t n; (n = source.read(piece.data(), piece.size())) != 0;)
                counter.put({piece.data(), n});
            return counter.finish();
        });
        squashed = reading(2, [](ByteSource& source) {
            CountingSink coded;
            encode_lzw_dynamic(source, Squashed, coded);
            return coded.count();
        });
    } catch (...) {
        tee.stop(); // the readers started end, and are waited for as their futures go
        throw;
    }
    if (progress)
        progress(1, std::size(DefaultMethods));
    tee.run();

    // Stored's size is what passed through the counter, so it is taken after the tee has run.
    Counted best{method::Stored, stored.count(), {}};
    size_t done = 1;
    auto offer = [&](uint8_t m, uint64_t size) {
        // Methods come from the simplest up, so only a smaller result wins.
        if (size < best.size)
            best = {m, size, {}};
        if (progress)
            progress(++done, std::size(DefaultMethods));
    };
    // get() throws again what a reader threw, so a failed count ends here and not in a wrong
    // choice.
    const Runs r = runs.get();
    offer(method::Packed, r.packed);
    const SqueezedPlan plan = squeezed.get();
    offer(method::Squeezed, plan.size);
    offer(method::CrunchedDynamic, r.crunched);
    offer(method::Squashed, squashed.get());
    if (best.method == method::Squeezed)
        best.squeezed = plan;
    return best;
}

bool can_stream(uint8_t m) { return can_write(m) && m != method::CrunchedFixed && m != method::CrunchedFixedRle; }

void encode_streamed(uint8_t m, ByteSource& data, ByteSink& out, const SqueezedPlan* squeezed, size_t threads)
{
    LzwDynamicSettings crunched = CrunchedDynamic, squashed = Squashed;
    crunched.threads = squashed.threads = threads;
    switch (m) {
    case method::StoredShort:
    case method::Stored: {
        Bytes piece(ReadPiece);
        for (size_t n; (n = data.read(piece.data(), piece.size())) != 0;)
            out.write(piece.data(), n);
        return;
    }
    case method::Packed: {
        // The source hands out bytes already run-length coded, so copying them as Stored does is
        // all that is left.
        RunLengthSource packed(data);
        encode_streamed(method::Stored, packed, out);
        return;
    }
    case method::Squeezed:
        // This method needs a plan: the default null pointer will not do.
        encode_squeezed(*squeezed, data, out);
        return;
    case method::CrunchedDynamic:
        encode_lzw_dynamic(data, crunched, out);
        return;
    case method::Squashed:
        encode_lzw_dynamic(data, squashed, out);
        return;
    default:
        return;
    }
}

} // namespace writer
