// Searching arrays: by value (zirk_array_find), by a filter expression compiled once per program
// and text (zirk_array_search, zirk_array_filter, zirk_array_filter_ref), and by binary search
// with a script comparison (zirk_array_binarysearch).
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "builtins/BuiltinGuard.h"
#include "builtins/ZKBSystem/ScriptCallback.h"
#include "builtins/ZKBSystem/SystemBuiltins.h"

namespace {

// The key that the program's persistent table uses is this prefix followed by the filter text, so
// two calls with the same text share one compiled expression.
constexpr char kExpressionKeyPrefix[] = "DynamicExpression:";
// sizeof counts the terminating NUL, so this is the length of the visible prefix only.
constexpr int kExpressionKeyPrefixLength = sizeof kExpressionKeyPrefix - 1;
// Room for the fixed part of a filter error message.
constexpr int kMessageRoom = 512;

bool IsArray(zkVariable variable) {
    return zkVariable_Aggregate_Type(variable) == kHostAggregateArray;
}

// The first used index at or after offset; from the lowest used index when offset is 0 or less.
int FirstFrom(zkVariable array, int offset) {
    // Any offset of 0 or less starts at the lowest used index, not at index 1.
    if (offset <= 0) return zkVariable_Array_Min(array);
    // An offset that is itself in use is included; otherwise the walk starts at the next used
    // index above it.
    if (zkVariable_Array_Element(offset, array, 0) != nullptr) return offset;
    return zkVariable_Array_Next(array, offset);
}

// Cleanup callback for the registered expression; it does nothing when called.
void KeepNothing(zkProgram, void*) {}

// The program's compiled form of the expression text, compiling it on first use. A text that
// does not compile raises a fatal error naming the builtin; null then.
zkDynamicExpression FilterExpression(zkProgram program, zkVariable text_variable,
                                     const char* builtin) {
    int length = 0;
    const char* text = zkVariable_Value(text_variable, &length);
    // A null text is treated as empty, so the key is then the bare prefix.
    if (text == nullptr) length = 0;
    int key_length = kExpressionKeyPrefixLength + length;
    // One byte more than the key for the NUL written below.
    auto* key = static_cast<char*>(AllocateOrThrow(program, static_cast<size_t>(key_length) + 1));
    std::memcpy(key, kExpressionKeyPrefix, kExpressionKeyPrefixLength);
    if (length > 0)
        std::memcpy(key + kExpressionKeyPrefixLength, text, static_cast<size_t>(length));
    key[key_length] = '\0';
    auto expression = static_cast<zkDynamicExpression>(
        zkProgram_Lookup_Local_Persistent(program, key, key_length));
    if (expression == nullptr) {
        char* error = nullptr;
        int error_length = 0;
        expression = zkProgram_Compile_Dynamic_Expression(program, text ? text : "", length, &error,
                                                          &error_length);
        if (expression == nullptr) {
            // With no error text from the compiler, the length is zeroed so the %.*s below prints
            // nothing.
            if (error == nullptr) error_length = 0;
            // The error text is printed with an explicit length, so its own size plus fixed room
            // for the message and the builtin name is allocated.
            int size = error_length + kMessageRoom;
            auto* message = static_cast<char*>(AllocateOrThrow(program, static_cast<size_t>(size)));
            int n = std::snprintf(message, static_cast<size_t>(size),
                                  "Error in filter_expr parameter to %s: %.*s", builtin,
                                  error_length, error ? error : "");
            // The caller receives null after this, and it skips the walk.
            zkProgram_FatalError(program, message, n);
            zkProgram_Free(program, message);
            zkProgram_Free(program, error);
        } else {
            // Only a successful compilation is stored; a text that fails is compiled again, and
            // fails again, on every call.
            zkProgram_Register_Local_Persistent(program, key, key_length, expression, KeepNothing);
        }
    }
    // The key is freed on every path; the table was given key_length along with it.
    zkProgram_Free(program, key);
    return expression;
}

// Walks the used indices from offset, making element refer to each; calls `match` (index,
// element variable) for each element the expression is true of until it returns false. False
// when an evaluation failed.
template <typename Match>
bool WalkMatches(zkProgram program, zkVariable array, int offset, zkVariable element,
                 zkDynamicExpression expression, Match match) {
    // Before each evaluation, name is made a reference to the current element, so the expression
    // sees the array's own element.
    zkVariable name = zkVariable_NextIdentity(element);
    // The walk ends when no used index follows, signalled by a result of 0 or less.
    for (int i = FirstFrom(array, offset); i > 0; i = zkVariable_Array_Next(array, i)) {
        zkVariable item = zkVariable_Array_Element(i, array, 0);
        if (item == nullptr) continue;
        zkVariable_Make_Reference(name, item);
        int truth = 0;
        // A failed evaluation stops the walk at once; matches already passed to `match` stay.
        if (!zkProgram_Execute_Dynamic_Expression_Boolean(program, expression, nullptr, &truth)) {
            return false;
        }
        // A callback returning false stops the walk early but still reports success.
        if (truth && !match(i, item)) return true;
    }
    return true;
}

void Filter(zkProgram program, zkVariableHash parameters, zkVariable result, bool by_reference) {
    zkVariable array = zkVariableHash_Index(parameters, 0);
    // Parameter 4 receives the matches, numbered from 1 in the order they are met.
    zkVariable output = zkVariableHash_Index(parameters, 4);
    int count = 0;
    if (IsArray(array)) {
        zkDynamicExpression expression =
            FilterExpression(program, zkVariableHash_Index(parameters, 3),
                             by_reference ? "zirk_array_filter_ref" : "zirk_array_filter");
        if (expression != nullptr) {
            WalkMatches(program, array,
                        zkVariable_Value_Integer(zkVariableHash_Index(parameters, 1)),
                        zkVariableHash_Index(parameters, 2), expression, [&](int, zkVariable item) {
                            if (by_reference) {
                                // By reference, the array's own element variable is stored in
                                // output.
                                zkVariable_Set_Array_Element(++count, item, output);
                            } else {
                                zkVariable copy = zkVariable_Allocate_Copy(item);
                                zkVariable_Set_Array_Element(++count, copy, output);
                                // The local copy is freed once it has been stored.
                                zkVariable_Free(copy);
                            }
                            return true;
                        });
        }
    }
    // Deletes output's elements from count + 1 on, so a shorter result does not keep entries left
    // from earlier contents; with no array or no expression, count is 0 and this starts at index
    // 1.
    zkVariable_Delete_Array_Elements(count + 1, -1, 0, output);
    // The return value of WalkMatches is ignored here, so a failed evaluation still reports the
    // matches collected before it.
    zkVariable_SetValue_Integer(result, count);
}

}  // namespace

