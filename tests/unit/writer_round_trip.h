// Writer tests' shared support: sample files, and coded entries extracted through the
// stub's core on the simulated machine.
#pragma once
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "stub_runner.h"
#include "writer/byte_stream.h"
#include "writer/container.h"

namespace writer_tests {

using testing_support::Bytes;
using testing_support::joined;
using testing_support::random_bytes;
using testing_support::repeated;

inline Bytes text_sample(size_t bytes)
{
    static const char* const Words[] = {"the ", "archive ", "stub ", "reads ", "entries ", "and ", "writes ",
                                        "files; ", "DOS ", "runs ", "it.\r\n", "compressed ", "data "};
    Bytes out = testing_support::random_words(Words, bytes, 7);
    out.resize(bytes);
    return out;
}

// A source that gives its bytes in pieces of awkward sizes, so that runs and strings
// cross the ends of pieces.
class Trickle : public writer::ByteSource {
public:
    explicit Trickle(const Bytes& bytes) : bytes_(bytes) {}
    size_t read(uint8_t* into, size_t most) override
    {
        const size_t n = std::min({most, bytes_.size() - at_, size_t{1} + (at_ * 2654435761u >> 7) % 70000});
        std::copy_n(bytes_.data() + at_, n, into);
        at_ += n;
        return n;
    }

private:
    const Bytes& bytes_;
    size_t at_ = 0;
};

struct Extracted {
    testing_support::StubRun run;
    std::map<std::string, Bytes> files; // by entry name, as extracted
};

// Writes one entry per file, coded by `code`, runs the stub on the self-extracting
// file and reads back every file it made.
template <typename Code>
Extracted extract_all(const std::vector<Bytes>& originals, uint8_t method, Code code)
{
    writer::ArchiveWriter archive;
    std::vector<std::string> names;
    for (size_t i = 0; i < originals.size(); ++i) {
        names.push_back("F" + std::to_string(i) + ".BIN");
        archive.add_file(names.back(), method, code(originals[i]), testing_support::crc_of(originals[i]),
                         static_cast<uint32_t>(originals[i].size()), {});
    }
    testing_support::ScratchFolder folder;
    folder.write("X.EXE", testing_support::self_extracting(archive.finish()));
    Extracted e{testing_support::run_in(folder, "X.EXE", ""), {}};
    for (const std::string& n : names)
        if (folder.exists(n))
            e.files[n] = folder.read(n);
    return e;
}

} // namespace writer_tests
