// ZKBSystem's function descriptor table: 72 rows. Rows 22 and 23 share one entry; nine rows
// have entries that are not exported.
#include "builtins/ZKBSystem/SystemBuiltins.h"

namespace {

// The flag for a parameter the builtin receives as a value. Each parameter array below sets either
// this or kByReference as its third field.
constexpr uint32_t kByValue = 0;
// Taken from BuiltinParameterEntry rather than written out, so it keeps the header's value. It
// marks parameters such as output, ip and normalized_ip that the builtins write into, as well as
// aggregates they work on in place.
constexpr uint32_t kByReference = BuiltinParameterEntry::kByReference;

// Each entry is a name, that name's length without a NUL, and the passing flag: "attribute" has 9
// characters, so 9. The compiler does not check that length against the text, so it must be
// recounted whenever a name changes.
constexpr BuiltinParameterEntry kAttribute[] = {{"attribute", 9, kByValue}};
// Also the list for zirk_array_deserialize and zirk_variable_value. The latter treats this string
// as the name of a variable to look up.
constexpr BuiltinParameterEntry kString[] = {{"string", 6, kByValue}};
constexpr BuiltinParameterEntry kValue[] = {{"value", 5, kByValue}};
// Shared by every single-aggregate row, so a change here changes zirk_array_elements, min, max,
// collapse and serialize together.
constexpr BuiltinParameterEntry kAggregateRef[] = {{"aggregate", 9, kByReference}};
constexpr BuiltinParameterEntry kAggregateRefIndex[] = {{"aggregate", 9, kByReference},
                                                        {"index", 5, kByValue}};
// The array's order is the order of the parameters at the call: compare_callback is position 1 and
// data position 4. Both callbacks and flag pass by value; array and data pass by reference.
constexpr BuiltinParameterEntry kArrayRefCompareCallbackCombineCallbackFlagDataRef[] = {
    {"array", 5, kByReference},
    {"compare_callback", 16, kByValue},
    {"combine_callback", 16, kByValue},
    {"flag", 4, kByValue},
    {"data", 4, kByReference}};
constexpr BuiltinParameterEntry kArrayRefStartCount[] = {
    {"array", 5, kByReference}, {"start", 5, kByValue}, {"count", 5, kByValue}};
// Used unchanged by zirk_array_merge, zirk_array_copy and their _ref forms, so editing it changes
// the parameters of all four rows.
constexpr BuiltinParameterEntry kSourceRefSstartScountDestRefDpos[] = {{"source", 6, kByReference},
                                                                       {"sstart", 6, kByValue},
                                                                       {"scount", 6, kByValue},
                                                                       {"dest", 4, kByReference},
                                                                       {"dpos", 4, kByValue}};
// Differs from kArrayRefElementRefPos only in passing element by value. zirk_array_insert uses
// this list, while zirk_array_insert_var pairs the by-reference list with the same
// bi_zirk_array_insert entry.
constexpr BuiltinParameterEntry kArrayRefElementPos[] = {
    {"array", 5, kByReference}, {"element", 7, kByValue}, {"pos", 3, kByValue}};
constexpr BuiltinParameterEntry kArrayRefElementRefPos[] = {
    {"array", 5, kByReference}, {"element", 7, kByReference}, {"pos", 3, kByValue}};
constexpr BuiltinParameterEntry kArrayRef[] = {{"array", 5, kByReference}};
constexpr BuiltinParameterEntry kArrayRefElementRef[] = {{"array", 5, kByReference},
                                                         {"element", 7, kByReference}};
constexpr BuiltinParameterEntry kNeedleHaystackRefOffset[] = {
    {"needle", 6, kByValue}, {"haystack", 8, kByReference}, {"offset", 6, kByValue}};
constexpr BuiltinParameterEntry kArrayRefOffsetElementRefFilterExpr[] = {
    {"array", 5, kByReference},
    {"offset", 6, kByValue},
    {"element", 7, kByReference},
    {"filter_expr", 11, kByValue}};
constexpr BuiltinParameterEntry kKeyArrayRefCallbackDataRef[] = {{"key", 3, kByValue},
                                                                 {"array", 5, kByReference},
                                                                 {"callback", 8, kByValue},
                                                                 {"data", 4, kByReference}};
constexpr BuiltinParameterEntry kAggregateRefCallbackDataRef[] = {
    {"aggregate", 9, kByReference}, {"callback", 8, kByValue}, {"data", 4, kByReference}};
// The same four parameters as kArrayRefOffsetElementRefFilterExpr plus a by-reference output at
// position 4. zirk_array_filter and zirk_array_filter_ref both use it.
constexpr BuiltinParameterEntry kArrayRefOffsetElementRefFilterExprOutputRef[] = {
    {"array", 5, kByReference},
    {"offset", 6, kByValue},
    {"element", 7, kByReference},
    {"filter_expr", 11, kByValue},
    {"output", 6, kByReference}};
constexpr BuiltinParameterEntry kAggregateRefMembersRef[] = {{"aggregate", 9, kByReference},
                                                             {"members", 7, kByReference}};
constexpr BuiltinParameterEntry kAggregateRefCallbackFunctionCallbackDataRef[] = {
    {"aggregate", 9, kByReference},
    {"callback_function", 17, kByValue},
    {"callback_data", 13, kByReference}};
constexpr BuiltinParameterEntry kSourceRefDestRef[] = {{"source", 6, kByReference},
                                                       {"dest", 4, kByReference}};
constexpr BuiltinParameterEntry kVariable[] = {{"variable", 8, kByValue}};
constexpr BuiltinParameterEntry kScope[] = {{"scope", 5, kByValue}};
constexpr BuiltinParameterEntry kName[] = {{"name", 4, kByValue}};
constexpr BuiltinParameterEntry kLanguage[] = {{"language", 8, kByValue}};
constexpr BuiltinParameterEntry kDatabase[] = {{"database", 8, kByValue}};
// header is position 0 and value position 1, the positions bi_zirk_output_header reads them from.
constexpr BuiltinParameterEntry kHeaderValue[] = {{"header", 6, kByValue}, {"value", 5, kByValue}};
constexpr BuiltinParameterEntry kVarRefIndex[] = {{"var", 3, kByReference}, {"index", 5, kByValue}};
constexpr BuiltinParameterEntry kVarRefMember[] = {{"var", 3, kByReference},
                                                   {"member", 6, kByValue}};
constexpr BuiltinParameterEntry kMsecs[] = {{"msecs", 5, kByValue}};
constexpr BuiltinParameterEntry kData[] = {{"data", 4, kByValue}};
constexpr BuiltinParameterEntry kStringDelimiter[] = {{"string", 6, kByValue},
                                                      {"delimiter", 9, kByValue}};
// data at position 0 is the JSON text. output at position 1 is by reference because
// bi_zirk_json_decode hands that variable to zkProgram_JSON_Decode as its target.
constexpr BuiltinParameterEntry kDataOutputRef[] = {{"data", 4, kByValue},
                                                    {"output", 6, kByReference}};
// input is taken by reference. flags is a comma-separated word list that bi_zirk_json_encode turns
// into bits.
constexpr BuiltinParameterEntry kInputRefFlags[] = {{"input", 5, kByReference},
                                                    {"flags", 5, kByValue}};
constexpr BuiltinParameterEntry kStringAllowedTags[] = {{"string", 6, kByValue},
                                                        {"allowed_tags", 12, kByValue}};
// GetHostByName writes the address text into ip at position 1 and reports success or failure
// separately as its integer result.
constexpr BuiltinParameterEntry kNameIpRef[] = {{"name", 4, kByValue}, {"ip", 2, kByReference}};
// bi_zirk_ip_normalize writes into normalized_ip at position 1 the same way, returning 1 or 0 as
// its result.
constexpr BuiltinParameterEntry kIpNormalizedIpRef[] = {{"ip", 2, kByValue},
                                                        {"normalized_ip", 13, kByReference}};
constexpr BuiltinParameterEntry kIp[] = {{"ip", 2, kByValue}};
constexpr BuiltinParameterEntry kDataRefBlockSizeOutputRef[] = {
    {"data", 4, kByReference}, {"block_size", 10, kByValue}, {"output", 6, kByReference}};
constexpr BuiltinParameterEntry kDataRefOutputRef[] = {{"data", 4, kByReference},
                                                       {"output", 6, kByReference}};
// All three are values; bi_ternary sets its result from position 1 or position 2 depending on the
// condition at position 0.
constexpr BuiltinParameterEntry kConditionIfTrueIfFalse[] = {
    {"condition", 9, kByValue}, {"if_true", 7, kByValue}, {"if_false", 8, kByValue}};

// Builds one row from a string literal and a parameter array. sizeof(name) - 1 is the name's
// length without its NUL, and sizeof divided by the element size is the parameter count, so
// "zirk_array_clear" with kArrayRefStartCount gives 16 and 3. Both work only on real arrays; a
// pointer would give the pointer's size instead.
#define ZKB_ROW(name, parameters, entry)                                                        \
    {                                                                                           \
        name, sizeof(name) - 1, sizeof(parameters) / sizeof(BuiltinParameterEntry), parameters, \
            reinterpret_cast<void*>(entry)                                                      \
    }
// For builtins without parameters: count 0 and a null list. A separate macro is needed because C++
// has no zero-length array for sizeof to measure.
#define ZKB_ROW0(name, entry) \
    { name, sizeof(name) - 1, 0, nullptr, reinterpret_cast<void*>(entry) }

// Rows follow the header's declaration order, and each entry is cast to void*, so a signature
// mismatch compiles silently. The list ends with an all-null row as its end marker, so new rows go
// before that row.
const BuiltinFunctionEntry kFunctions[] = {
    ZKB_ROW("encodeattribute", kAttribute, bi_encodeattribute),
    ZKB_ROW("decodeattribute", kAttribute, bi_decodeattribute),
    ZKB_ROW("encodeentities", kString, bi_encodeentities),
    ZKB_ROW("decodeentities", kString, bi_decodeentities),
    ZKB_ROW("encodejavascriptstring", kString, bi_encodejavascriptstring),
    ZKB_ROW("encodejavascriptnumber", kValue, EncodeJavaScriptNumber),
    ZKB_ROW("encodejavascriptboolean", kValue, EncodeJavaScriptBoolean),
    ZKB_ROW0("makesessionid", bi_makesessionid),
    ZKB_ROW("zirk_array_elements", kAggregateRef, bi_zirk_array_elements),
    ZKB_ROW("zirk_array_min", kAggregateRef, bi_zirk_array_min),
    ZKB_ROW("zirk_array_max", kAggregateRef, bi_zirk_array_max),
    ZKB_ROW("zirk_array_next", kAggregateRefIndex, bi_zirk_array_next),
    ZKB_ROW("zirk_array_previous", kAggregateRefIndex, bi_zirk_array_previous),
    ZKB_ROW("zirk_array_collapse", kAggregateRef, bi_zirk_array_collapse),
    ZKB_ROW("zirk_array_combine", kArrayRefCompareCallbackCombineCallbackFlagDataRef,
            bi_zirk_array_combine),
    ZKB_ROW("zirk_array_clear", kArrayRefStartCount, bi_zirk_array_clear),
    ZKB_ROW("zirk_array_delete", kArrayRefStartCount, bi_zirk_array_delete),
    ZKB_ROW("zirk_array_merge", kSourceRefSstartScountDestRefDpos, bi_zirk_array_merge),
    ZKB_ROW("zirk_array_merge_ref", kSourceRefSstartScountDestRefDpos, bi_zirk_array_merge_ref),
    ZKB_ROW("zirk_array_copy", kSourceRefSstartScountDestRefDpos, bi_zirk_array_copy),
    ZKB_ROW("zirk_array_copy_ref", kSourceRefSstartScountDestRefDpos, bi_zirk_array_copy_ref),
    ZKB_ROW("zirk_array_insert", kArrayRefElementPos, bi_zirk_array_insert),
    ZKB_ROW("zirk_array_insert_var", kArrayRefElementRefPos, bi_zirk_array_insert),
    ZKB_ROW("zirk_array_insert_ref", kArrayRefElementRefPos, bi_zirk_array_insert_ref),
    ZKB_ROW("zirk_array_pop", kArrayRef, bi_zirk_array_pop),
    ZKB_ROW("zirk_array_pop_ref", kArrayRefElementRef, bi_zirk_array_pop_ref),
    ZKB_ROW("zirk_array_shift", kArrayRef, bi_zirk_array_shift),
    ZKB_ROW("zirk_array_shift_ref", kArrayRefElementRef, bi_zirk_array_shift_ref),
    ZKB_ROW("zirk_array_find", kNeedleHaystackRefOffset, bi_zirk_array_find),
    ZKB_ROW("zirk_array_search", kArrayRefOffsetElementRefFilterExpr, bi_zirk_array_search),
    ZKB_ROW("zirk_array_binarysearch", kKeyArrayRefCallbackDataRef, bi_zirk_array_binarysearch),
    ZKB_ROW("zirk_array_sort", kAggregateRefCallbackDataRef, bi_zirk_array_sort),
    ZKB_ROW("zirk_array_filter", kArrayRefOffsetElementRefFilterExprOutputRef,
            bi_zirk_array_filter),
    ZKB_ROW("zirk_array_filter_ref", kArrayRefOffsetElementRefFilterExprOutputRef,
            bi_zirk_array_filter_ref),
    ZKB_ROW("zirk_struct_members", kAggregateRefMembersRef, bi_zirk_struct_members),
    ZKB_ROW("zirk_struct_member_callback", kAggregateRefCallbackFunctionCallbackDataRef,
            bi_zirk_struct_member_callback),
    ZKB_ROW("zirk_struct_merge", kSourceRefDestRef, bi_zirk_struct_merge),
    ZKB_ROW("zirk_struct_merge_ref", kSourceRefDestRef, bi_zirk_struct_merge_ref),
    ZKB_ROW("zirk_array_serialize", kAggregateRef, bi_zirk_array_serialize),
    ZKB_ROW("zirk_array_deserialize", kString, bi_zirk_array_deserialize),
    ZKB_ROW("zirk_variable_type", kVariable, bi_zirk_variable_type),
    ZKB_ROW("zirk_variable_value", kString, bi_zirk_variable_value),
    ZKB_ROW("zirk_getvarlist", kScope, bi_zirk_getvarlist),
    ZKB_ROW("zirk_setprocessname", kName, SetProcessName),
    ZKB_ROW("zirk_setlanguage", kLanguage, bi_zirk_setlanguage),
    ZKB_ROW("zirk_setdefaultlanguage", kLanguage, bi_zirk_setdefaultlanguage),
    ZKB_ROW("zirk_setdefaultdatabase", kDatabase, bi_zirk_setdefaultdatabase),
    ZKB_ROW("zirk_output_header", kHeaderValue, bi_zirk_output_header),
    ZKB_ROW0("zirk_output_flush", bi_zirk_output_flush),
    ZKB_ROW("zirk_element_exists", kVarRefIndex, bi_zirk_element_exists),
    ZKB_ROW("zirk_member_exists", kVarRefMember, bi_zirk_member_exists),
    ZKB_ROW("zirk_member_delete", kVarRefMember, MemberDelete),
    ZKB_ROW("zirk_sleep", kMsecs, bi_zirk_sleep),
    ZKB_ROW("zirk_hex_encode", kData, bi_zirk_hex_encode),
    ZKB_ROW("zirk_hex_decode", kData, bi_zirk_hex_decode),
    ZKB_ROW("zirk_cdata_encode", kData, bi_zirk_cdata_encode),
    ZKB_ROW("zirk_csv_encode", kStringDelimiter, bi_zirk_csv_encode),
    ZKB_ROW("zirk_json_decode", kDataOutputRef, bi_zirk_json_decode),
    ZKB_ROW0("zirk_json_decode_last_error", bi_zirk_json_decode_last_error),
    ZKB_ROW("zirk_json_encode", kInputRefFlags, bi_zirk_json_encode),
    ZKB_ROW("zirk_html_strip", kStringAllowedTags, bi_zirk_html_strip),
    ZKB_ROW("slugify", kData, bi_slugify),
    ZKB_ROW("gethostbyname", kNameIpRef, GetHostByName),
    ZKB_ROW0("mysql_get_client_info", MysqlGetClientInfo),
    ZKB_ROW("zirk_ip_normalize", kIpNormalizedIpRef, bi_zirk_ip_normalize),
    ZKB_ROW("zirk_ip_version", kIp, bi_zirk_ip_version),
    ZKB_ROW("bzip2_compress", kDataRefBlockSizeOutputRef, bi_bzip2_compress),
    ZKB_ROW("bzip2_decompress", kDataRefOutputRef, bi_bzip2_decompress),
    ZKB_ROW0("bzip2_last_error", bi_bzip2_last_error),
    ZKB_ROW("ternary", kConditionIfTrueIfFalse, bi_ternary),
    ZKB_ROW("zirk_decimal_precision", kValue, DecimalPrecision),
    ZKB_ROW("zirk_decimal_scale", kValue, DecimalScale),
    {nullptr, 0, 0, nullptr, nullptr},
};

#undef ZKB_ROW
#undef ZKB_ROW0

// Wraps kFunctions with the header's version constant. Being in the unnamed namespace, it has
// internal linkage, so zirk_function_table is the only way to reach it from outside this file.
const BuiltinFunctionTable kTable = {BuiltinFunctionTable::kVersion, 0, kFunctions};

}  // namespace

// The one exported symbol of this file. It returns the address of a table with static storage,
// which stays valid for as long as the code is loaded; nothing is built per call.
ZIRK_EXPORT const BuiltinFunctionTable* zirk_function_table() { return &kTable; }
