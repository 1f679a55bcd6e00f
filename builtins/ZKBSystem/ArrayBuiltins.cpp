// The thin array and structure builtins: counts and index walks, deleting, merging and copying
// ranges, stack and queue operations, and member operations. The engine's variable model does
// the work; these pass the arguments and report the element count.
#include <climits>

#include "builtins/BuiltinGuard.h"
#include "builtins/ZKBSystem/SystemBuiltins.h"

namespace {

// The highest index an array element can have.
constexpr int kLastIndex = INT_MAX;

zkVariable Parameter(zkVariableHash parameters, int index) {
    return zkVariableHash_Index(parameters, index);
}

int IntegerParameter(zkVariableHash parameters, int index) {
    return zkVariable_Value_Integer(zkVariableHash_Index(parameters, index));
}

bool IsArray(zkVariable variable) {
    return zkVariable_Aggregate_Type(variable) == kHostAggregateArray;
}

// The element count of an array; 0 for anything else.
int Count(zkVariable variable) { return IsArray(variable) ? zkVariable_ElementsUsed(variable) : 0; }

// Whether an element can go into the array: not when one already holds the last index, since
// inserting anywhere would move it, or put the new one, past that index.
bool HasRoomToInsert(zkVariable array) {
    return !IsArray(array) || zkVariable_Array_Max(array) < kLastIndex;
}

// Inserts the element at pos and answers the count, or 0 with the array unchanged when it has no
// room.
void Insert(zkVariable array, zkVariable element, int pos, zkVariable result) {
    if (!HasRoomToInsert(array)) {
        zkVariable_SetValue_Integer(result, 0);
        return;
    }
    zkVariable_Insert_Array_Element(pos, element, array);
    zkVariable_SetValue_Integer(result, Count(array));
}

void MergeOrCopy(zkVariableHash parameters, zkVariable result, bool merge, int copies) {
    zkVariable source = Parameter(parameters, 0);
    zkVariable destination = Parameter(parameters, 3);
    int start = IntegerParameter(parameters, 1);
    int count = IntegerParameter(parameters, 2);
    int position = IntegerParameter(parameters, 4);
    if (merge) {
        zkVariable_Array_Merge(source, start, count, destination, position, copies);
    } else {
        zkVariable_Array_Copy(source, start, count, destination, position, copies);
    }
    zkVariable_SetValue_Integer(result, Count(destination));
}

// Removes the element at the highest (pop) or lowest (shift) index; its value goes to the result
// or, for the _ref forms, the caller's element variable is made to refer to it.
void Take(zkVariableHash parameters, zkVariable result, bool from_end, bool by_reference) {
    zkVariable array = Parameter(parameters, 0);
    int index = 0;
    if (IsArray(array))
        index = from_end ? zkVariable_Array_Max(array) : zkVariable_Array_Min(array);
    if (index > 0) {
        zkVariable item = zkVariable_Array_Element(index, array, 0);
        if (by_reference) {
            zkVariable_Make_Reference(zkVariable_NextIdentity(Parameter(parameters, 1)), item);
        } else {
            zkVariable_SetValue_Variable(result, item);
        }
        zkVariable_Delete_Array_Elements(index, 1, from_end ? 0 : 1, array);
    }
    if (by_reference) zkVariable_SetValue_Integer(result, Count(array));
}

// Stores each member of the source structure that the destination lacks: a text copy, or the
// member variable itself.
void MergeMembers(zkVariableHash parameters, bool by_reference) {
    zkVariable source = Parameter(parameters, 0);
    zkVariable destination = Parameter(parameters, 1);
    if (zkVariable_Aggregate_Type(source) != kHostAggregateStructure) return;
    zkVariableList list = zkVariableList_Allocate();
    zkVariable_Aggregate_List(source, list);
    for (zkVariable member = zkVariableList_First(list); member;
         member = zkVariableList_Next(list)) {
        int length = 0;
        const char* name = zkVariable_Name(member, &length);
        if (zkVariable_Struct_Member(name, length, destination, 0) != nullptr) continue;
        if (by_reference) {
            zkVariable_Set_Struct_Member(name, length, member, destination);
            continue;
        }
        int value_length = 0;
        const char* value = zkVariable_Value(member, &value_length);
        zkVariable copy = zkVariable_Allocate("", 0, value, value_length);
        zkVariable_Set_Struct_Member(name, length, copy, destination);
        zkVariable_Free(copy);
    }
    zkVariableList_Free(list);
}

}  // namespace

