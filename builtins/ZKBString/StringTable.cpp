// ZKBString's function descriptor table: 42 rows. Parameter lists named alike are shared by the
// rows that take them; substring_var and len_var take their string by reference and share the
// entries of substring and len.
#include "builtins/ZKBString/StringBuiltins.h"

namespace {

// Flag for a parameter that is passed by reference instead of by value; the indexof rows use it
// for the haystack, and the keyword, split and join rows use it for the arrays they read or fill.
constexpr uint32_t kByReference = BuiltinParameterEntry::kByReference;

// Each parameter entry holds the name, its length without the terminating NUL (sizeof of a string
// literal minus one), and the flags. The name must therefore be a literal; a pointer would give
// the size of the pointer.
#define ZKB_PARAMETER(name, flags) \
    { name, sizeof(name) - 1, flags }

// trim, ltrim and rtrim take any variable here, because Trim also walks arrays and structures.
constexpr BuiltinParameterEntry kTrim[] = {ZKB_PARAMETER("element", 0)};
constexpr BuiltinParameterEntry kClass[] = {ZKB_PARAMETER("string", 0)};
constexpr BuiltinParameterEntry kAsciiValue[] = {ZKB_PARAMETER("ascii", 0)};
constexpr BuiltinParameterEntry kAsciiChar[] = {ZKB_PARAMETER("string", 0)};
// Entry order is the order in which the builtins read their parameters by index, so reordering
// entries shifts every argument.
constexpr BuiltinParameterEntry kSubstring[] = {
    ZKB_PARAMETER("string", 0), ZKB_PARAMETER("position", 0), ZKB_PARAMETER("length", 0)};
// Same names and order as kSubstring, because both rows call bi_substring; only the string is
// taken by reference.
constexpr BuiltinParameterEntry kSubstringVar[] = {ZKB_PARAMETER("string", kByReference),
                                                   ZKB_PARAMETER("position", 0),
                                                   ZKB_PARAMETER("length", 0)};
constexpr BuiltinParameterEntry kToUpper[] = {ZKB_PARAMETER("string", 0)};
constexpr BuiltinParameterEntry kToLower[] = {ZKB_PARAMETER("string", 0)};
constexpr BuiltinParameterEntry kLen[] = {ZKB_PARAMETER("string", 0)};
constexpr BuiltinParameterEntry kLenVar[] = {ZKB_PARAMETER("string", kByReference)};
constexpr BuiltinParameterEntry kPadL[] = {ZKB_PARAMETER("string", 0), ZKB_PARAMETER("length", 0),
                                           ZKB_PARAMETER("character", 0)};
constexpr BuiltinParameterEntry kPadR[] = {ZKB_PARAMETER("string", 0), ZKB_PARAMETER("length", 0),
                                           ZKB_PARAMETER("character", 0)};
constexpr BuiltinParameterEntry kGetToken[] = {ZKB_PARAMETER("string", 0), ZKB_PARAMETER("sep", 0),
                                               ZKB_PARAMETER("position", 0)};
constexpr BuiltinParameterEntry kGlosub[] = {ZKB_PARAMETER("string", 0), ZKB_PARAMETER("search", 0),
                                             ZKB_PARAMETER("replace", 0)};
constexpr BuiltinParameterEntry kGlosubArray[] = {
    ZKB_PARAMETER("string", 0), ZKB_PARAMETER("search", 0), ZKB_PARAMETER("replace", 0)};
// Shared by indexof and indexofi; IndexOf reads index 0 as the needle, 1 as the haystack and 2 as
// the offset.
constexpr BuiltinParameterEntry kIndexOf[] = {ZKB_PARAMETER("needle", 0),
                                              ZKB_PARAMETER("haystack", kByReference),
                                              ZKB_PARAMETER("offset", 0)};
constexpr BuiltinParameterEntry kIndexOfLast[] = {ZKB_PARAMETER("needle", 0),
                                                  ZKB_PARAMETER("haystack", kByReference),
                                                  ZKB_PARAMETER("offset", 0)};
// tokenize reads this as an array of structures with "token" and "value" members, starting at
// index 1.
constexpr BuiltinParameterEntry kTokenize[] = {ZKB_PARAMETER("string", 0),
                                               ZKB_PARAMETER("variables", 0)};
constexpr BuiltinParameterEntry kKeywordExtract[] = {ZKB_PARAMETER("string", 0),
                                                     ZKB_PARAMETER("keywords", kByReference)};
constexpr BuiltinParameterEntry kKeywordIn[] = {ZKB_PARAMETER("keywords", kByReference),
                                                ZKB_PARAMETER("string", 0)};
constexpr BuiltinParameterEntry kKeywordMerge[] = {ZKB_PARAMETER("string", 0),
                                                   ZKB_PARAMETER("weight", 0)};
constexpr BuiltinParameterEntry kKeywordResults[] = {ZKB_PARAMETER("keywords", kByReference)};
constexpr BuiltinParameterEntry kSplit[] = {ZKB_PARAMETER("string", 0), ZKB_PARAMETER("sep", 0),
                                            ZKB_PARAMETER("output", kByReference),
                                            ZKB_PARAMETER("flags", 0)};
constexpr BuiltinParameterEntry kJoin[] = {
    ZKB_PARAMETER("input", kByReference), ZKB_PARAMETER("join_with", 0), ZKB_PARAMETER("flags", 0)};
constexpr BuiltinParameterEntry kCompare[] = {ZKB_PARAMETER("left", 0), ZKB_PARAMETER("right", 0)};

#undef ZKB_PARAMETER

// The parameter count is sizeof(parameters) divided by the entry size, so parameters must be one
// of the arrays above and not a pointer. The function is stored untyped, as void*.
#define ZKB_ROW_ENTRY(name, parameters, entry)                                                  \
    {                                                                                           \
        name, sizeof(name) - 1, sizeof(parameters) / sizeof(BuiltinParameterEntry), parameters, \
            reinterpret_cast<void*>(entry)                                                      \
    }
// Stringizes the row name and pastes bi_ before it, so the exported function must be named bi_
// plus the row name; rows whose function is named otherwise use ZKB_ROW_ENTRY directly.
#define ZKB_ROW(name, parameters) ZKB_ROW_ENTRY(#name, parameters, bi_##name)

// 42 rows follow, and an all-null row marks the end. keyword_extract_merge_init is written out by
// hand because it has no parameter array for sizeof to measure: its name length is 26, its count
// is 0 and its list is nullptr.
const BuiltinFunctionEntry kFunctions[] = {
    ZKB_ROW(ltrim, kTrim),
    ZKB_ROW(rtrim, kTrim),
    ZKB_ROW(trim, kTrim),
    ZKB_ROW(isspace, kClass),
    ZKB_ROW(isalpha, kClass),
    ZKB_ROW(isupper, kClass),
    ZKB_ROW(islower, kClass),
    ZKB_ROW(isdigit, kClass),
    ZKB_ROW(isxdigit, kClass),
    ZKB_ROW(isalnum, kClass),
    ZKB_ROW(ispunct, kClass),
    ZKB_ROW(isgraph, kClass),
    ZKB_ROW(iscntrl, kClass),
    ZKB_ROW(isascii, kClass),
    ZKB_ROW(isprint, kClass),
    ZKB_ROW(asciivalue, kAsciiValue),
    ZKB_ROW(asciichar, kAsciiChar),
    ZKB_ROW(substring, kSubstring),
    ZKB_ROW_ENTRY("substring_var", kSubstringVar, bi_substring),
    ZKB_ROW(toupper, kToUpper),
    ZKB_ROW(tolower, kToLower),
    ZKB_ROW(len, kLen),
    ZKB_ROW_ENTRY("len_var", kLenVar, bi_len),
    ZKB_ROW(padl, kPadL),
    ZKB_ROW(padr, kPadR),
    ZKB_ROW(gettoken, kGetToken),
    ZKB_ROW(glosub, kGlosub),
    ZKB_ROW(glosub_array, kGlosubArray),
    ZKB_ROW(indexof, kIndexOf),
    ZKB_ROW(indexofi, kIndexOf),
    ZKB_ROW(indexofl, kIndexOfLast),
    ZKB_ROW(indexofli, kIndexOfLast),
    ZKB_ROW(tokenize, kTokenize),
    ZKB_ROW(keyword_extract, kKeywordExtract),
    ZKB_ROW(keyword_in, kKeywordIn),
    {"keyword_extract_merge_init", 26, 0, nullptr,
     reinterpret_cast<void*>(bi_keyword_extract_merge_init)},
    ZKB_ROW(keyword_extract_merge, kKeywordMerge),
    ZKB_ROW(keyword_extract_merge_results, kKeywordResults),
    ZKB_ROW(zirk_splitstring, kSplit),
    ZKB_ROW(zirk_joinstring, kJoin),
    ZKB_ROW_ENTRY("strcmp", kCompare, StringCompare),
    ZKB_ROW_ENTRY("strcasecmp", kCompare, StringCaseCompare),
    {nullptr, 0, 0, nullptr, nullptr},
};

#undef ZKB_ROW
#undef ZKB_ROW_ENTRY

// Pairs the table version constant with the rows above.
const BuiltinFunctionTable kTable = {BuiltinFunctionTable::kVersion, 0, kFunctions};

}  // namespace

// Returns the address of a static table, so the pointer stays valid for as long as the library is
// loaded.
ZIRK_EXPORT const BuiltinFunctionTable* zirk_function_table() { return &kTable; }
