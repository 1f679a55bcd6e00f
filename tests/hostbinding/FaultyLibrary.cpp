// ZKBHostFaulty: a builtin library for the tests of the test host's strictness. Each faulty_* row
// breaks one rule of the host interface the way a library could by mistake; faithful_use does
// the same things by the rules.
#include "hostbinding/HostInterface.h"

namespace {

constexpr BuiltinParameterEntry kTwoParameters[] = {{"a", 1, 0}, {"b", 1, 0}};

// A parameter kept by faulty_keep_parameter for faulty_use_kept_parameter.
zkVariable kept_parameter = nullptr;

// Reads the third parameter of a two-parameter row, as a helper shared with a longer row would.
void ParameterPastCount(zkProgram, zkVariableHash parameters, zkVariable result, void**) {
    zkVariable_SetValue_Variable(result, zkVariableHash_Index(parameters, 2));
}

void ParameterBeforeFirst(zkProgram, zkVariableHash parameters, zkVariable result, void**) {
    zkVariable_SetValue_Variable(result, zkVariableHash_Index(parameters, -1));
}

void UseAfterFree(zkProgram, zkVariableHash, zkVariable result, void**) {
    zkVariable temporary = zkVariable_Allocate("", 0, "gone", 4);
    zkVariable_Free(temporary);
    zkVariable_SetValue_Variable(result, temporary);
}

void KeepParameter(zkProgram, zkVariableHash parameters, zkVariable, void**) {
    kept_parameter = zkVariableHash_Index(parameters, 0);
}

void UseKeptParameter(zkProgram, zkVariableHash, zkVariable result, void**) {
    zkVariable_SetValue_Variable(result, kept_parameter);
}

// A list entry that only the list held, read after the list was freed.
void ListEntryAfterFree(zkProgram, zkVariableHash, zkVariable result, void**) {
    zkVariableList list = zkVariableList_Allocate();
    zkVariable entry = zkVariable_Allocate("", 0, "entry", 5);
    zkVariableList_Insert(list, entry);
    zkVariable_Free(entry);
    zkVariableList_Free(list);
    zkVariable_SetValue_Variable(result, entry);
}

void NocopyLengthAboveSize(zkProgram program, zkVariableHash, zkVariable result, void**) {
    auto* block = static_cast<char*>(zkProgram_Allocate(program, 4));
    for (int i = 0; i < 4; i++) block[i] = 'x';
    zkVariable_SetValue_Nocopy(result, block, 8, 8);
}

void NocopyForeignBlock(zkProgram, zkVariableHash, zkVariable result, void**) {
    char* block = new char[4]{'a', 'b', 'c', '\0'};
    zkVariable_SetValue_Nocopy(result, block, 3, 4);
}

void FileLocationUnknown(zkProgram program, zkVariableHash, zkVariable result, void**) {
    zkVariable_SetValue_Integer(result, zkFile_Exists(program, 3, "x", 1));
}

void LeakVariable(zkProgram, zkVariableHash, zkVariable, void**) {
    zkVariable_Allocate("", 0, "leaked", 6);
}

void LeakList(zkProgram, zkVariableHash, zkVariable, void**) { zkVariableList_Allocate(); }

// Everything the faulty rows do, by the rules: the result is the two parameters joined.
void FaithfulUse(zkProgram program, zkVariableHash parameters, zkVariable result, void**) {
    int a_length = 0, b_length = 0;
    const char* a = zkVariable_Value(zkVariableHash_Index(parameters, 0), &a_length);
    const char* b = zkVariable_Value(zkVariableHash_Index(parameters, 1), &b_length);
    auto* block = static_cast<char*>(zkProgram_Allocate(program, a_length + b_length + 1));
    for (int i = 0; i < a_length; i++) block[i] = a[i];
    for (int i = 0; i < b_length; i++) block[a_length + i] = b[i];
    block[a_length + b_length] = '\0';
    zkVariableList list = zkVariableList_Allocate();
    zkVariable entry = zkVariable_Allocate("", 0, "entry", 5);
    zkVariableList_Insert(list, entry);
    zkVariable_Free(entry);
    zkVariableList_Free(list);
    zkFile_Exists(program, 2, "x", 1);
    zkVariable_SetValue_Nocopy(result, block, a_length + b_length, a_length + b_length + 1);
}

const BuiltinFunctionEntry kFunctions[] = {
    {"faulty_parameter_past_count", 27, 2, kTwoParameters,
     reinterpret_cast<void*>(ParameterPastCount)},
    {"faulty_parameter_before_first", 29, 2, kTwoParameters,
     reinterpret_cast<void*>(ParameterBeforeFirst)},
    {"faulty_use_after_free", 21, 0, nullptr, reinterpret_cast<void*>(UseAfterFree)},
    {"faulty_keep_parameter", 21, 1, kTwoParameters, reinterpret_cast<void*>(KeepParameter)},
    {"faulty_use_kept_parameter", 25, 0, nullptr, reinterpret_cast<void*>(UseKeptParameter)},
    {"faulty_list_entry_after_free", 28, 0, nullptr, reinterpret_cast<void*>(ListEntryAfterFree)},
    {"faulty_nocopy_length", 20, 0, nullptr, reinterpret_cast<void*>(NocopyLengthAboveSize)},
    {"faulty_nocopy_foreign", 21, 0, nullptr, reinterpret_cast<void*>(NocopyForeignBlock)},
    {"faulty_file_location", 20, 0, nullptr, reinterpret_cast<void*>(FileLocationUnknown)},
    {"faulty_leak_variable", 20, 0, nullptr, reinterpret_cast<void*>(LeakVariable)},
    {"faulty_leak_list", 16, 0, nullptr, reinterpret_cast<void*>(LeakList)},
    {"faithful_use", 12, 2, kTwoParameters, reinterpret_cast<void*>(FaithfulUse)},
    {nullptr, 0, 0, nullptr, nullptr},
};

const BuiltinFunctionTable kTable = {BuiltinFunctionTable::kVersion, 0, kFunctions};

}  // namespace

ZIRK_EXPORT const BuiltinFunctionTable* zirk_function_table() { return &kTable; }
