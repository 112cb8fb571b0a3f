// The walk of selfx make's inputs: every file and folder found, named, dated and
// checked (names, sizes, one level of folders) before any file is read.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "tool/make_input.h"
#include "tool/make_options.h"
#include "writer/container.h"

namespace tool::make {

struct Item {
    std::filesystem::path path;
    std::string name; // as stored
    writer::DosStamp stamp;
    bool folder = false;
    std::vector<Item> files; // a folder's files, in stored-name order
    Found found;             // a file's size and time when it was found
};

// The inputs as the archive's entries, in the order they are stored; `output` names
// the file the output lands in and its temporary file, which the walk passes over.
// A mistake in the inputs is a Failure.
std::vector<Item> collect(const Options& options, const std::vector<std::string>& output);

} // namespace tool::make
