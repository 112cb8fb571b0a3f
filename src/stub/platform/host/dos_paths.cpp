#include "dos_paths.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "codepage/code_page.h"
#include "format/names.h"
#include "services_state.h"

namespace host {

namespace {

// The name as it is in folder: the one given when it is there, else the first one that
// matches it case-blind, as on DOS, else the one given, for a name to be made.
std::string name_in(os::Folder folder, const std::string& name)
{
    if (os::status_at(folder, name).kind != os::Kind::Missing)
        return name;
    auto blind = [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); };
    for (const std::string& found : os::names_in(folder))
        if (std::equal(found.begin(), found.end(), name.begin(), name.end(), blind))
            return found;
    return name;
}

} // namespace

// A second dot and the bytes DOS refuses (format::is_refused_in_name) make no name at
// all, so a damaged entry name must not become a file here that DOS would not make.
std::optional<std::string> dos_name_part(const std::string& part)
{
    size_t dot = part.find('.');
    if (dot != std::string::npos && part.find('.', dot + 1) != std::string::npos)
        return std::nullopt;
    for (unsigned char b : part)
        if (format::is_refused_in_name(b))
            return std::nullopt;
    auto trimmed = [](std::string s, size_t width) {
        s = s.substr(0, width);
        while (!s.empty() && s.back() == ' ')
            s.pop_back();
        return s;
    };
    std::string name = trimmed(part.substr(0, dot), 8);
    std::string ext = dot == std::string::npos ? "" : trimmed(part.substr(dot + 1), 3);
    if (name.empty())
        return std::nullopt;
    std::string whole = ext.empty() ? name : name + "." + ext;
    for (char& c : whole)
        c = static_cast<char>(codepage::dos_upper(static_cast<uint8_t>(c)));
    return whole;
}

Place place_of(const char* dos_name)
{
    Place place;
    std::string name(dos_name);
    char drive = 'C';
    size_t at = 0;
    if (name.size() >= 2 && name[1] == ':') {
        drive = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
        at = 2;
    }
    auto mapped = machine().drives.find(drive);
    if (mapped == machine().drives.end())
        return place;
    std::vector<std::string> parts;
    std::string part;
    bool valid = true;
    auto finish = [&] {
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            std::optional<std::string> dos = dos_name_part(part);
            valid = valid && dos;
            if (dos)
                parts.push_back(codepage::cp437_to_utf8(*dos));
        }
        part.clear();
    };
    for (; at < name.size(); ++at) {
        if (name[at] == '\\' || name[at] == '/')
            finish();
        else
            part += name[at];
    }
    finish();
    if (!valid)
        return place;
    place.folder = os::open_folder(mapped->second);
    for (size_t i = 0; i + 1 < parts.size() && place.folder >= 0; ++i) {
        const os::Folder next = os::open_folder_at(place.folder, name_in(place.folder, parts[i]));
        os::close_folder(place.folder);
        place.folder = next;
    }
    if (place.folder >= 0 && !parts.empty())
        place.name = name_in(place.folder, parts.back());
    return place;
}

} // namespace host
