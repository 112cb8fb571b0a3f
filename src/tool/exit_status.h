// The exit statuses of selfx extract, test and list, in the convention scripts know
// from unzip, and which of two is the worse.
#pragma once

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

// For the --help texts and the manual.
inline constexpr char Table[] =
    "exit status:\n"
    "   0  all went well\n"
    "   1  warnings: a CRC mismatch, an entry skipped or refused\n"
    "   2  a damaged or truncated archive\n"
    "   9  a FILE that cannot be opened or holds no archive\n"
    "  10  a bad command line\n"
    "  11  no entry matched the names given\n"
    "  50  the disk is full\n"
    "  82  a wrong or missing password (methods 8 and 9 tell it)\n";

} // namespace status
