// What the fuzz targets run, and what the regression test replays: a whole stub run
// on arbitrary archive bytes, with the properties every run must keep.
#pragma once
#include <cstddef>
#include <cstdint>

namespace fuzzing {

// data[0] picks the command tail; the rest is the archive behind the stub.
void run_archive_bytes(const uint8_t* data, size_t size);
// The bytes are the data of one entry of the given method, tested and piped.
void run_entry_data(uint8_t method, const uint8_t* data, size_t size);

} // namespace fuzzing
