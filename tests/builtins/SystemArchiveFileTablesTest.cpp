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
    // The name is taken from its pointer and name_length together, so the length decides how many
    // bytes are used.
    std::string text(row.name, row.name_length);
    text += "(";
    for (uint32_t i = 0; i < row.parameter_count; i++) {
        if (i > 0) text += ", ";
        text.append(row.parameters[i].name, row.parameters[i].name_length);
        // The kByReference bit shows as a trailing "*", as in "dir(path, location, entries*)".
        if (row.parameters[i].flags & BuiltinParameterEntry::kByReference) text += "*";
    }
    return text + ")";
}

// One built library: its path, its rows in table order as Describe writes them, and the row names
// that have no "bi_" export of their own.
struct LibraryCase {
    std::string path;
    std::vector<std::string> rows;
    std::set<std::string> not_exported;
};

// The row lists must match the tables exactly, order included. not_exported lists rows whose "bi_"
// symbol is not expected, such as zirk_array_insert_var, which shares the entry of
// zirk_array_insert.
std::vector<LibraryCase> Cases() {
    return {
        {ZKB_FILE_LIBRARY,
         {"fexists(path)",
          "fmkdir(path)",
          "fdelete(path)",
          "fcopy(source, destination)",
          "frename(source, destination)",
          "fchmod(path, mode)",
          "fsize(path)",
          "fmode(path)",
          "fsymlink(source, destination)",
          "ftime(path)",
          "fisdir(path)",
          "sexists(path)",
          "smkdir(path)",
          "sdelete(path)",
          "scopy(source, destination)",
          "srename(source, destination)",
          "schmod(path, mode)",
          "ssize(path)",
          "smode(path)",
          "ssymlink(source, destination)",
          "stime(path)",
          "sisdir(path)",
          "sfcopy(source, destination)",
          "fscopy(source, destination)",
          "sfrename(source, destination)",
          "fsrename(source, destination)",
          "fssymlink(source, destination)",
          "sfsymlink(source, destination)",
          "dir(path, location, entries*)",
          "file_read(path, location, data*)",
          "file_read_bytes(path, location, offset, length, data*)",
          "file_create(path, location, data*)",
          "file_append(path, location, data*)",
          "file_overwrite(path, location, data*)",
          "file_touch(path, location)",
          "file_set_time(path, location, modified)",
          "file_last_error()",
          "zirk_lockfile(path, location)",
          "zirk_lockfile_valid(path, location)",
          "zirk_async_sleep(until, semfile, semlocation)"},
         {"file_set_time", "zirk_lockfile_valid"}},
        {ZKB_ARCHIVE_LIBRARY,
         {"tar_directory(file, location, output*)",
          "tar_extract(file, file_location, directory, directory_location)",
          "tar_create(file, file_location, directory, directory_location, flags)",
          "tar_last_error()", "wget(url, filepath, location)",
          "wdownload(url, filepath, location, callback, data*)",
          "xml_parse(filepath, location, output*)", "xml_parse_var(var*, output*)",
          "xml_parse_section_init(filepath, location, level)", "xml_parse_section(output*, eof*)",
          "xml_parse_section_getstate(target*)", "xml_parse_section_setstate(source*)",
          "xml_parse_error(lineno*, error*)", "xml_parse_set_colon_replacement(colon)"},
         {}},
        {ZKB_SYSTEM_LIBRARY,
         {"encodeattribute(attribute)",
          "decodeattribute(attribute)",
          "encodeentities(string)",
          "decodeentities(string)",
          "encodejavascriptstring(string)",
          "encodejavascriptnumber(value)",
          "encodejavascriptboolean(value)",
          "makesessionid()",
          "zirk_array_elements(aggregate*)",
          "zirk_array_min(aggregate*)",
          "zirk_array_max(aggregate*)",
          "zirk_array_next(aggregate*, index)",
          "zirk_array_previous(aggregate*, index)",
          "zirk_array_collapse(aggregate*)",
          "zirk_array_combine(array*, compare_callback, combine_callback, flag, data*)",
          "zirk_array_clear(array*, start, count)",
          "zirk_array_delete(array*, start, count)",
          "zirk_array_merge(source*, sstart, scount, dest*, dpos)",
          "zirk_array_merge_ref(source*, sstart, scount, dest*, dpos)",
          "zirk_array_copy(source*, sstart, scount, dest*, dpos)",
          "zirk_array_copy_ref(source*, sstart, scount, dest*, dpos)",
          "zirk_array_insert(array*, element, pos)",
          "zirk_array_insert_var(array*, element*, pos)",
          "zirk_array_insert_ref(array*, element*, pos)",
          "zirk_array_pop(array*)",
          "zirk_array_pop_ref(array*, element*)",
          "zirk_array_shift(array*)",
          "zirk_array_shift_ref(array*, element*)",
          "zirk_array_find(needle, haystack*, offset)",
          "zirk_array_search(array*, offset, element*, filter_expr)",
          "zirk_array_binarysearch(key, array*, callback, data*)",
          "zirk_array_sort(aggregate*, callback, data*)",
          "zirk_array_filter(array*, offset, element*, filter_expr, output*)",
          "zirk_array_filter_ref(array*, offset, element*, filter_expr, output*)",
          "zirk_struct_members(aggregate*, members*)",
          "zirk_struct_member_callback(aggregate*, callback_function, callback_data*)",
          "zirk_struct_merge(source*, dest*)",
          "zirk_struct_merge_ref(source*, dest*)",
          "zirk_array_serialize(aggregate*)",
          "zirk_array_deserialize(string)",
          "zirk_variable_type(variable)",
          "zirk_variable_value(string)",
          "zirk_getvarlist(scope)",
          "zirk_setprocessname(name)",
          "zirk_setlanguage(language)",
          "zirk_setdefaultlanguage(language)",
          "zirk_setdefaultdatabase(database)",
          "zirk_output_header(header, value)",
          "zirk_output_flush()",
          "zirk_element_exists(var*, index)",
          "zirk_member_exists(var*, member)",
          "zirk_member_delete(var*, member)",
          "zirk_sleep(msecs)",
          "zirk_hex_encode(data)",
          "zirk_hex_decode(data)",
          "zirk_cdata_encode(data)",
          "zirk_csv_encode(string, delimiter)",
          "zirk_json_decode(data, output*)",
          "zirk_json_decode_last_error()",
          "zirk_json_encode(input*, flags)",
          "zirk_html_strip(string, allowed_tags)",
          "slugify(data)",
          "gethostbyname(name, ip*)",
          "mysql_get_client_info()",
          "zirk_ip_normalize(ip, normalized_ip*)",
          "zirk_ip_version(ip)",
          "bzip2_compress(data*, block_size, output*)",
          "bzip2_decompress(data*, output*)",
          "bzip2_last_error()",
          "ternary(condition, if_true, if_false)",
          "zirk_decimal_precision(value)",
          "zirk_decimal_scale(value)"},
         {"encodejavascriptnumber", "encodejavascriptboolean", "zirk_array_insert_var",
          "zirk_setprocessname", "zirk_member_delete", "gethostbyname", "mysql_get_client_info",
          "zirk_decimal_precision", "zirk_decimal_scale"}},
    };
}

