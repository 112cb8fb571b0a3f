// The exit statuses of selfx extract, test and list, in the convention scripts know
// from unzip, which of two is the worse, and which each command can give.
#pragma once
#include <cstring>
#include <string>

namespace status {

inline constexpr int Ok = 0;
inline constexpr int Warning = 1;       // a CRC mismatch, an entry skipped or refused
inline constexpr int Damaged = 2;       // a damaged or truncated archive
inline constexpr int NoArchive = 9;     // a FILE that cannot be opened or holds no archive
inline constexpr int Usage = 10;        // a bad command line
inline constexpr int NoMatch = 11;      // no entry matched the names given
inline constexpr int DiskFull = 50;
inline constexpr int WrongPassword = 82;

// The status that says more of what went wrong: a full disk over a damaged archive
// over a wrong password over a warning.
constexpr int rank(int s)
{
    constexpr int order[] = {Ok, Warning, NoMatch, WrongPassword, Damaged, NoArchive, DiskFull, Usage};
    for (int i = 0; i < static_cast<int>(sizeof order / sizeof order[0]); ++i)
        if (order[i] == s)
            return i;
    return 0;
}
constexpr int worse(int a, int b) { return rank(b) > rank(a) ? b : a; }

// Each status with the commands that can give it, for the --help texts (the manual
// and the README say the same); a status may read differently for two commands.
struct Meaning {
    int status;
    const char* commands; // of "list", "test", "extract"
    const char* text;
};
inline constexpr Meaning Meanings[] = {
    {Ok, "list test extract", "all went well"},
    {Warning, "test", "warnings: a CRC mismatch, method 7, a name that extract refuses"},
    {Warning, "extract",
     "warnings: a CRC mismatch, an entry skipped or refused (an unsafe name,\n"
     "      method 7, an existing file kept, a file that cannot be written), a NAME\n"
     "      that matched nothing"},
    {Damaged, "list test extract", "a damaged or truncated archive"},
    {NoArchive, "list test extract", "a FILE that cannot be opened or holds no archive"},
    {Usage, "list test extract", "a bad command line, as unzip gives"},
    {NoMatch, "extract", "no entry matched the NAMEs given"},
    {DiskFull, "extract", "the disk is full"},
    {WrongPassword, "test extract",
     "a wrong or missing password: no entry that holds data came out right,\n"
     "      with the password given, or with none from an archive whose headers are\n"
     "      whole (its entries look enciphered)"},
};

inline std::string table(const char* command)
{
    std::string out = "exit status:\n";
    for (const Meaning& m : Meanings)
        if (std::strstr(m.commands, command)) {
            const std::string n = std::to_string(m.status);
            out += std::string(4 - n.size(), ' ') + n + "  " + m.text + "\n";
        }
    return out;
}

} // namespace status
