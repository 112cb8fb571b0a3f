// The LZW encoders' compact table of strings by place, against a plain map of strings:
// the trials count their codes in one, and a full table's parses read a copy in one, so
// a string missed or found wrongly there changes where a clear goes or the codes.
#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "writer/lzw_compact_table.h"
#include "writer/lzw_dictionary.h"
#include "writer_round_trip.h"

using namespace writer_tests;
using testing_support::program_like;

namespace {

struct Sample {
    const char* what;
    Bytes data;
};

std::vector<Sample> samples()
{
    return {{"text", text_sample(60000)},
            {"program-like", program_like(60000)},
            {"random", random_bytes(60000)},
            // Strings as long as the table can hold, and strings of every byte.
            {"one byte", repeated(60000, 0)},
            {"runs of each byte", [] {
                 Bytes out;
                 for (int b = 0; b < 256; ++b)
                     out.insert(out.end(), 200, static_cast<uint8_t>(b));
                 return out;
             }()}};
}

// Where each string of a greedy parse ends, the table growing by a string at each end,
// up to `most` strings: as a trial parses, in the compact table and in a map.
std::vector<size_t> ends_compact(writer::LzwCompactTable& table, const Bytes& data, size_t most)
{
    table.clear();
    std::vector<size_t> ends;
    size_t added = 0;
    for (size_t i = 0; i < data.size();) {
        uint32_t w = writer::LzwCompactTable::of_byte(data[i++]);
        writer::LzwCompactTable::Found f{};
        for (; i < data.size() && (f = table.find(w, data[i])).string != writer::LzwCompactTable::None; ++i)
            w = f.string;
        ends.push_back(i);
        if (i < data.size() && added < most) {
            table.add(f, w, data[i]);
            ++added;
        }
    }
    return ends;
}

std::vector<size_t> ends_map(const Bytes& data, size_t most)
{
    std::map<std::pair<int, uint8_t>, int> strings;
    std::vector<size_t> ends;
    for (size_t i = 0; i < data.size();) {
        int w = data[i++];
        for (auto it = strings.end(); i < data.size() && (it = strings.find({w, data[i]})) != strings.end(); ++i)
            w = it->second;
        ends.push_back(i);
        if (i < data.size() && strings.size() < most)
            strings[{w, data[i]}] = 256 + static_cast<int>(strings.size());
    }
    return ends;
}

TEST(LzwCompactTable, ParsesAsAMapOfStringsDoes)
{
    writer::LzwCompactTable table;
    for (const Sample& s : samples())
        // A table of method 9 fills within the sample; one of 100 strings fills at once.
        for (size_t most : {100u, 3839u, 7935u})
            EXPECT_EQ(ends_compact(table, s.data, most), ends_map(s.data, most)) << s.what << ", " << most;
}

// A table filled from `data` as the encoder fills it, each string under the next code.
void fill(writer::LzwDictionary& table, const Bytes& data, uint32_t table_size)
{
    table.clear();
    uint16_t w = data[0];
    uint32_t next = 257;
    for (size_t i = 1; i < data.size() && next < table_size; ++i) {
        const writer::LzwDictionary::Found f = table.find(w, data[i]);
        if (f.code != writer::LzwDictionary::None) {
            w = f.code;
            continue;
        }
        table.add(f, w, data[i], static_cast<uint16_t>(next++));
        w = data[i];
    }
}

TEST(LzwCompactTable, AFullTablesCopyFindsWhatTheTableFinds)
{
    struct Held {
        const Bytes& bytes;
        uint8_t operator[](size_t at) const { return bytes[at]; }
    };
    writer::LzwDictionary table(writer::LzwDictionary::MostSlotBits);
    const std::vector<Sample> all = samples();
    for (uint32_t table_size : {4096u, 8192u})
        for (const Sample& filled : all) {
            // Made again after each clear: a copy kept from the table before would find
            // that table's strings.
            fill(table, filled.data, table_size);
            EXPECT_FALSE(table.frozen());
            table.freeze();
            ASSERT_TRUE(table.frozen());
            for (const Sample& parsed : all) {
                const Held bytes{parsed.data};
                for (size_t at = 0; at < parsed.data.size(); ++at) {
                    const writer::LzwDictionary::Longest want = table.longest(bytes, at, parsed.data.size());
                    const writer::LzwDictionary::Longest got = table.longest_frozen(bytes, at, parsed.data.size());
                    if (got.code != want.code || got.end != want.end) {
                        ADD_FAILURE() << filled.what << " table of " << table_size << ", " << parsed.what
                                      << " at " << at << ": code " << got.code << " to " << got.end
                                      << ", not " << want.code << " to " << want.end;
                        break;
                    }
                }
            }
        }
}

} // namespace
