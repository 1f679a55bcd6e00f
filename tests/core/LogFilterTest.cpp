// The log filter text parser and the system-log message patterns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/LogFilter.h"

namespace {

// A plain copy of one parsed entry, so that whole lists can be compared with EXPECT_EQ.
struct Entry {
    std::string name;
    int first;
    int last;
    bool operator==(const Entry& other) const {
        return name == other.name && first == other.first && last == other.last;
    }
};

// Lets gtest print an entry when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Entry& e) {
    return out << "{" << e.name << "," << e.first << "," << e.last << "}";
}

// Walks the list with the First/Next cursor. Each name is taken as a pointer plus a length rather
// than as terminated text.
std::vector<Entry> Entries(List<LogFilterEntry>& list) {
    std::vector<Entry> entries;
    for (LogFilterEntry* e = list.First(); e != nullptr; e = list.Next()) {
        entries.push_back({std::string(e->Name(), e->NameLength()), e->First(), e->Last()});
    }
    return entries;
}

// Each name runs up to whitespace, ':' or ','. Anything else before the next ',' is dropped, as in
// "a b, c" and "1-2junk". A missing number reads as 0. A single number sets both ends, as "a:10"
// gives 10,10, while "a:10-" leaves the end at 0. Only one leading '!' is taken, so "!!a" excludes
// the name "!a". Numbers wrap modulo 2^32: 4294967297 is 2^32 + 1 and reads as 1.
TEST(LogFilter, ParsesEntriesIntoIncludeAndExcludeLists) {
    struct Case {
        const char* text;
        std::vector<Entry> include;
        std::vector<Entry> exclude;
    } cases[] = {
        {"", {}, {}},
        {"a:10-20, !b", {{"a", 10, 20}}, {{"b", 0, 0}}},
        {"a:10", {{"a", 10, 10}}, {}},
        {"a:10-", {{"a", 10, 0}}, {}},
        {"a : 10 - 20", {{"a", 10, 20}}, {}},
        {"x, y:", {{"x", 0, 0}}, {}},
        {"x, y:   ", {{"x", 0, 0}}, {}},
        {"x:, y", {{"x", 0, 0}, {"y", 0, 0}}, {}},  // ':' then ',' gives no digits
        {"a b, c", {{"a", 0, 0}, {"c", 0, 0}}, {}},
        {",,", {}, {}},
        {" , ,a,, ", {{"a", 0, 0}}, {}},
        {"!!a", {}, {{"!a", 0, 0}}},
        {"! a:5", {}, {{"a", 5, 5}}},
        {":7", {{"", 7, 7}}, {}},
        {"a:1-2junk, b:3x", {{"a", 1, 2}, {"b", 3, 3}}, {}},
        {"a:4294967297", {{"a", 1, 1}}, {}},
        {"\ta\n:\v1\f-\r2", {{"a", 1, 2}}, {}},
        {"!", {}, {}},
        {"a,!b,c,!d", {{"a", 0, 0}, {"c", 0, 0}}, {{"b", 0, 0}, {"d", 0, 0}}},
    };
    for (const Case& c : cases) {
        // Both lists are rebuilt for every case, so one case's entries cannot leak into the next.
        List<LogFilterEntry> include(1), exclude(1);
        ParseLogFilter(c.text, &include, &exclude);
        EXPECT_EQ(c.include, Entries(include)) << "'" << c.text << "'";
        EXPECT_EQ(c.exclude, Entries(exclude)) << "'" << c.text << "'";
    }
}

TEST(LogFilter, EveryParseRebuildsBothLists) {
    List<LogFilterEntry> include(1), exclude(1);
    ParseLogFilter("a, !b", &include, &exclude);
    // A second parse replaces both lists rather than adding to them. The exclude list from the
    // first parse ends up empty.
    ParseLogFilter("c", &include, &exclude);
    EXPECT_EQ((std::vector<Entry>{{"c", 0, 0}}), Entries(include));
    EXPECT_EQ(0, exclude.Count());
    // A null text clears the lists, just as an empty text does.
    ParseLogFilter(nullptr, &include, &exclude);
    EXPECT_EQ(0, include.Count());
}

}  // namespace
