// Writer tests' shared support: sample files, and coded entries extracted through the
// stub's core on the simulated machine.
#pragma once
#include <map>
#include <random>
#include <string>
#include <vector>

#include "stub_runner.h"
#include "writer/container.h"

namespace writer_tests {

using testing_support::Bytes;

inline Bytes text_sample(size_t bytes)
{
    static const char* const Words[] = {"the ", "archive ", "stub ", "reads ", "entries ", "and ", "writes ",
                                        "files; ", "DOS ", "runs ", "it.\r\n", "compressed ", "data "};
    std::mt19937 random(7);
    Bytes out;
    while (out.size() < bytes) {
        const char* w = Words[random() % 13];
        out.insert(out.end(), w, w + std::char_traits<char>::length(w));
    }
    out.resize(bytes);
    return out;
}

inline Bytes random_sample(size_t bytes, uint32_t seed = 11)
{
    std::mt19937 random(seed);
    Bytes out(bytes);
    for (uint8_t& b : out)
        b = static_cast<uint8_t>(random());
    return out;
}

inline Bytes repeated(size_t count, uint8_t byte) { return Bytes(count, byte); }

inline Bytes joined(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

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