TEST(SystemArchiveFileTables, RowsAndParametersInOrder) {
    for (const LibraryCase& c : Cases()) {
        // Each library is loaded into its own TestHost, so the tables do not mix.
        TestHost host;
        std::string error;
        const TestHost::Library* library = host.Load(c.path, &error);
        ASSERT_NE(library, nullptr) << error;
        // Each table must report version 1.
        EXPECT_EQ(library->table->version, 1u);
        std::vector<std::string> rows;
        const BuiltinFunctionEntry* row = library->table->functions;
        // The table ends at a row with a null name; when the loop stops, row points at that
        // terminating row.
        for (; row->name; row++) {
            rows.push_back(Describe(*row));
            EXPECT_NE(row->entry, nullptr) << rows.back();
            // The parameters pointer is null exactly when the row has no parameters.
            EXPECT_EQ(row->parameter_count == 0, row->parameters == nullptr) << rows.back();
        }
        // The terminating row must also have length 0 and no entry.
        EXPECT_EQ(row->name_length, 0u);
        EXPECT_EQ(row->entry, nullptr);
        // The whole lists are compared, so a missing, extra or moved row fails the test.
        EXPECT_EQ(rows, c.rows) << c.path;
    }
}

TEST(SystemArchiveFileTables, SystemRowsShareTheInsertEntry) {
    TestHost host;
    std::string error;
    ASSERT_NE(host.Load(ZKB_SYSTEM_LIBRARY, &error), nullptr) << error;
    // Both rows are looked up by name in the loaded System table.
    const BuiltinFunctionEntry* insert = host.FindFunction("zirk_array_insert", -1);
    const BuiltinFunctionEntry* insert_var = host.FindFunction("zirk_array_insert_var", -1);
    ASSERT_NE(insert, nullptr);
    ASSERT_NE(insert_var, nullptr);
    // Both names lead to one entry function.
    EXPECT_EQ(insert->entry, insert_var->entry);
}

TEST(SystemArchiveFileTables, LibrariesExportTheirEntryPointsOnly) {
    for (const LibraryCase& c : Cases()) {
        // Each library must export the two registration symbols, plus "bi_" and the row name for
        // each row not in not_exported; "fexists(path)" gives "bi_fexists".
        std::set<std::string> expected = {"zirk_register_library", "zirk_function_table"};
        for (const std::string& row : c.rows) {
            // The row name is the text before "(".
            std::string name = row.substr(0, row.find('('));
            if (!c.not_exported.count(name)) expected.insert("bi_" + name);
        }
        std::set<std::string> names;
        std::string error;
        // The symbols are read from the built file itself, and comparing sets ignores order but
        // fails on any extra or missing export.
        ASSERT_TRUE(ReadExportedSymbols(c.path, &names, &error)) << error;
        EXPECT_EQ(names, expected) << c.path;
    }
}

}  // namespace
