// ZKBString: substrings, case mapping, length, padding and comparison.
#include <cstring>

#include "builtins/BuiltinGuard.h"
#include "builtins/ZKBString/StringBuiltins.h"
#include "builtins/ZKBString/StringBytes.h"
#include "core/String.h"

namespace {

// A new block of program memory with the text's bytes mapped, handed to the result.
void MapCase(zkProgram program, zkVariableHash parameters, zkVariable result, char (*map)(char)) {
    Bytes text = ParameterBytes(parameters, 0);
    char* block = text.length > 0 && text.length < INT_MAX
                      ? static_cast<char*>(zkProgram_Allocate(program, text.length + 1u))
                      : nullptr;
    if (block == nullptr) {
        zkVariable_SetValue(result, "", 0);
        return;
    }
    for (int i = 0; i < text.length; i++) block[i] = map(text.data[i]);
    block[text.length] = '\0';
    zkVariable_SetValue_Nocopy(result, block, text.length, text.length + 1);
}

enum PadSide { kPadLeft, kPadRight };

// The longest text padl and padr build (README: "Limits of the general builtins"); a longer
// length leaves the string as it is, as a length the string already reaches does.
constexpr int kPadLengthLimit = 1 << 20;

void Pad(zkProgram program, zkVariableHash parameters, zkVariable result, PadSide side) {
    Bytes text = ParameterBytes(parameters, 0);
    int length = ParameterInteger(parameters, 1);
    Bytes character = ParameterBytes(parameters, 2);
    // The block holds a NUL after the padded text, as every value handed to the host does.
    char* block = nullptr;
    if (character.length > 0 && text.length < length && length <= kPadLengthLimit) {
        block = static_cast<char*>(zkProgram_Allocate(program, length + 1u));
    }
    if (block == nullptr) {
        zkVariable_SetValue(result, text.data, text.length);
        return;
    }
    int fill = length - text.length;
    char* at_text = side == kPadLeft ? block + fill : block;
    char* at_fill = side == kPadLeft ? block : block + text.length;
    std::memcpy(at_text, text.data, static_cast<size_t>(text.length));
    std::memset(at_fill, character.data[0], static_cast<size_t>(fill));
    block[length] = '\0';
    zkVariable_SetValue_Nocopy(result, block, length, length + 1);
}

// The order of two texts over their common length, then by length: -1, 0 or 1.
void Compare(zkVariableHash parameters, zkVariable result, bool ignore_case) {
    Bytes left = ParameterBytes(parameters, 0);
    Bytes right = ParameterBytes(parameters, 1);
    int common = left.length < right.length ? left.length : right.length;
    int order = ignore_case ? CompareNoCaseUpper(left.data, right.data, common)
                            : std::memcmp(left.data, right.data, static_cast<size_t>(common));
    if (order == 0) order = left.length < right.length ? -1 : (left.length > right.length ? 1 : 0);
    zkVariable_SetValue_Integer(result, order < 0 ? -1 : (order > 0 ? 1 : 0));
}

}  // namespace

// substring(string, position, length): position counts from 1 and is moved into 1..len + 1;
// the part ends at the end of the string.
ZIRK_EXPORT ZIRK_GUARDED_ENTRY(bi_substring, FailWithEmptyText) {
    Bytes text = ParameterBytes(parameters, 0);
    int64_t position = ParameterInteger(parameters, 1);
    int64_t length = ParameterInteger(parameters, 2);
    if (position < 1) position = 1;
    if (position > text.length) position = int64_t{text.length} + 1;
    int64_t available = text.length - position + 1;
    if (length > available) length = available;
    if (length <= 0) {
        zkVariable_SetValue(result, "", 0);
        return;
    }
    zkVariable_SetValue(result, text.data + position - 1, static_cast<int>(length));
}

ZIRK_EXPORT ZIRK_GUARDED_ENTRY(bi_toupper, FailWithEmptyText) {
    MapCase(program, parameters, result, UpperAscii);
}

ZIRK_EXPORT ZIRK_GUARDED_ENTRY(bi_tolower, FailWithEmptyText) {
    MapCase(program, parameters, result, LowerAscii);
}

ZIRK_EXPORT ZIRK_GUARDED_ENTRY(bi_len, FailWithEmptyText) {
    zkVariable_SetValue_Integer(result, ParameterBytes(parameters, 0).length);
}

ZIRK_EXPORT ZIRK_GUARDED_ENTRY(bi_padl, FailWithEmptyText) {
    Pad(program, parameters, result, kPadLeft);
}

ZIRK_EXPORT ZIRK_GUARDED_ENTRY(bi_padr, FailWithEmptyText) {
    Pad(program, parameters, result, kPadRight);
}

ZIRK_GUARDED_ENTRY(StringCompare, FailWithEmptyText) { Compare(parameters, result, false); }

// Letters compare as upper case, so "_" sorts after them; bytes 128-255 sort below ASCII.
ZIRK_GUARDED_ENTRY(StringCaseCompare, FailWithEmptyText) { Compare(parameters, result, true); }