ZIRK_GUARDED_ENTRY(bi_zirk_array_find, FailWithEmptyText) {
    zkVariable needle = zkVariableHash_Index(parameters, 0);
    zkVariable haystack = zkVariableHash_Index(parameters, 1);
    int offset = zkVariable_Value_Integer(zkVariableHash_Index(parameters, 2));
    // Used indices are positive, so 0 means no element compared equal.
    int found = 0;
    if (IsArray(haystack)) {
        // The loop stops at the first equal element.
        for (int i = FirstFrom(haystack, offset); i > 0 && found == 0;
             i = zkVariable_Array_Next(haystack, i)) {
            zkVariable item = zkVariable_Array_Element(i, haystack, 0);
            if (item != nullptr && zkProgram_Compare(program, item, needle) == 0) found = i;
        }
    }
    zkVariable_SetValue_Integer(result, found);
}

ZIRK_GUARDED_ENTRY(bi_zirk_array_search, FailWithEmptyText) {
    zkVariable array = zkVariableHash_Index(parameters, 0);
    int found = 0;
    if (IsArray(array)) {
        zkDynamicExpression expression =
            FilterExpression(program, zkVariableHash_Index(parameters, 3), "zirk_array_search");
        // For search, a failed evaluation gives 0 even if a match had been found.
        if (expression != nullptr &&
            !WalkMatches(
                program, array, zkVariable_Value_Integer(zkVariableHash_Index(parameters, 1)),
                zkVariableHash_Index(parameters, 2), expression, [&](int index, zkVariable) {
                    found = index;
                    // Returning false stops the walk at the first match.
                    return false;
                })) {
            found = 0;
        }
    }
    zkVariable_SetValue_Integer(result, found);
}

ZIRK_GUARDED_ENTRY(bi_zirk_array_filter, FailWithEmptyText) {
    Filter(program, parameters, result, false);
}

ZIRK_GUARDED_ENTRY(bi_zirk_array_filter_ref, FailWithEmptyText) {
    Filter(program, parameters, result, true);
}

ZIRK_GUARDED_ENTRY(bi_zirk_array_binarysearch, FailWithEmptyText) {
    zkVariable key = zkVariableHash_Index(parameters, 0);
    zkVariable array = zkVariableHash_Index(parameters, 1);
    int found = 0;
    if (IsArray(array)) {
        ScriptCallback compare(program, zkVariableHash_Index(parameters, 2),
                               zkVariableHash_Index(parameters, 3));
        // Each probe is a reference to the middle element, handed to the comparison as its second
        // argument.
        zkVariable probe = zkVariable_Allocate("", 0, "", 0);
        // An unused index in the range is compared as this empty variable, because arrays may have
        // gaps.
        zkVariable empty = zkVariable_Allocate("", 0, "", 0);
        // In 64 bits: the bounds step past the middle, which may be the last index.
        int64_t low = zkVariable_Array_Min(array);
        int64_t high = zkVariable_Array_Max(array);
        while (high >= low) {
            // Example: low 1 and high 10 give middle 5.
            int middle = static_cast<int>(low + (high - low) / 2);
            zkVariable item = zkVariable_Array_Element(middle, array, 0);
            zkVariable_Make_Reference(probe, item ? item : empty);
            // A failed callback ends the search with 0.
            if (!compare.Call(key, probe)) break;
            int answer = compare.Answer();
            if (answer == 0) {
                found = middle;
                break;
            }
            // A positive answer means the key lies after middle, so with middle 5 the range
            // becomes 6 to 10; the search assumes the array is ordered by the same comparison.
            if (answer > 0) {
                low = int64_t{middle} + 1;
            } else {
                high = int64_t{middle} - 1;
            }
        }
        zkVariable_Free(probe);
        zkVariable_Free(empty);
    }
    zkVariable_SetValue_Integer(result, found);
}
