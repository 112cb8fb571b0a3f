// Two passes over the command tail in the program segment prefix: the first takes
// out the switch groups and the password, the second reads filespecs and the
// output directory from what is left.
#include "run/command_line.h"

#include "extract/output_path.h"
#include "format/names.h"
#include "platform/console.h"
#include "platform/dos_services.h"
#include "run/run_context.h"

namespace {

constexpr uint8_t Blank = 0x20;
constexpr uint8_t Tab = 0x09;
constexpr uint8_t CR = 0x0D;
// The tail area from 81h holds 127 bytes with its CR, so at most 126 count.
constexpr uint8_t TailTextMax = 126;

// Set by copy_password when the password does not fit; reported once every switch
// on the line has been seen, so that /Q and help behave as for any other error.
bool PasswordOverflow;

// Index one past the last tail byte to read: the count, or an earlier CR.
uint8_t tail_end(const uint8_t* tail)
{
    uint8_t n = tail[0] > TailTextMax ? TailTextMax : tail[0];
    uint8_t end = 1;
    while (end <= n && tail[end] != CR)
        ++end;
    return end;
}

uint8_t switch_case(uint8_t c) { return (c >= 0x60 && c <= 0x7F) ? static_cast<uint8_t>(c & ~0x20) : c; }

struct SwitchFlag {
    uint8_t letter;
    uint8_t bits;
};
constexpr SwitchFlag SwitchFlags[] = {
    {'R', flag::Reuse}, {'Q', flag::Quiet}, {'P', flag::Pipe},
    {'T', flag::Test},  {'5', flag::NoSubdirectories},
    {'/', 0},           {'-', 0}, // no effect: the group goes on
};

// True when c is a switch that sets flags (or none) and lets the group go on.
bool apply_switch(uint8_t c)
{
    for (const SwitchFlag& s : SwitchFlags) {
        if (s.letter == c) {
            Run.RunFlags |= s.bits;
            return true;
        }
    }
    return false;
}

// Copies the password that starts at tail[position]; gives back the tail bytes left,
// counting the blank that stopped it, or 0 when the tail ran out.
uint8_t copy_password(uint8_t position, uint8_t remaining)
{
    uint8_t* tail = dos::command_tail();
    uint8_t k = 0;
    for (;;) {
        uint8_t b = tail[position];
        if (b == CR || b == Blank)
            break;
        if (k == PasswordBytes) {
            PasswordOverflow = true;
        } else {
            Run.Password[k++] = format::fold_case(b);
        }
        ++position;
        if (--remaining == 0)
            break;
    }
    Run.PasswordLength = k;
    return remaining;
}

// Applies the switch group whose letters start at tail[read]; gives back where the
// reading goes on, at or past end when the group took the rest of the tail.
uint8_t take_switch_group(const uint8_t* tail, uint8_t read, uint8_t end)
{
    while (read < end) {
        uint8_t c = switch_case(tail[read++]);
        if (c == Blank)
            return read;
        if (apply_switch(c))
            continue;
        if (c != 'G')
            show_help();
        if (read >= end)
            return read; // a G at the very end keeps any earlier password
        // The password runs to the next blank, which ends the group as well.
        uint8_t left = copy_password(read, static_cast<uint8_t>(end - read));
        return static_cast<uint8_t>(end - left + 1);
    }
    return read;
}

} // namespace

void normalise_command_tail()
{
    uint8_t* tail = dos::command_tail();
    PasswordOverflow = false;
    const uint8_t end = tail_end(tail);
    for (uint8_t i = 1; i < end; ++i)
        if (tail[i] == Tab)
            tail[i] = Blank;

    uint8_t read = 1, write = 1;
    while (read < end) {
        uint8_t b = tail[read++];
        if (b == '/' || b == '-') {
            read = take_switch_group(tail, read, end);
            continue;
        }
        tail[write++] = b; // a blank, or a token kept up to and with its blank
        while (b != Blank && read < end)
            tail[write++] = b = tail[read++];
    }
    tail[write] = CR;
    tail[0] = static_cast<uint8_t>(write - 1);
    if (PasswordOverflow)
        fatal_exit(text::PasswordTooLong);
}

namespace {

// The output directory starts at tail[at] and runs to the next blank or the end.
void take_output_directory(const uint8_t* tail, uint8_t at, uint8_t end)
{
    extract::PathState& path = extract::Path;
    uint8_t length = 0;
    while (at < end && tail[at] != Blank) {
        if (length == extract::OutputDirectoryMax)
            fatal_exit(text::OutputPathTooLong);
        path.OutputPath[length++] = tail[at++];
    }
    if (path.OutputPath[length - 1] != '\\') {
        if (length == extract::OutputDirectoryMax)
            fatal_exit(text::OutputPathTooLong);
        path.OutputPath[length++] = '\\';
    }
    path.OutputPath[length] = 0;
    path.PathEnd = path.SavedPathEnd = length;
}

void end_pattern()
{
    if (Run.FilespecCount == FilespecSlots)
        fatal_exit(text::InvalidFilespecs); // a 17th pattern has no slot
    ++Run.FilespecCount;
}

} // namespace

void parse_arguments()
{
    const uint8_t* tail = dos::command_tail();
    const uint8_t end = tail_end(tail);
    uint8_t read = 1;
    for (;;) {
        uint8_t* slot = Run.FilespecTable[Run.FilespecCount];
        format::clear_pattern(slot);
        while (read < end && tail[read] <= Blank)
            ++read;
        if (read >= end)
            return;

        // The name part, then the extension part: the same steps, but only the name
        // part can begin an output directory or be finished by a dot.
        format::PatternPart part;
        for (;;) {
            uint8_t b = tail[read];
            if (b <= Blank || b == ',') {
                end_pattern();
                if (++read >= end)
                    return;
                break;
            }
            if (part.Limit == 8 && (tail[read + 1] == ':' || b == '\\')) {
                take_output_directory(tail, read, end);
                return;
            }
            if (!format::add_to_pattern(b, part, slot))
                fatal_exit(text::InvalidFilespecs);
            if (++read >= end) {
                end_pattern();
                return;
            }
        }
    }
}
