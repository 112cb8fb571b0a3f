/*
 * Recognizes a stub executable by its MZ signature, the descriptor signature in its load image and
 * the checked length recorded there, and edits it in place. Both editing functions begin with
 * is_stub and change nothing when it fails. Setting a name ends by sealing, so that the check
 * value is computed over the new bytes.
 */
#include "writer/stub_image.h"

#include "crc16/crc16.h"
#include "format/exe_layout.h"
#include "format/stub_image.h"

extern const unsigned char StubExe[];
extern const size_t StubExeSize;

namespace writer {

namespace {

uint16_t word_at(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

} // namespace

bool is_stub(const std::vector<uint8_t>& exe)
{
    // The size is tested first because image_offset gets only a pointer into the header and cannot
    // tell where the file ends.
    if (exe.size() < 32 || !format::is_exe_signature(exe[0], exe[1]))
        return false;
    size_t image = image_offset(exe);
    if (exe.size() < image + format::StubImageLength)
        return false;
    for (int i = 0; i < 4; ++i)
        if (exe[image + format::image::SignatureOffset + i] != format::image::Signature[i])
            return false;
    uint16_t length = word_at(exe, image + format::image::CheckedLengthOffset);
    // The upper bound, with the size test above, keeps the sealing CRC inside the file.
    return length >= format::image::InfoEnd && length <= format::StubImageLength;
}

size_t image_offset(const std::vector<uint8_t>& exe) { return format::image_start(exe.data()); }

bool seal_image(std::vector<uint8_t>& exe)
{
    if (!is_stub(exe))
        return false;
    size_t image = image_offset(exe);
    uint16_t length = word_at(exe, image + format::image::CheckedLengthOffset);
    // The field is zeroed before the CRC is taken, so an earlier check value has no influence and
    // sealing twice gives the same bytes.
    exe[image + format::image::CheckValueOffset] = 0;
    exe[image + format::image::CheckValueOffset + 1] = 0;
    uint16_t crc = crc16::update(0, exe.data() + image, length);
    exe[image + format::image::CheckValueOffset] = static_cast<uint8_t>(crc);
    exe[image + format::image::CheckValueOffset + 1] = static_cast<uint8_t>(crc >> 8);
    return true;
}

bool set_program_name(std::vector<uint8_t>& exe, const std::string& name)
{
    if (!is_stub(exe) || name.size() >= format::image::ProgramNameBytes)
        return false;
    size_t field = image_offset(exe) + format::image::ProgramNameOffset;
    // The name, one 0, then 0xFF to the end of the field: "AB" gives 41 42 00 FF FF and so on. The
    // length test above leaves room for the 0.
    for (size_t i = 0; i < format::image::ProgramNameBytes; ++i)
        exe[field + i] = i < name.size() ? static_cast<uint8_t>(name[i]) : (i == name.size() ? 0 : 0xFF);
    return seal_image(exe);
}

bool is_older_stub(const std::vector<uint8_t>& exe)
{
    // The header's paragraph count ends at byte 10; a shorter file gets its own size as offset and
    // so fails the next test.
    const size_t image = exe.size() >= 10 ? image_offset(exe) : exe.size();
    if (exe.size() < image + format::image::CheckValueOffset)
        return false;
    for (int i = 0; i < 4; ++i)
        if (exe[image + format::image::SignatureOffset + i] != format::image::Signature[i])
            return false;
    // is_stub refuses such a length, so no file passes both tests.
    return word_at(exe, image + format::image::CheckedLengthOffset) > format::StubImageLength;
}

std::vector<uint8_t> built_stub() { return std::vector<uint8_t>(StubExe, StubExe + StubExeSize); }

} // namespace writer
