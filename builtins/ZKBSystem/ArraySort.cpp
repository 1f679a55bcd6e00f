// zirk_array_sort, a stable bottom-up merge sort that moves only element variables, and
// zirk_array_combine, which merges neighbouring or equal elements through script callbacks.
#include <cctype>
#include <utility>
#include <vector>

#include "builtins/BuiltinGuard.h"
#include "builtins/ZKBSystem/ScriptCallback.h"
#include "builtins/ZKBSystem/SystemBuiltins.h"
#include "core/String.h"

namespace {

bool IsFilledArray(zkVariable array) {
    return zkVariable_Aggregate_Type(array) == kHostAggregateArray &&
           zkVariable_ElementsUsed(array) > 0;
}

// Merges the neighbouring runs [begin, middle) and [middle, end) of source into target.
bool MergeRuns(ScriptCallback& compare, const std::vector<zkVariable>& source,
               std::vector<zkVariable>& target, size_t begin, size_t middle, size_t end) {
    size_t out = begin;
    auto copy = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; i++) target[out++] = source[i];
    };
    if (middle >= end) {
        copy(begin, end);
        return true;
    }
    // Runs already in order cost one comparison, runs in reverse order two.
    if (!compare.Call(source[middle], source[middle - 1])) return false;
    if (compare.Answer() >= 0) {
        copy(begin, end);
        return true;
    }
    if (!compare.Call(source[begin], source[end - 1])) return false;
    if (compare.Answer() > 0) {
        copy(middle, end);
        copy(begin, middle);
        return true;
    }
    size_t left = begin, right = middle;
    while (left < middle && right < end) {
        if (!compare.Call(source[left], source[right])) return false;
        target[out++] = compare.Answer() > 0 ? source[right++] : source[left++];
    }
    copy(left, middle);
    copy(right, end);
    return true;
}

// Sorts the variables; false when a callback call failed.
bool MergeSort(ScriptCallback& compare, std::vector<zkVariable>& items) {
    size_t n = items.size();
    for (size_t k = 0; k + 1 < n; k += 2) {
        if (!compare.Call(items[k + 1], items[k])) return false;
        if (compare.Answer() < 0) std::swap(items[k], items[k + 1]);
    }
    std::vector<zkVariable> other(n);
    for (size_t width = 2; width < n; width *= 2) {
        for (size_t i = 0; i < n; i += 2 * width) {
            size_t middle = std::min(i + width, n);
            size_t end = std::min(i + 2 * width, n);
            if (!MergeRuns(compare, items, other, i, middle, end)) return false;
        }
        items.swap(other);
    }
    return true;
}

// True when one entry of the comma-separated list, trimmed, is "sorted" in any case.
bool HasSortedFlag(zkVariable flag) {
    int length = 0;
    const char* text = zkVariable_Value(flag, &length);
    if (text == nullptr) return false;
    for (int start = 0; start <= length;) {
        int end = start;
        while (end < length && text[end] != ',') end++;
        int a = start, b = end;
        while (a < b && std::isspace(static_cast<unsigned char>(text[a]))) a++;
        while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1]))) b--;
        if (b - a == 6 && CompareNoCase(text + a, "sorted", 6) == 0) return true;
        start = end + 1;
    }
    return false;
}

// One combination step: merged (null before the first) becomes combine(merged or anchor,
// candidate). False when the callback failed.
bool CombineInto(ScriptCallback& combine, zkVariable anchor, zkVariable candidate,
                 zkVariable* merged) {
    if (!combine.Call(*merged ? *merged : anchor, candidate)) return false;
    zkVariable answer = combine.AnswerVariable();
    if (*merged == nullptr) {
        *merged = zkVariable_Allocate_Copy(answer);
    } else {
        zkVariable_SetValue_Variable(*merged, answer);
    }
    return true;
}