ZIRK_GUARDED_ENTRY(bi_zirk_array_elements, FailWithEmptyText) {
    zkVariable_SetValue_Integer(result, zkVariable_ElementsUsed(Parameter(parameters, 0)));
}

ZIRK_GUARDED_ENTRY(bi_zirk_array_min, FailWithEmptyText) {
    zkVariable_SetValue_Integer(result, zkVariable_Array_Min(Parameter(parameters, 0)));
}

ZIRK_GUARDED_ENTRY(bi_zirk_array_max, FailWithEmptyText) {
    zkVariable_SetValue_Integer(result, zkVariable_Array_Max(Parameter(parameters, 0)));
}

ZIRK_GUARDED_ENTRY(bi_zirk_array_next, FailWithEmptyText) {
    zkVariable aggregate = Parameter(parameters, 0);
    int answer = 0;
    switch (zkVariable_Aggregate_Type(aggregate)) {
        case kHostAggregateArray:
            answer = zkVariable_Array_Next(aggregate, IntegerParameter(parameters, 1));
            if (answer <= 0) {
                // No next index: one past the highest, which a walk stops at; when the highest
                // is the last index there is none past it, and 0 stops the walk as well.
                int max = zkVariable_Array_Max(aggregate);
                answer = max < kLastIndex ? max + 1 : 0;
            }
            break;
        case kHostAggregateStructure:
            answer = -1;
            break;
        default:
            break;
    }
    zkVariable_SetValue_Integer(result, answer);
}

ZIRK_GUARDED_ENTRY(bi_zirk_array_previous, FailWithEmptyText) {
    zkVariable_SetValue_Integer(result, zkVariable_Array_Previous(Parameter(parameters, 0),
                                                                  IntegerParameter(parameters, 1)));
}

ZIRK_GUARDED_ENTRY(bi_zirk_array_collapse, FailWithEmptyText) {
    zkVariable_SetValue_Integer(result, zkVariable_Array_Collapse(Parameter(parameters, 0)));
}

ZIRK_GUARDED_ENTRY(bi_zirk_array_clear, FailWithEmptyText) {
    zkVariable array = Parameter(parameters, 0);
    zkVariable_Delete_Array_Elements(IntegerParameter(parameters, 1),
                                     IntegerParameter(parameters, 2), 0, array);
    zkVariable_SetValue_Integer(result, Count(array));
}

ZIRK_GUARDED_ENTRY(bi_zirk_array_delete, FailWithEmptyText) {
    zkVariable array = Parameter(parameters, 0);
    zkVariable_Delete_Array_Elements(IntegerParameter(parameters, 1),
                                     IntegerParameter(parameters, 2), 1, array);
    zkVariable_SetValue_Integer(result, Count(array));
}

ZIRK_GUARDED_ENTRY(bi_zirk_array_merge, FailWithEmptyText) {
    MergeOrCopy(parameters, result, true, 1);
}

ZIRK_GUARDED_ENTRY(bi_zirk_array_merge_ref, FailWithEmptyText) {
    MergeOrCopy(parameters, result, true, 0);
}

ZIRK_GUARDED_ENTRY(bi_zirk_array_copy, FailWithEmptyText) {
    MergeOrCopy(parameters, result, false, 1);
}

