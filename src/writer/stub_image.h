// The stub executable as the writer handles it: MZ header, then the load image with
// its descriptor (built-in program name and self-check value).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace writer {

// Offset of the load image in the executable: header paragraphs x 16.
size_t image_offset(const std::vector<uint8_t>& exe);
// The file begins with a selfx stub (its image carries our descriptor).
bool is_stub(const std::vector<uint8_t>& exe);
// Stores the self-check value over the image; false when exe is not a stub.
bool seal_image(std::vector<uint8_t>& exe);
// Puts name (at most 75 bytes) into the built-in program name and seals again.
bool set_program_name(std::vector<uint8_t>& exe, const std::string& name);
// Whether exe (its header and image at least) carries the stub of an older selfx: the
// descriptor, over an image of another length than ours, whose archive lies elsewhere.
bool is_older_stub(const std::vector<uint8_t>& exe);
// The bare stub that the build made, as embedded in the tool.
std::vector<uint8_t> built_stub();

} // namespace writer