// Combines the elements into their anchors, working on the indices in use (an array may have
// gaps). A merged element is deleted at its own index and the elements after it move down one
// index; the gaps between the others stay. False when a callback failed.
bool Combine(zkVariable array, ScriptCallback& compare, ScriptCallback& combine, bool sorted) {
    for (int a = zkVariable_Array_Next(array, 0); a > 0; a = zkVariable_Array_Next(array, a)) {
        zkVariable anchor = zkVariable_Array_Element(a, array, 0);
        zkVariable merged = nullptr;
        std::vector<int> taken;  // sorted mode: the merged neighbours, deleted after the walk
        for (int c = zkVariable_Array_Next(array, a); c > a;) {
            zkVariable candidate = zkVariable_Array_Element(c, array, 0);
            if (candidate == nullptr) {
                c = zkVariable_Array_Next(array, c);
                continue;
            }
            bool ok = compare.Call(anchor, candidate);
            bool belongs = ok && compare.Answer() != 0;
            if (ok && belongs) ok = CombineInto(combine, anchor, candidate, &merged);
            if (!ok) {
                if (merged) zkVariable_Free(merged);
                return false;
            }
            if (!belongs) {
                if (sorted) break;
                c = zkVariable_Array_Next(array, c);
            } else if (sorted) {
                taken.push_back(c);
                c = zkVariable_Array_Next(array, c);
            } else {
                // The next candidate is the first element at or above this index afterwards.
                zkVariable_Delete_Array_Elements(c, 1, 1, array);
                c = zkVariable_Array_Next(array, c - 1);
            }
        }
        if (merged == nullptr) continue;
        // From the highest down, so that each index still names its element.
        for (auto it = taken.rbegin(); it != taken.rend(); ++it) {
            zkVariable_Delete_Array_Elements(*it, 1, 1, array);
        }
        zkVariable_Set_Array_Element(a, merged, array);
        zkVariable_Free(merged);
    }
    return true;
}

}  // namespace

ZIRK_GUARDED_ENTRY(bi_zirk_array_sort, FailWithEmptyText) {
    zkVariable array = zkVariableHash_Index(parameters, 0);
    if (!IsFilledArray(array)) return (void)zkVariable_SetValue_Integer(result, 0);
    ScriptCallback compare(program, zkVariableHash_Index(parameters, 1),
                           zkVariableHash_Index(parameters, 2));
    zkVariableList list = zkVariableList_Allocate();
    zkVariable_Aggregate_List(array, list);
    std::vector<zkVariable> items;
    // The keeper holds every element variable until they are stored back, so that neither
    // emptying the array nor a callback changing it can free one of them.
    zkVariable keeper = zkVariable_Allocate("", 0, "", 0);
    for (zkVariable v = zkVariableList_First(list); v; v = zkVariableList_Next(list)) {
        items.push_back(v);
        zkVariable_Set_Array_Element(static_cast<int>(items.size()), v, keeper);
    }
    zkVariableList_Free(list);
    bool ok = items.size() == 1 || (compare.HasName() && MergeSort(compare, items));
    if (ok) {
        zkVariable_SetValue_Integer(array, 0);
        for (size_t i = 0; i < items.size(); i++) {
            zkVariable_Set_Array_Element(static_cast<int>(i + 1), items[i], array);
        }
    }
    zkVariable_Free(keeper);
    zkVariable_SetValue_Integer(result, ok ? static_cast<int>(items.size()) : 0);
}

ZIRK_GUARDED_ENTRY(bi_zirk_array_combine, FailWithEmptyText) {
    zkVariable array = zkVariableHash_Index(parameters, 0);
    zkVariable data = zkVariableHash_Index(parameters, 4);
    ScriptCallback compare(program, zkVariableHash_Index(parameters, 1), data);
    ScriptCallback combine(program, zkVariableHash_Index(parameters, 2), data);
    if (!IsFilledArray(array) || !compare.HasName() || !combine.HasName()) {
        return (void)zkVariable_SetValue_Integer(result, 0);
    }
    if (!Combine(array, compare, combine, HasSortedFlag(zkVariableHash_Index(parameters, 3)))) {
        return (void)zkVariable_SetValue_Integer(result, 0);
    }
    zkVariable_SetValue_Integer(result, zkVariable_ElementsUsed(array));
}
