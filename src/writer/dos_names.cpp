#include "writer/dos_names.h"

#include <cstring>

#include "codepage/code_page.h"
#include "format/names.h"

namespace writer {

namespace {

constexpr size_t BaseMax = 8;
constexpr size_t ExtensionMax = 3;

// Printable ASCII that a DOS file name may not hold; the dot is handled apart.
constexpr char Forbidden[] = " \"*+,/:;<=>?[\\]|";

uint8_t upper(uint8_t b) { return codepage::dos_upper(b); }

bool is_device(const std::string& name)
{
    return format::is_device_name(reinterpret_cast<const uint8_t*>(name.c_str()));
}

} // namespace

DosName dos_name(const std::string& host_name)
{
    const auto cp437 = codepage::utf8_to_cp437(host_name);
    if (!cp437)
        return {"", "has characters that code page 437 cannot hold"};
    std::string name;
    for (unsigned char b : *cp437) {
        if (b < 0x20 || b == 0x7F || std::strchr(Forbidden, b) != nullptr)
            return {"", "has a character DOS names cannot hold"};
        name += static_cast<char>(upper(b));
    }
    const size_t dot = name.find('.');
    const size_t base = dot == std::string::npos ? name.size() : dot;
    if (base == 0)
        return {"", "has no name before the extension"};
    if (base > BaseMax)
        return {"", "is longer than the 8 characters a DOS name has"};
    if (dot != std::string::npos) {
        const std::string extension = name.substr(dot + 1);
        if (extension.empty())
            return {"", "ends with a dot"};
        if (extension.find('.') != std::string::npos)
            return {"", "has more than one dot"};
        if (extension.size() > ExtensionMax)
            return {"", "has an extension longer than 3 characters"};
    }
    if (is_device(name))
        return {"", "is the name of a DOS device"};
    return {name, ""};
}

PasswordKey password_key(const std::string& host_password)
{
    const auto cp437 = codepage::utf8_to_cp437(host_password);
    if (!cp437)
        return {{}, "has characters that code page 437 cannot hold"};
    if (cp437->empty())
        return {{}, "is empty"};
    if (cp437->size() > format::PasswordBytes)
        return {{}, "is longer than 32 bytes"};
    Bytes key;
    for (unsigned char b : *cp437) {
        // The stub ends the password at a blank, and DOS command lines carry no controls.
        if (b <= 0x20)
            return {{}, "holds a blank or a control character, which the stub's /G cannot take"};
        key.push_back(format::fold_case(b));
    }
    return {key, ""};
}

DosStamp dos_stamp(std::time_t when)
{
    std::tm t{};
    localtime_r(&when, &t);
    const int year = t.tm_year + 1900;
    if (year < 1980)
        return {static_cast<uint16_t>(0 << 9 | 1 << 5 | 1), 0};
    if (year > 2107)
        return {static_cast<uint16_t>(127 << 9 | 12 << 5 | 31), static_cast<uint16_t>(23 << 11 | 59 << 5 | 29)};
    const int seconds = t.tm_sec > 59 ? 59 : t.tm_sec; // a leap second
    return {static_cast<uint16_t>((year - 1980) << 9 | (t.tm_mon + 1) << 5 | t.tm_mday),
            static_cast<uint16_t>(t.tm_hour << 11 | t.tm_min << 5 | seconds / 2)};
}

} // namespace writer
