/*
 * Turns a host's file name, password and time into the forms an archive stores. Names and
 * passwords are first converted from UTF-8 to code page 437, and the later checks work on those
 * bytes. A refusal comes back as an empty value with a reason, which callers test through ok().
 */
#include "writer/dos_names.h"

#include "codepage/code_page.h"
#include "format/date_time.h"
#include "format/names.h"
#include "os/os.h"

namespace writer {

namespace {

// What the person is told when a name breaks the 8.3 rule.
const char* fault_text(format::NameFault fault)
{
    using format::NameFault;
    // No default case; None falls out to the empty string, which ok() would read as success.
    switch (fault) {
    case NameFault::None: break;
    case NameFault::RefusedByte:
    case NameFault::Blank: return "has a character DOS names cannot hold";
    case NameFault::NoName: return "has no name before the extension";
    case NameFault::LongName: return "is longer than the 8 characters a DOS name has";
    case NameFault::EndsInDot: return "ends with a dot";
    case NameFault::SecondDot: return "has more than one dot";
    case NameFault::LongExtension: return "has an extension longer than 3 characters";
    case NameFault::Device: return "is the name of a DOS device";
    }
    return "";
}

} // namespace

DosName dos_name(const std::string& host_name)
{
    const auto cp437 = codepage::utf8_to_cp437(host_name);
    if (!cp437)
        return {"", "has characters that code page 437 cannot hold"};
    // Checked after conversion, so the 8.3 lengths count characters: é is two bytes in UTF-8 but
    // one here.
    const format::NameFault fault =
        format::dos_name_fault(reinterpret_cast<const uint8_t*>(cp437->data()), static_cast<uint32_t>(cp437->size()));
    if (fault != format::NameFault::None)
        return {"", fault_text(fault)};
    return {codepage::dos_upper(*cp437), ""};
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
    // Unsigned matters: as a signed char, 0x82 would be -126 and be refused below as a control
    // character.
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
    const std::tm t = os::local_time(when);
    // tm_year counts from 1900. The clamp below comes before the cast, since year 67526 would
    // otherwise wrap to 1990 and pass as valid.
    const int year = t.tm_year + 1900;
    // Years past the 16 bits of the field are past 2107 all the same.
    const format::DosStamp s = format::encode_date_time(
        {static_cast<uint16_t>(year < 0 ? 0 : year > 0xFFFF ? 0xFFFF : year), static_cast<uint8_t>(t.tm_mon + 1),
         static_cast<uint8_t>(t.tm_mday), static_cast<uint8_t>(t.tm_hour), static_cast<uint8_t>(t.tm_min),
         static_cast<uint8_t>(t.tm_sec)});
    return {s.Date, s.Time};
}

} // namespace writer
