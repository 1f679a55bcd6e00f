// The builtins of ZKBString, as the descriptor table (StringTable.cpp) names their entries.
// substring_var and len_var share the entries of substring and len; strcmp and strcasecmp have
// entries of their own that are not exported.
#pragma once

#include "hostbinding/HostInterface.h"

#define ZKB_STRING_BUILTIN(name)                                                                \
    ZIRK_EXPORT void bi_##name(zkProgram program, zkVariableHash parameters, zkVariable result, \
                               void** cache)

// StringTrim.cpp: trimming (also of whole arrays and structures), character classes and
// single-byte conversions.
ZKB_STRING_BUILTIN(ltrim);
ZKB_STRING_BUILTIN(rtrim);
ZKB_STRING_BUILTIN(trim);
ZKB_STRING_BUILTIN(isspace);
ZKB_STRING_BUILTIN(isalpha);
ZKB_STRING_BUILTIN(isupper);
ZKB_STRING_BUILTIN(islower);
ZKB_STRING_BUILTIN(isdigit);
ZKB_STRING_BUILTIN(isxdigit);
ZKB_STRING_BUILTIN(isalnum);
ZKB_STRING_BUILTIN(ispunct);
ZKB_STRING_BUILTIN(isgraph);
ZKB_STRING_BUILTIN(iscntrl);
ZKB_STRING_BUILTIN(isascii);
ZKB_STRING_BUILTIN(isprint);
ZKB_STRING_BUILTIN(asciivalue);
ZKB_STRING_BUILTIN(asciichar);

// StringBasics.cpp: substrings, case mapping, length, padding and comparison.
ZKB_STRING_BUILTIN(substring);
ZKB_STRING_BUILTIN(toupper);
ZKB_STRING_BUILTIN(tolower);
ZKB_STRING_BUILTIN(len);
ZKB_STRING_BUILTIN(padl);
ZKB_STRING_BUILTIN(padr);
void StringCompare(zkProgram program, zkVariableHash parameters, zkVariable result, void** cache);
void StringCaseCompare(zkProgram program, zkVariableHash parameters, zkVariable result,
                       void** cache);

// StringSearch.cpp: searching and field extraction.
ZKB_STRING_BUILTIN(indexof);
ZKB_STRING_BUILTIN(indexofi);
ZKB_STRING_BUILTIN(indexofl);
ZKB_STRING_BUILTIN(indexofli);
ZKB_STRING_BUILTIN(gettoken);

// StringReplace.cpp: global replacement and placeholder substitution.
ZKB_STRING_BUILTIN(glosub);
ZKB_STRING_BUILTIN(glosub_array);
ZKB_STRING_BUILTIN(tokenize);

// KeywordBuiltins.cpp: keyword extraction.
ZKB_STRING_BUILTIN(keyword_extract);
ZKB_STRING_BUILTIN(keyword_in);
ZKB_STRING_BUILTIN(keyword_extract_merge_init);
ZKB_STRING_BUILTIN(keyword_extract_merge);
ZKB_STRING_BUILTIN(keyword_extract_merge_results);

// SplitJoin.cpp: splitting and joining with option words.
ZKB_STRING_BUILTIN(zirk_splitstring);
ZKB_STRING_BUILTIN(zirk_joinstring);

#undef ZKB_STRING_BUILTIN
