/*
 * Parses a command line against a table of options into a list of items in the order typed, and
 * prints usage mistakes. An item points to its table entry, or to null for a plain argument, so
 * the table must outlive the result. Long and short spellings lead to the same entry, which is why
 * lookups can go by the long name alone. Parsing stops at the first error, with earlier items
 * kept.
 */
#include "tool/options.h"

#include <cstdio>
#include <cstring>

#include "tool/shown_text.h"

namespace options {

bool Item::is(const char* name) const { return option && std::strcmp(option->name, name) == 0; }

bool Parsed::has(const char* name) const
{
    for (const Item& item : items)
        if (item.is(name))
            return true;
    return false;
}

std::vector<std::string> Parsed::arguments() const
{
    std::vector<std::string> out;
    for (const Item& item : items)
        if (!item.option)
            out.push_back(item.value);
    return out;
}

namespace {

std::string shown(const Option& o) { return std::string("--") + o.name; }

// The option a long name names: itself, or the one option it is a prefix of.
const Option* find_long(const std::vector<Option>& table, const std::string& name, std::string& error)
{
    // An exact name wins at once, even where it begins other names: with name and names in the
    // table, --name is the first, while --na is ambiguous and lists both.
    const Option* found = nullptr;
    int matches = 0;
    std::string candidates;
    for (const Option& o : table) {
        if (name == o.name)
            return &o;
        if (std::strncmp(o.name, name.c_str(), name.size()) == 0) {
            candidates += (candidates.empty() ? "" : ", ") + shown(o);
            found = &o;
            ++matches;
        }
    }
    if (matches == 1)
        return found;
    error = matches == 0 ? "unknown option '--" + name + "'"
                         : "option '--" + name + "' is ambiguous (" + candidates + ")";
    return nullptr;
}

} // namespace

Parsed parse(const Arguments& args, const std::vector<Option>& table, Order order)
{
    Parsed p;
    bool options_end = false;
    for (size_t at = 0; at < args.size() && p.ok(); ++at) {
        const std::string& a = args[at];
        // A lone - and an empty word are plain arguments, too short to hold an option.
        if (options_end || a.size() < 2 || a[0] != '-') {
            p.items.push_back({nullptr, a});
            // Under this order the first plain argument ends the options, so that a later -x or --
            // is kept as an argument.
            if (order == Order::BeforeArguments)
                options_end = true;
            continue;
        }
        if (a == "--") {
            options_end = true;
            continue;
        }
        if (a[1] == '-') {
            const size_t equals = a.find('=');
            // Only the first = divides: --out=a=b gives the name out and the value a=b.
            const std::string name = a.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
            const Option* o = find_long(table, name, p.error);
            if (!o)
                break;
            Item item{o, ""};
            if (equals != std::string::npos) {
                if (!o->takes_value && !o->joined_value)
                    p.error = "option '" + shown(*o) + "' takes no value";
                item.value = a.substr(equals + 1);
            } else if (o->takes_value) {
                // The next word is the value whatever it looks like, even one that begins with a
                // dash.
                if (at + 1 >= args.size())
                    p.error = "option '" + shown(*o) + "' needs a value";
                else
                    item.value = args[++at];
            }
            p.items.push_back(item);
            continue;
        }
        // One or more short options; the first that takes a value takes the rest.
        for (size_t i = 1; i < a.size(); ++i) {
            // Letter 0 marks an option with no short form.
            const Option* o = nullptr;
            for (const Option& candidate : table)
                if (candidate.letter != 0 && candidate.letter == a[i])
                    o = &candidate;
            if (!o) {
                p.error = std::string("unknown option '-") + a[i] + "'";
                break;
            }
            Item item{o, ""};
            // A joined value may be left off: characters after the letter are the value, and at
            // the end of the word the option goes without one, unless its table entry also sets
            // takes_value.
            if (o->joined_value && i + 1 < a.size()) {
                item.value = a.substr(i + 1);
                p.items.push_back(item);
                break;
            }
            if (o->takes_value) {
                // In -qofile, where q takes no value and o does, q is stored first and o gets
                // file; -qo takes the next word instead.
                if (i + 1 < a.size())
                    item.value = a.substr(i + 1);
                else if (at + 1 < args.size())
                    item.value = args[++at];
                else
                    p.error = std::string("option '-") + a[i] + "' needs a value";
                p.items.push_back(item);
                break;
            }
            p.items.push_back(item);
        }
    }
    return p;
}

void tell_usage_error(const char* command, const std::string& message, Hint hint)
{
    // The message may quote what the user typed, escapes and all.
    const std::string see = hint == Hint::SeeHelp ? std::string(" (see selfx ") + command + " --help)" : "";
    std::fprintf(stderr, "selfx %s: %s%s\n", command, tool::shown_text(message).c_str(), see.c_str());
}

int usage_error(const char* command, const std::string& message, int status, Hint hint)
{
    tell_usage_error(command, message, hint);
    return status;
}

} // namespace options
