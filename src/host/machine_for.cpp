// Loading a host file as DOS would load it: which drive reaches it, by what DOS path.
#include <filesystem>

#include "codepage/code_page.h"
#include "format/exe_layout.h"
#include "host/host.h"
#include "platform/host/dos_paths.h"
#include "platform/memory_plan.h"

namespace host {

namespace {

// A host name as DOS shows it, or nothing when DOS would not reach it by that name.
std::optional<std::string> shown_by_dos(const std::string& host_name)
{
    const std::optional<std::string> cp437 = codepage::utf8_to_cp437(host_name);
    if (!cp437)
        return std::nullopt;
    std::optional<std::string> dos = dos_name_part(*cp437);
    std::string upper = *cp437;
    for (char& c : upper)
        c = static_cast<char>(codepage::dos_upper(static_cast<uint8_t>(c)));
    if (!dos || *dos != upper)
        return std::nullopt;
    return dos;
}

// The DOS path of file through the drive mapped to root, when DOS reaches it there.
std::optional<std::string> path_through(char letter, const std::filesystem::path& root,
                                        const std::filesystem::path& file)
{
    const std::filesystem::path relative = file.lexically_relative(root);
    if (relative.empty() || *relative.begin() == "..")
        return std::nullopt;
    std::string path = std::string(1, letter) + ":";
    for (auto part = relative.begin(); part != relative.end(); ++part) {
        std::optional<std::string> dos = shown_by_dos(part->string());
        if (!dos)
            return std::nullopt;
        path += "\\" + *dos;
    }
    return path;
}

} // namespace

Machine machine_for(const std::string& exe_path, const std::vector<uint8_t>& exe,
                    const std::map<char, std::string>& drives)
{
    namespace fs = std::filesystem;
    Machine m;
    m.drives = drives;
    m.drives.emplace('C', fs::current_path().string());
    m.program_host_path = exe_path;
    // ProgramFileName holds 75 characters: a longer path, or one through folders DOS
    // cannot name, is reached through a drive of its own that maps the file's folder.
    const fs::path file = fs::absolute(exe_path).lexically_normal();
    for (const auto& [letter, folder] : m.drives) {
        std::optional<std::string> path = path_through(letter, fs::absolute(folder).lexically_normal(), file);
        if (path && path->size() <= 75 && (m.program_dos_name.empty() || letter == 'C'))
            m.program_dos_name = *path;
    }
    if (m.program_dos_name.empty()) {
        char free = 'D';
        while (m.drives.count(free) && free < 'Z')
            ++free;
        m.drives[free] = file.parent_path().string();
        const std::optional<std::string> name = shown_by_dos(file.filename().string());
        m.program_dos_name = std::string(1, free) + ":\\" + (name ? *name : std::string("PROGRAM.EXE"));
    }
    if (exe.size() >= format::mz::FieldsEnd) {
        size_t image = format::image_start(exe.data());
        if (image < exe.size())
            m.image.assign(exe.begin() + static_cast<long>(image),
                           exe.begin() + static_cast<long>(std::min(exe.size(), image + plan::StubImageLength)));
    }
    return m;
}

} // namespace host