ZIRK_GUARDED_ENTRY(bi_zirk_array_copy_ref, FailWithEmptyText) {
    MergeOrCopy(parameters, result, false, 0);
}

ZIRK_GUARDED_ENTRY(bi_zirk_array_insert, FailWithEmptyText) {
    zkVariable copy = zkVariable_Allocate_Copy(Parameter(parameters, 1));
    Insert(Parameter(parameters, 0), copy, IntegerParameter(parameters, 2), result);
    zkVariable_Free(copy);
}

ZIRK_GUARDED_ENTRY(bi_zirk_array_insert_ref, FailWithEmptyText) {
    Insert(Parameter(parameters, 0), zkVariable_RealIdentity(Parameter(parameters, 1)),
           IntegerParameter(parameters, 2), result);
}

ZIRK_GUARDED_ENTRY(bi_zirk_array_pop, FailWithEmptyText) { Take(parameters, result, true, false); }

ZIRK_GUARDED_ENTRY(bi_zirk_array_pop_ref, FailWithEmptyText) {
    Take(parameters, result, true, true);
}

ZIRK_GUARDED_ENTRY(bi_zirk_array_shift, FailWithEmptyText) {
    Take(parameters, result, false, false);
}

ZIRK_GUARDED_ENTRY(bi_zirk_array_shift_ref, FailWithEmptyText) {
    Take(parameters, result, false, true);
}

ZIRK_GUARDED_ENTRY(bi_zirk_struct_members, FailWithEmptyText) {
    zkVariable aggregate = Parameter(parameters, 0);
    zkVariable members = Parameter(parameters, 1);
    int count = 0;
    if (zkVariable_Aggregate_Type(aggregate) == kHostAggregateStructure) {
        zkVariableList list = zkVariableList_Allocate();
        zkVariable_Aggregate_List(aggregate, list);
        for (zkVariable member = zkVariableList_First(list); member;
             member = zkVariableList_Next(list)) {
            int length = 0;
            const char* name = zkVariable_Name(member, &length);
            zkVariable text = zkVariable_Allocate("", 0, name, length);
            zkVariable_Set_Array_Element(++count, text, members);
            zkVariable_Free(text);
        }
        zkVariableList_Free(list);
    }
    zkVariable_SetValue_Integer(result, count);
}

ZIRK_GUARDED_ENTRY(bi_zirk_struct_member_callback, FailWithEmptyText) {
    int length = 0;
    const char* function = zkVariable_Value(Parameter(parameters, 1), &length);
    zkVariable_Make_CallbackStruct(Parameter(parameters, 0), program, function, length,
                                   Parameter(parameters, 2));
}

ZIRK_GUARDED_ENTRY(bi_zirk_struct_merge, FailWithEmptyText) { MergeMembers(parameters, false); }

ZIRK_GUARDED_ENTRY(bi_zirk_struct_merge_ref, FailWithEmptyText) { MergeMembers(parameters, true); }

ZIRK_GUARDED_ENTRY(bi_zirk_element_exists, FailWithEmptyText) {
    int index = IntegerParameter(parameters, 1);
    bool exists = index > 0 && zkVariable_Array_Element(index, Parameter(parameters, 0), 0);
    zkVariable_SetValue_Integer(result, exists ? 1 : 0);
}

ZIRK_GUARDED_ENTRY(bi_zirk_member_exists, FailWithEmptyText) {
    int length = 0;
    const char* member = zkVariable_Value(Parameter(parameters, 1), &length);
    bool exists = member != nullptr && length > 0 &&
                  zkVariable_Struct_Member(member, length, Parameter(parameters, 0), 0);
    zkVariable_SetValue_Integer(result, exists ? 1 : 0);
}

ZIRK_GUARDED_ENTRY(MemberDelete, FailWithEmptyText) {
    int length = 0;
    const char* member = zkVariable_Value(Parameter(parameters, 1), &length);
    zkVariable_Delete_Struct_Member(member, length, Parameter(parameters, 0));
}
