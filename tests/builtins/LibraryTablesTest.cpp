// What each library publishes: its descriptor table (row count, names with their lengths,
// parameters and by-reference flags) and the names its .so exports, which are exactly the two
// entry points and the bi_* entries the table's rows point to.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/WinLibrary.h"
#include "tests/hostbinding/DynamicSymbols.h"
#include "tests/hostbinding/TestHost.h"

namespace {

// Walks the descriptor table up to its terminating row, which is the first row whose name is null;
// that row is not included in the result.
std::vector<const BuiltinFunctionEntry*> Rows(const TestHost::Library* library) {
    std::vector<const BuiltinFunctionEntry*> rows;
    for (const BuiltinFunctionEntry* row = library->table->functions; row->name; row++) {
        rows.push_back(row);
    }
    return rows;
}

// "name(parameter, by-reference parameter*)".
std::string Describe(const BuiltinFunctionEntry& row) {
    // Uses the stored lengths, not terminators, so a wrong length shows up as a different
    // description. A by-reference parameter gets a trailing star, as in "substring_var(string*,
    // position, length)".
    std::string text(row.name, row.name_length);
    text += "(";
    for (uint32_t i = 0; i < row.parameter_count; i++) {
        if (i > 0) text += ", ";
        text.append(row.parameters[i].name, row.parameters[i].name_length);
        if (row.parameters[i].flags & BuiltinParameterEntry::kByReference) text += "*";
    }
    return text + ")";
}

// The expected contents of one library: its path, its row count, the exceptions to the bi_ naming
// rule and some sample descriptions.
struct LibraryCase {
    const char* path;
    size_t rows;
    // Rows whose entry is not exported under bi_ plus the row name.
    std::set<std::string> unexported;
    // Exports that no row names (entries shared by several rows).
    std::set<std::string> shared_exports;
    // Some rows as Describe gives them.
    std::vector<std::string> samples;
};

// Row counts and samples per library. Only the string library lists unexported rows: substring_var
// and len_var reuse the entries of substring and len, and strcmp and strcasecmp are listed as
// well. Every other row must be exported as bi_ plus its name. No library here has shared exports.
const LibraryCase kLibraries[] = {
    {ZKB_MATH_LIBRARY,
     26,
     {},
     {},
     {"abs(number)", "atan2(x, y)", "power(number, matissa)", "rnd(value, precision)",
      "srandom(seed)", "zirk_ieee754_normalize(significant_digits, value)"}},
    {ZKB_STRING_LIBRARY,
     42,
     {"substring_var", "len_var", "strcmp", "strcasecmp"},
     {},
     {"ltrim(element)",
      "isxdigit(string)",
      "asciivalue(ascii)",
      "substring(string, position, length)",
      "substring_var(string*, position, length)",
      "len_var(string*)",
      "padl(string, length, character)",
      "gettoken(string, sep, position)",
      "glosub_array(string, search, replace)",
      "indexofli(needle, haystack*, offset)",
      "tokenize(string, variables)",
      "keyword_extract(string, keywords*)",
      "keyword_in(keywords*, string)",
      "keyword_extract_merge_init()",
      "keyword_extract_merge(string, weight)",
      "keyword_extract_merge_results(keywords*)",
      "zirk_splitstring(string, sep, output*, flags)",
      "zirk_joinstring(input*, join_with, flags)",
      "strcmp(left, right)",
      "strcasecmp(left, right)"}},
    {ZKB_LOGGING_LIBRARY,
     4,
     {},
     {},
     {"zirk_openlog(ident, logopt, facility)", "zirk_closelog()", "zirk_setlogmask(maskpri)",
      "zirk_writelog(priority, message)"}},
    {ZKB_CMARK_LIBRARY, 2, {}, {}, {"cmark_version()", "cmark_markdown_to_html(text*, flags)"}},
    {ZKB_SYSTEMD_LIBRARY, 1, {}, {}, {"sd_journal_send(fields*)"}},
    {ZKB_TIME_LIBRARY,
     10,
     {},
     {},
     {"time_t_year(timet, time_zone)", "time_t_dayofweek(timet, time_zone)", "timezone()",
      "mktime_t(year, month, dayofmonth, hours, minutes, seconds, timezone)"}},
};

// Checks, for each library in turn, the table version, the row count, each row's lengths, flags
// and entry, the sample descriptions and the exact export list.
TEST(LibraryTables, RowsExportsAndNameLengths) {
    for (const LibraryCase& c : kLibraries) {
        // SCOPED_TRACE tags each failure with the library path, since one test loops over all the
        // libraries.
        SCOPED_TRACE(c.path);
        // Each library is loaded into a host of its own.
        TestHost host;
        std::string error;
        const TestHost::Library* library = host.Load(c.path, &error);
        ASSERT_NE(library, nullptr) << error;
        EXPECT_EQ(library->table->version, BuiltinFunctionTable::kVersion);
        std::vector<const BuiltinFunctionEntry*> rows = Rows(library);
        EXPECT_EQ(rows.size(), c.rows);

        // Every library must export the two entry points. The bi_ names of exported rows are added
        // in the loop below, so the final set comparison also catches any extra export.
        std::set<std::string> expected = {"zirk_register_library", "zirk_function_table"};
        expected.insert(c.shared_exports.begin(), c.shared_exports.end());
        std::set<std::string> described;
        for (const BuiltinFunctionEntry* row : rows) {
            std::string name(row->name);
            // name_length must equal the length of the name up to its terminator.
            EXPECT_EQ(row->name_length, name.size()) << name;
            // A row has a parameter pointer exactly when it has parameters; a zero-parameter row
            // carries null.
            EXPECT_EQ(row->parameters == nullptr, row->parameter_count == 0) << name;
            for (uint32_t i = 0; i < row->parameter_count; i++) {
                EXPECT_EQ(row->parameters[i].name_length, std::strlen(row->parameters[i].name))
                    << name;
                // No flag bit other than kByReference may be set on a parameter.
                EXPECT_EQ(row->parameters[i].flags & ~BuiltinParameterEntry::kByReference, 0u);
            }
            // ASSERT stops the test at the first row without an entry, before that row is compared
            // with an export.
            ASSERT_NE(row->entry, nullptr) << name;
            // Rows listed as unexported are skipped here, so their bi_ name is neither expected
            // among the exports nor looked up.
            if (c.unexported.count(name) == 0) {
                expected.insert("bi_" + name);
                // The exported symbol must be the very function the row points to, not merely
                // exist.
                void* entry = reinterpret_cast<void*>(
                    GetProcAddress(library->module, ("bi_" + name).c_str()));
                EXPECT_EQ(entry, row->entry) << name;
            }
            described.insert(Describe(*row));
        }
        // Each sample must equal the description of some row; the set ignores row order.
        for (const std::string& sample : c.samples)
            EXPECT_EQ(described.count(sample), 1u) << sample;

        std::set<std::string> exported;
        // Reads the export names from the library file itself, apart from the loader, and then
        // requires exactly the expected set.
        ASSERT_TRUE(ReadExportedSymbols(c.path, &exported, &error)) << error;
        EXPECT_EQ(exported, expected);
    }
}

// Rows that share an entry or a parameter list.
TEST(LibraryTables, StringRowsShareEntriesAndParameterLists) {
    TestHost host;
    std::string error;
    const TestHost::Library* library = host.Load(ZKB_STRING_LIBRARY, &error);
    ASSERT_NE(library, nullptr) << error;
    // The ASSERT on the count keeps the index loop below within the 42-name order array.
    std::vector<const BuiltinFunctionEntry*> rows = Rows(library);
    ASSERT_EQ(rows.size(), 42u);
    const char* order[] = {"ltrim",
                           "rtrim",
                           "trim",
                           "isspace",
                           "isalpha",
                           "isupper",
                           "islower",
                           "isdigit",
                           "isxdigit",
                           "isalnum",
                           "ispunct",
                           "isgraph",
                           "iscntrl",
                           "isascii",
                           "isprint",
                           "asciivalue",
                           "asciichar",
                           "substring",
                           "substring_var",
                           "toupper",
                           "tolower",
                           "len",
                           "len_var",
                           "padl",
                           "padr",
                           "gettoken",
                           "glosub",
                           "glosub_array",
                           "indexof",
                           "indexofi",
                           "indexofl",
                           "indexofli",
                           "tokenize",
                           "keyword_extract",
                           "keyword_in",
                           "keyword_extract_merge_init",
                           "keyword_extract_merge",
                           "keyword_extract_merge_results",
                           "zirk_splitstring",
                           "zirk_joinstring",
                           "strcmp",
                           "strcasecmp"};
    // The table order is fixed and is checked row by row.
    for (size_t i = 0; i < rows.size(); i++) EXPECT_STREQ(rows[i]->name, order[i]);
    // Looks rows up by name through the host rather than by index.
    auto row = [&](const char* name) { return host.FindFunction(name, -1); };
    // A _var row uses the same function as its plain form. strcmp and strcasecmp have different
    // entries but share one parameter array.
    EXPECT_EQ(row("substring_var")->entry, row("substring")->entry);
    EXPECT_EQ(row("len_var")->entry, row("len")->entry);
    EXPECT_NE(row("strcmp")->entry, row("strcasecmp")->entry);
    // Parameter lists are compared by pointer, so these rows must share one array, not just have
    // equal names.
    EXPECT_EQ(row("ltrim")->parameters, row("rtrim")->parameters);
    EXPECT_EQ(row("ltrim")->parameters, row("trim")->parameters);
    EXPECT_EQ(row("indexof")->parameters, row("indexofi")->parameters);
    EXPECT_EQ(row("indexofl")->parameters, row("indexofli")->parameters);
    EXPECT_EQ(row("strcmp")->parameters, row("strcasecmp")->parameters);
    // substring_var needs an array of its own because its first parameter is by reference.
    EXPECT_NE(row("substring")->parameters, row("substring_var")->parameters);
}

TEST(LibraryTables, RedisRowsShareOneEntryAndOneParameterArray) {
    TestHost host;
    std::string error;
    const TestHost::Library* library = host.Load(ZKB_REDIS_LIBRARY, &error);
    ASSERT_NE(library, nullptr) << error;
    std::vector<const BuiltinFunctionEntry*> rows = Rows(library);
    // Every one of the 192 rows except redis_last_error must point to the single stub entry.
    ASSERT_EQ(rows.size(), 192u);
    void* stub = reinterpret_cast<void*>(GetProcAddress(library->module, "bi_redis_stub"));
    void* last_error =
        reinterpret_cast<void*>(GetProcAddress(library->module, "bi_redis_last_error"));
    ASSERT_NE(stub, nullptr);
    // shared is taken from the first row that has parameters. Every later row with parameters must
    // point to that same array and use a prefix of it.
    const BuiltinParameterEntry* shared = nullptr;
    std::set<std::string> names;
    for (const BuiltinFunctionEntry* row : rows) {
        std::string name(row->name);
        names.insert(name);
        EXPECT_EQ(row->name_length, name.size());
        EXPECT_EQ(row->entry, name == "redis_last_error" ? last_error : stub) << name;
        // The shared array runs from param_1 to param_8, so no row may claim more than eight
        // parameters.
        EXPECT_LE(row->parameter_count, 8u) << name;
        // Zero-parameter rows carry null and are left out of the sharing check.
        if (row->parameter_count == 0) {
            EXPECT_EQ(row->parameters, nullptr) << name;
            continue;
        }
        if (shared == nullptr) shared = row->parameters;
        EXPECT_EQ(row->parameters, shared) << name;
    }
    // 192 distinct names confirm that no row name is repeated.
    EXPECT_EQ(names.size(), 192u);
    // Guards rows[0] and rows.back() below.
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(Describe(*rows[0]), "redis_connect(param_1, param_2, param_3)");
    EXPECT_EQ(Describe(*host.FindFunction("redis_georadius", -1)),
              "redis_georadius(param_1, param_2, param_3, param_4, param_5, param_6, param_7, "
              "param_8)");
    EXPECT_EQ(Describe(*rows.back()), "redis_pack_f32(param_1)");
    EXPECT_EQ(Describe(*host.FindFunction("redis_last_error", -1)), "redis_last_error()");

    // There are only four exports: the two entry points and the two entries that all rows use.
    std::set<std::string> exported;
    ASSERT_TRUE(ReadExportedSymbols(ZKB_REDIS_LIBRARY, &exported, &error)) << error;
    EXPECT_EQ(exported, (std::set<std::string>{"zirk_register_library", "zirk_function_table",
                                               "bi_redis_stub", "bi_redis_last_error"}));
}

}  // namespace
