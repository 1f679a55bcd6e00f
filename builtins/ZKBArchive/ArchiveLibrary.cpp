// ZKBArchive's function descriptor table: tar archives, downloads and XML parsing.
#include "builtins/ZKBArchive/ArchiveBuiltins.h"

namespace {

// No flag: the argument is passed by value.
constexpr uint32_t kByValue = 0;
// Marks a parameter passed by reference, so what the builtin writes there reaches the caller's
// variable, as with each output and eof below.
constexpr uint32_t kByReference = BuiltinParameterEntry::kByReference;

// Each entry holds a parameter name, its length in bytes and its passing flag; the length must
// match the name, as "location" has 8. An entry's position is the index the builtin reads it by
// with zkVariableHash_Index.
constexpr BuiltinParameterEntry kTarDirectory[] = {
    {"file", 4, kByValue}, {"location", 8, kByValue}, {"output", 6, kByReference}};
constexpr BuiltinParameterEntry kTarExtract[] = {{"file", 4, kByValue},
                                                 {"file_location", 13, kByValue},
                                                 {"directory", 9, kByValue},
                                                 {"directory_location", 18, kByValue}};
constexpr BuiltinParameterEntry kTarCreate[] = {{"file", 4, kByValue},
                                                {"file_location", 13, kByValue},
                                                {"directory", 9, kByValue},
                                                {"directory_location", 18, kByValue},
                                                {"flags", 5, kByValue}};
// wget and wdownload share indexes 0 to 2 (url, filepath, location), which Download reads;
// wdownload adds the callback name at 3 and, by reference, the data handed to that callback at 4.
constexpr BuiltinParameterEntry kWget[] = {
    {"url", 3, kByValue}, {"filepath", 8, kByValue}, {"location", 8, kByValue}};
constexpr BuiltinParameterEntry kWdownload[] = {{"url", 3, kByValue},
                                                {"filepath", 8, kByValue},
                                                {"location", 8, kByValue},
                                                {"callback", 8, kByValue},
                                                {"data", 4, kByReference}};
constexpr BuiltinParameterEntry kXmlParse[] = {
    {"filepath", 8, kByValue}, {"location", 8, kByValue}, {"output", 6, kByReference}};
// Both the input var and the output are taken by reference.
constexpr BuiltinParameterEntry kXmlParseVar[] = {{"var", 3, kByReference},
                                                  {"output", 6, kByReference}};
constexpr BuiltinParameterEntry kXmlSectionInit[] = {
    {"filepath", 8, kByValue}, {"location", 8, kByValue}, {"level", 5, kByValue}};
constexpr BuiltinParameterEntry kXmlSection[] = {{"output", 6, kByReference},
                                                 {"eof", 3, kByReference}};
constexpr BuiltinParameterEntry kXmlGetState[] = {{"target", 6, kByReference}};
constexpr BuiltinParameterEntry kXmlSetState[] = {{"source", 6, kByReference}};
constexpr BuiltinParameterEntry kXmlError[] = {{"lineno", 6, kByReference},
                                               {"error", 5, kByReference}};
constexpr BuiltinParameterEntry kXmlColon[] = {{"colon", 5, kByValue}};

// Builds one row. The name's length is its literal's size less the NUL, so "wget" gives 4; the
// parameter count is the array's size divided by one entry's size, so kWdownload gives 5. Both
// work only on true arrays, not pointers.
#define ZKB_ROW(name, parameters, entry)                                                        \
    {                                                                                           \
        name, sizeof(name) - 1, sizeof(parameters) / sizeof(BuiltinParameterEntry), parameters, \
            reinterpret_cast<void*>(entry)                                                      \
    }
// A row for a builtin without parameters: a count of 0 and no list.
#define ZKB_ROW0(name, entry) \
    { name, sizeof(name) - 1, 0, nullptr, reinterpret_cast<void*>(entry) }

// The rows end with an all-null row, which marks the end of the table.
const BuiltinFunctionEntry kFunctions[] = {
    ZKB_ROW("tar_directory", kTarDirectory, bi_tar_directory),
    ZKB_ROW("tar_extract", kTarExtract, bi_tar_extract),
    ZKB_ROW("tar_create", kTarCreate, bi_tar_create),
    ZKB_ROW0("tar_last_error", bi_tar_last_error),
    ZKB_ROW("wget", kWget, bi_wget),
    ZKB_ROW("wdownload", kWdownload, bi_wdownload),
    ZKB_ROW("xml_parse", kXmlParse, bi_xml_parse),
    ZKB_ROW("xml_parse_var", kXmlParseVar, bi_xml_parse_var),
    ZKB_ROW("xml_parse_section_init", kXmlSectionInit, bi_xml_parse_section_init),
    ZKB_ROW("xml_parse_section", kXmlSection, bi_xml_parse_section),
    ZKB_ROW("xml_parse_section_getstate", kXmlGetState, bi_xml_parse_section_getstate),
    ZKB_ROW("xml_parse_section_setstate", kXmlSetState, bi_xml_parse_section_setstate),
    ZKB_ROW("xml_parse_error", kXmlError, bi_xml_parse_error),
    ZKB_ROW("xml_parse_set_colon_replacement", kXmlColon, bi_xml_parse_set_colon_replacement),
    {nullptr, 0, 0, nullptr, nullptr},
};

#undef ZKB_ROW
#undef ZKB_ROW0

// The table carries its version first, then the row array.
const BuiltinFunctionTable kTable = {BuiltinFunctionTable::kVersion, 0, kFunctions};

}  // namespace

// The one exported lookup: it returns the address of a static table, which stays valid while the
// library is loaded.
ZIRK_EXPORT const BuiltinFunctionTable* zirk_function_table() { return &kTable; }
