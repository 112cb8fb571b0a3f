// The coded data of every file entry of an archive (bare or behind a stub), one file
// each (DIR/entry0, entry1, ...), read by the reader `selfx list` uses: seeds for the
// decoder fuzz targets, and the streams the benchmarks feed to other programs.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "support/archive_entries.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: entry_data ARCHIVE DIR\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const testing_support::Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const testing_support::ReadArchive archive = testing_support::read_archive(file);
    if (!archive.whole()) {
        std::fprintf(stderr, "entry_data: %s: %s\n", argv[1],
                     archive.found ? "damaged: it does not read whole to its end marker" : "holds no archive");
        return 1;
    }
    int n = 0;
    for (const testing_support::ReadEntry& e : archive.entries) {
        if (!format::is_file_method(e.header.Method))
            continue;
        std::ofstream out(std::string(argv[2]) + "/entry" + std::to_string(n++), std::ios::binary);
        out.write(reinterpret_cast<const char*>(e.data.data()), static_cast<std::streamsize>(e.data.size()));
    }
    return 0;
}
