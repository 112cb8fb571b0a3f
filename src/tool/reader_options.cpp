/*
 * Gives the reader commands one way to build their option table, expand a file pattern and check
 * the shared options. A command passes its own options through reader_table and hands the result
 * to parse_reader. It must then look at `exit` first: when that is set the command ends with that
 * status, otherwise the reader options are ready to use.
 */
#include "tool/reader_options.h"

#include <cstdio>

#include "codepage/code_page.h"
#include "format/limits.h"
#include "os/os.h"
#include "tool/archive_file.h"
#include "tool/exit_status.h"

namespace tool {

std::vector<options::Option> reader_table(std::vector<options::Option> own)
{
    own.push_back({"password", 'P', true});
    own.push_back({"offset", 'O', true});
    own.push_back({"help", 'h', false});
    return own;
}

std::vector<std::string> archive_names(const std::string& given)
{
    // The status is taken without following links, so even a dangling link called "a[1].exe"
    // counts as existing and is not read as a pattern.
    if (given.find_first_of("*?[") == std::string::npos || os::status(given, false).kind != os::Kind::Missing)
        return {given};
    std::vector<std::string> names = os::glob(given);
    if (names.empty())
        names.push_back(given);
    return names;
}

ReaderCommandLine parse_reader(const char* command, const Arguments& args, const std::vector<options::Option>& table,
                               const char* help)
{
    ReaderCommandLine line;
    line.parsed = options::parse(args, table);
    auto mistake = [&](const std::string& message) { line.exit = options::usage_error(command, message, status::Usage); };
    if (!line.parsed.ok()) {
        mistake(line.parsed.error);
        return line;
    }
    // Help is answered before any value is checked, so a bad password or offset beside it does no
    // harm.
    if (line.parsed.has("help")) {
        std::fputs(help, stdout);
        std::fputs(status::table(command).c_str(), stdout);
        line.exit = status::Ok;
        return line;
    }
    for (const options::Item& item : line.parsed.items) {
        if (item.is("password")) {
            const std::optional<std::string> dos = codepage::utf8_to_cp437(item.value);
            if (!dos)
                return mistake("the password holds a character that code page 437 lacks"), line;
            // The length is that of the converted text: "é" is two bytes in UTF-8 but counts as
            // one here.
            if (dos->empty() || dos->size() > format::PasswordBytes)
                return mistake("the password must be 1 to 32 bytes long"), line;
            line.reader.password = *dos;
        } else if (item.is("offset")) {
            // When an option is repeated, the last value given stands.
            line.reader.offset = parse_offset(item.value);
            if (!line.reader.offset)
                return mistake("--offset takes a byte offset, not '" + item.value + "'"), line;
        }
    }
    return line;
}

} // namespace tool
