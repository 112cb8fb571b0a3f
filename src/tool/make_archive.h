// selfx make's coding: the walked inputs read and coded into the archive, behind the
// stub unless --archive-only, each file told on standard error as it is coded.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tool/make_options.h"
#include "tool/make_tree.h"

namespace tool::make {

struct Totals {
    size_t files = 0;
    uint64_t original = 0;
    uint64_t coded = 0;
    uint64_t found = 0; // the bytes of the files coded so far, as found, for the bar
};

// The output's pieces, in order, handed to `write` as they are made. `stream`: the
// output is a stream with no name of its own (standard output), so the stub gets a
// stand-in program name. A file that cannot be read or coded, or that codes too large,
// is a Failure.
// `rewrite` writes bytes again over the output's from a place `write` has passed (a
// header, once its entry's size and CRC are known).
using WritePieces = std::function<void(std::vector<writer::Bytes>)>;
using RewriteBytes = std::function<void(uint64_t at, const writer::Bytes& bytes)>;
void build(const Options& o, const std::vector<Item>& items, bool stream, Totals& totals, const WritePieces& write,
           const RewriteBytes& rewrite);

} // namespace tool::make
