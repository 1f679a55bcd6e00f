// ZKBString: the indexof family and gettoken. The haystack of the indexof rows comes by
// reference, so a long text is searched where it is.
#include "builtins/BuiltinGuard.h"
#include "builtins/ZKBString/StringBuiltins.h"
#include "builtins/ZKBString/StringBytes.h"
#include "core/TextSearch.h"

namespace {

using Search = int (*)(const char* pattern, int m, const char* text, int n);

// A plain scan for short texts, Boyer-Moore-Horspool from kNaiveSearchSpan bytes on; both give
// the same answer.
struct SearchPair {
    Search plain;
    Search horspool;
    int Run(const char* pattern, int m, const char* text, int n) const {
        return (n < kNaiveSearchSpan ? plain : horspool)(pattern, m, text, n);
    }
};

constexpr SearchPair kForward = {SearchText, SearchTextBoyerMoore};
constexpr SearchPair kForwardNoCase = {SearchTextNoCase, SearchTextBoyerMooreNoCase};
constexpr SearchPair kBackward = {SearchTextReverse, SearchTextBoyerMooreReverse};
constexpr SearchPair kBackwardNoCase = {SearchTextReverseNoCase, SearchTextBoyerMooreReverseNoCase};

// The 1-based position of the first needle at or after offset, else 0.
void IndexOf(zkVariableHash parameters, zkVariable result, const SearchPair& search) {
    Bytes needle = ParameterBytes(parameters, 0);
    Bytes haystack = ParameterBytes(parameters, 1);
    int64_t offset = ParameterInteger(parameters, 2);
    int64_t rest = haystack.length - offset + 1;
    int64_t position = 0;
    if (offset >= 1 && rest >= needle.length) {
        if (needle.length == 0) {
            position = offset;
        } else {
            int found = search.Run(needle.data, needle.length, haystack.data + offset - 1,
                                   static_cast<int>(rest));
            if (found >= 0) position = offset + found;
        }
    }
    zkVariable_SetValue_Integer(result, static_cast<int>(position));
}

// The 1-based start of the last needle lying within the first offset bytes, else 0.
void LastIndexOf(zkVariableHash parameters, zkVariable result, const SearchPair& search) {
    Bytes needle = ParameterBytes(parameters, 0);
    Bytes haystack = ParameterBytes(parameters, 1);
    int offset = ParameterInteger(parameters, 2);
    int position = 0;
    if (offset >= 1 && offset <= haystack.length && offset >= needle.length) {
        if (needle.length == 0) {
            position = offset;
        } else {
            int found = search.Run(needle.data, needle.length, haystack.data, offset);
            if (found >= 0) position = found + 1;
        }
    }
    zkVariable_SetValue_Integer(result, position);
}

}  // namespace

ZIRK_EXPORT ZIRK_GUARDED_ENTRY(bi_indexof, FailWithEmptyText) {
    IndexOf(parameters, result, kForward);
}

ZIRK_EXPORT ZIRK_GUARDED_ENTRY(bi_indexofi, FailWithEmptyText) {
    IndexOf(parameters, result, kForwardNoCase);
}

ZIRK_EXPORT ZIRK_GUARDED_ENTRY(bi_indexofl, FailWithEmptyText) {
    LastIndexOf(parameters, result, kBackward);
}

ZIRK_EXPORT ZIRK_GUARDED_ENTRY(bi_indexofli, FailWithEmptyText) {
    LastIndexOf(parameters, result, kBackwardNoCase);
}

// gettoken(string, sep, position): every byte that occurs in sep ends a field; fields count
// from 1 and may be empty. "" past the last field or for a position below 1.
ZIRK_EXPORT ZIRK_GUARDED_ENTRY(bi_gettoken, FailWithEmptyText) {
    Bytes text = ParameterBytes(parameters, 0);
    Bytes separators = ParameterBytes(parameters, 1);
    int wanted = ParameterInteger(parameters, 2);
    bool is_separator[256] = {};
    for (int i = 0; i < separators.length; i++) {
        is_separator[static_cast<unsigned char>(separators.data[i])] = true;
    }
    int field = 1, start = 0;
    if (wanted >= 1) {
        for (int i = 0; i < text.length && field < wanted; i++) {
            if (is_separator[static_cast<unsigned char>(text.data[i])]) {
                field++;
                start = i + 1;
            }
        }
    }
    if (wanted < 1 || field != wanted) {
        zkVariable_SetValue(result, "", 0);
        return;
    }
    int end = start;
    while (end < text.length && !is_separator[static_cast<unsigned char>(text.data[end])]) end++;
    zkVariable_SetValue(result, text.data + start, end - start);
}
