// ZKBString: trimming of texts and of whole arrays and structures, the character-class tests
// and the single-byte conversions.
#include "builtins/BuiltinGuard.h"
#include "builtins/ZKBString/StringBuiltins.h"
#include "builtins/ZKBString/StringBytes.h"

namespace {

// These are bit values, so kTrimBoth equals kTrimLeft | kTrimRight and Trim tests each side with
// &.
enum TrimSides { kTrimLeft = 1, kTrimRight = 2, kTrimBoth = 3 };

// Stores the trimmed form of source in target: a scalar's bytes without white space on the
// chosen sides, or for an aggregate each element or member trimmed in turn, nested ones too.
void Trim(int sides, zkVariable source, zkVariable target) {
    // An array or structure is handled member by member; anything else is trimmed as a scalar
    // text.
    int type = zkVariable_Aggregate_Type(source);
    if (type == kHostAggregateArray) {
        int max = zkVariable_Array_Max(source);
        // The walk goes from index 0 through Array_Next and stops at a non-positive or
        // out-of-range answer. Each trimmed element is stored at its own index i, so gaps in a
        // sparse array stay gaps.
        for (int i = zkVariable_Array_Next(source, 0); i > 0 && i <= max;
             i = zkVariable_Array_Next(source, i)) {
            zkVariable element = zkVariable_Array_Element(i, source, 0);
            if (element == nullptr) continue;
            // Each element gets a fresh temporary that the recursive call fills before it is
            // stored in target, and the temporary is freed afterwards.
            zkVariable trimmed = zkVariable_Allocate("", 0, "", 0);
            Trim(sides, element, trimmed);
            zkVariable_Set_Array_Element(i, trimmed, target);
            zkVariable_Free(trimmed);
        }
        return;
    }
    if (type == kHostAggregateStructure) {
        zkVariableList members = zkVariableList_Allocate();
        zkVariable_Aggregate_List(source, members);
        for (zkVariable member = zkVariableList_First(members); member;
             member = zkVariableList_Next(members)) {
            int length = 0;
            const char* name = zkVariable_Name(member, &length);
            zkVariable trimmed = zkVariable_Allocate("", 0, "", 0);
            Trim(sides, member, trimmed);
            // Members are stored under the source member's name and length, so the names are kept.
            zkVariable_Set_Struct_Member(name, length, trimmed, target);
            zkVariable_Free(trimmed);
        }
        zkVariableList_Free(members);
        return;
    }
    Bytes text = ValueBytes(source);
    int start = 0, end = text.length;
    // For "  ab " trimmed on both sides, start moves to 2 and end to 4, giving "ab". An all-white
    // text leaves start equal to end, so the right loop does nothing and the result is empty.
    if (sides & kTrimLeft) {
        while (start < end && IsWhiteSpace(text.data[start])) start++;
    }
    if (sides & kTrimRight) {
        while (end > start && IsWhiteSpace(text.data[end - 1])) end--;
    }
    zkVariable_SetValue(target, text.data + start, end - start);
}

// 1 when every byte of the parameter passes the test (also for the empty text), else 0.
void ClassTest(zkVariableHash parameters, zkVariable result, bool (*test)(unsigned char)) {
    Bytes text = ParameterBytes(parameters, 0);
    // Starting at 1 makes the empty text pass; the loop stops at the first byte that fails.
    int all = 1;
    for (int i = 0; i < text.length; i++) {
        if (!test(static_cast<unsigned char>(text.data[i]))) {
            all = 0;
            break;
        }
    }
    zkVariable_SetValue_Integer(result, all);
}

// Only ASCII ranges count here, so every byte of 128 or above fails these tests.
bool Digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool Upper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
bool Lower(unsigned char c) { return c >= 'a' && c <= 'z'; }
bool Letter(unsigned char c) { return Upper(c) || Lower(c); }

}  // namespace

ZIRK_EXPORT ZIRK_GUARDED_ENTRY(bi_ltrim, FailWithEmptyText) {
    Trim(kTrimLeft, zkVariableHash_Index(parameters, 0), result);
}

ZIRK_EXPORT ZIRK_GUARDED_ENTRY(bi_rtrim, FailWithEmptyText) {
    Trim(kTrimRight, zkVariableHash_Index(parameters, 0), result);
}

ZIRK_EXPORT ZIRK_GUARDED_ENTRY(bi_trim, FailWithEmptyText) {
    Trim(kTrimBoth, zkVariableHash_Index(parameters, 0), result);
}

// Defines bi_name with a capture-less lambda, which converts to the function pointer ClassTest
// takes; the test expression sees the byte as unsigned char c.
#define ZKB_CLASS(name, test)                                                        \
    ZIRK_EXPORT ZIRK_GUARDED_ENTRY(bi_##name, FailWithEmptyText) {                   \
        ClassTest(parameters, result, [](unsigned char c) -> bool { return test; }); \
    }

// IsWhiteSpace and IsPunctuation take char, hence the casts back.
ZKB_CLASS(isspace, IsWhiteSpace(static_cast<char>(c)))
ZKB_CLASS(isalpha, Letter(c))
ZKB_CLASS(isupper, Upper(c))
ZKB_CLASS(islower, Lower(c))
ZKB_CLASS(isdigit, Digit(c))
ZKB_CLASS(isxdigit, Digit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))
ZKB_CLASS(isalnum, Letter(c) || Digit(c))
ZKB_CLASS(ispunct, IsPunctuation(static_cast<char>(c)))
ZKB_CLASS(isgraph, c >= 33 && c <= 126)
ZKB_CLASS(iscntrl, c <= 31 || c == 127)
ZKB_CLASS(isascii, c < 128)
ZKB_CLASS(isprint, c >= 32 && c <= 126)

#undef ZKB_CLASS

ZIRK_EXPORT ZIRK_GUARDED_ENTRY(bi_asciivalue, FailWithEmptyText) {
    Bytes text = ParameterBytes(parameters, 0);
    // Only a one-byte text gives its unsigned value from 0 to 255; an empty or longer text gives
    // 0, the same answer as a single NUL byte.
    zkVariable_SetValue_Integer(result,
                                text.length == 1 ? static_cast<unsigned char>(text.data[0]) : 0);
}

// The low 8 bits of the integer as a one-byte text; 0 gives one NUL byte.
ZIRK_EXPORT ZIRK_GUARDED_ENTRY(bi_asciichar, FailWithEmptyText) {
    // Masking keeps the low byte: 321 & 0xFF is 65, giving "A", and -1 gives 255. The length is
    // always 1, so a NUL byte is kept.
    char byte = static_cast<char>(ParameterInteger(parameters, 0) & 0xFF);
    zkVariable_SetValue(result, &byte, 1);
}
