// The descriptor tables of ZKBFile, ZKBSystem and ZKBArchive: their rows in order with their
// parameters, and the names each built library exports.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/hostbinding/DynamicSymbols.h"
#include "tests/hostbinding/TestHost.h"

namespace {

// A row as "name(parameter, by-reference parameter*)".
std::string Describe(const BuiltinFunctionEntry& row) {
    std::string text(row.name, row.name_length);
    text += "(";
    for (uint32_t i = 0; i < row.parameter_count; i++) {
        if (i > 0) text += ", ";
        text.append(row.parameters[i].name, row.parameters[i].name_length);
        if (row.parameters[i].flags & BuiltinParameterEntry::kByReference) text += "*";
    }
    return text + ")";
}

struct LibraryCase {
    std::string path;
    std::vector<std::string> rows;
    std::set<std::string> not_exported;
};

std::vector<LibraryCase> Cases() {
    return {
        {ZKB_FILE_LIBRARY,
         {"fexists(path)", "fmkdir(path)", "fdelete(path)", "fcopy(source, destination)",
          "frename(source, destination)", "fchmod(path, mode)", "fsize(path)", "fmode(path)",
          "fsymlink(source, destination)", "ftime(path)", "fisdir(path)", "sexists(path)",
          "smkdir(path)", "sdelete(path)", "scopy(source, destination)",
          "srename(source, destination)", "schmod(path, mode)", "ssize(path)", "smode(path)",
          "ssymlink(source, destination)", "stime(path)", "sisdir(path)",
          "sfcopy(source, destination)", "fscopy(source, destination)",
          "sfrename(source, destination)", "fsrename(source, destination)",
          "fssymlink(source, destination)", "sfsymlink(source, destination)",
          "dir(path, location, entries*)", "file_read(path, location, data*)",
          "file_read_bytes(path, location, offset, length, data*)",
          "file_create(path, location, data*)", "file_append(path, location, data*)",
          "file_overwrite(path, location, data*)", "file_touch(path, location)",
          "file_set_time(path, location, modified)", "file_last_error()",
          "zirk_lockfile(path, location)", "zirk_lockfile_valid(path, location)",
          "zirk_async_sleep(until, semfile, semlocation)"},
         {"file_set_time", "zirk_lockfile_valid"}},
    };
}

TEST(LibraryTables, RowsAndParametersInOrder) {
    for (const LibraryCase& c : Cases()) {
        TestHost host;
        std::string error;
        const TestHost::Library* library = host.Load(c.path, &error);
        ASSERT_NE(library, nullptr) << error;
        EXPECT_EQ(library->table->version, 1u);
        std::vector<std::string> rows;
        const BuiltinFunctionEntry* row = library->table->functions;
        for (; row->name; row++) {
            rows.push_back(Describe(*row));
            EXPECT_NE(row->entry, nullptr) << rows.back();
            EXPECT_EQ(row->parameter_count == 0, row->parameters == nullptr) << rows.back();
        }
        EXPECT_EQ(row->name_length, 0u);
        EXPECT_EQ(row->entry, nullptr);
        EXPECT_EQ(rows, c.rows) << c.path;
    }
}

TEST(LibraryTables, LibrariesExportTheirEntryPointsOnly) {
    for (const LibraryCase& c : Cases()) {
        std::set<std::string> expected = {"zirk_register_library", "zirk_function_table"};
        for (const std::string& row : c.rows) {
            std::string name = row.substr(0, row.find('('));
            if (!c.not_exported.count(name)) expected.insert("bi_" + name);
        }
        std::set<std::string> names;
        std::string error;
        ASSERT_TRUE(ReadExportedSymbols(c.path, &names, &error)) << error;
        EXPECT_EQ(names, expected) << c.path;
    }
}

}  // namespace
