// ZKBHostTest: a small builtin library for the host binding's tests. Its rows cover the shapes a
// descriptor table may take (no parameters, by-reference parameters, rows sharing an entry and a
// parameter array, an entry that is not exported) and its builtins use the host the way the
// system's libraries do: values in place, results handed over, persistent values with
// destructors, the cache slot, containers holding the variables stored in them.
#include <cstring>

#include "hostbinding/HostInterface.h"

namespace {

constexpr BuiltinParameterEntry kEchoParameters[] = {{"value", 5, 0}, {"copy", 4, 1}};
// Shared by two rows that take one and three of its entries.
constexpr BuiltinParameterEntry kSharedParameters[] = {{"a", 1, 0}, {"b", 1, 0}, {"c", 1, 1},
                                                       {"d", 1, 0}, {"e", 1, 0}, {"f", 1, 0},
                                                       {"g", 1, 0}, {"h", 1, 0}};
constexpr BuiltinParameterEntry kTextParameters[] = {{"text", 4, 0}};
constexpr BuiltinParameterEntry kKeyValueParameters[] = {{"key", 3, 0}, {"value", 5, 0}};
constexpr BuiltinParameterEntry kOutParameters[] = {{"out", 3, 1}};

constexpr char kCallsKey[] = "ZKBHostTest-Calls";

// A row whose entry the library does not export.
void Recall(zkProgram program, zkVariableHash parameters, zkVariable result, void**) {
    int length = 0;
    char* key = zkVariable_Value(zkVariableHash_Index(parameters, 0), &length);
    auto* text = static_cast<const char*>(zkProgram_Lookup_Persistent(program, key, length));
    zkVariable_SetValue(result, text ? text : "", -1);
}

}  // namespace

// test_echo(value, copy*): copy receives value's bytes; the result is their length.
ZIRK_EXPORT void bi_test_echo(zkProgram, zkVariableHash parameters, zkVariable result, void**) {
    int length = 0;
    char* bytes = zkVariable_Value(zkVariableHash_Index(parameters, 0), &length);
    zkVariable_SetValue(zkVariableHash_Index(parameters, 1), bytes, length);
    zkVariable_SetValue_Integer(result, length);
}

ZIRK_EXPORT void bi_test_noparams(zkProgram, zkVariableHash, zkVariable result, void**) {
    zkVariable_SetValue_Integer(result, 42);
}

// The entry of test_shared_one and test_shared_three: the result is the first parameter.
ZIRK_EXPORT void bi_test_shared(zkProgram, zkVariableHash parameters, zkVariable result, void**) {
    zkVariable_SetValue_Variable(result, zkVariableHash_Index(parameters, 0));
}

// test_chars(text): each byte through zkLinkBuffer_Concat_Char, a '|', then each byte through
// zkLinkBuffer_Concat_HexChar; the buffer's block is handed to the result.
ZIRK_EXPORT void bi_test_chars(zkProgram, zkVariableHash parameters, zkVariable result, void**) {
    int length = 0;
    char* bytes = zkVariable_Value(zkVariableHash_Index(parameters, 0), &length);
    zkLinkBuffer buffer = zkLinkBuffer_Allocate(16, 16);
    for (int i = 0; i < length; i++) zkLinkBuffer_Concat_Char(buffer, bytes[i]);
    zkLinkBuffer_Concat_String(buffer, "|", 1);
    for (int i = 0; i < length; i++) {
        zkLinkBuffer_Concat_HexChar(buffer, static_cast<unsigned char>(bytes[i]));
    }
    int used = 0, size = 0;
    char* block = zkLinkBuffer_Release(buffer, &used, &size, 1);
    block[used] = '\0';
    zkVariable_SetValue_Nocopy(result, block, used, size);
    zkLinkBuffer_Free(buffer);
}

// test_remember(key, value): keeps a copy of value under key, freed by the host.
ZIRK_EXPORT void bi_test_remember(zkProgram program, zkVariableHash parameters, zkVariable result,
                                  void**) {
    int key_length = 0, length = 0;
    char* key = zkVariable_Value(zkVariableHash_Index(parameters, 0), &key_length);
    char* value = zkVariable_Value(zkVariableHash_Index(parameters, 1), &length);
    auto* copy = static_cast<char*>(zkProgram_Allocate(program, static_cast<size_t>(length) + 1));
    std::memcpy(copy, value, static_cast<size_t>(length));
    copy[length] = '\0';
    zkProgram_Register_Persistent(program, key, key_length, copy, zkProgram_Free);
    zkVariable_SetValue_Integer(result, 1);
}

// test_count_calls(): how often the program has called it; the counter is a persistent value
// found through the cache slot after the first call.
ZIRK_EXPORT void bi_test_count_calls(zkProgram program, zkVariableHash, zkVariable result,
                                     void** cache) {
    auto* counter = static_cast<int*>(*cache);
    if (counter == nullptr) {
        counter = static_cast<int*>(
            zkProgram_Lookup_Persistent(program, kCallsKey, sizeof kCallsKey - 1));
        if (counter == nullptr) {
            counter = static_cast<int*>(zkProgram_Allocate(program, sizeof(int)));
            *counter = 0;
            zkProgram_Register_Persistent(program, kCallsKey, sizeof kCallsKey - 1, counter,
                                          zkProgram_Free);
        }
        *cache = counter;
    }
    zkVariable_SetValue_Integer(result, ++*counter);
}

// test_build(out*): out becomes a structure whose member "list" is an array 10, 20, 30 and whose
// member "name" is "built". Each temporary is freed right after it is stored and then filled on
// through its pointer, which the container keeps alive.
ZIRK_EXPORT void bi_test_build(zkProgram, zkVariableHash parameters, zkVariable result, void**) {
    zkVariable out = zkVariableHash_Index(parameters, 0);
    zkVariable list = zkVariable_Allocate("", 0, "", 0);
    zkVariable_Set_Struct_Member("list", 4, list, out);
    zkVariable_Free(list);
    for (int i = 1; i <= 3; i++) {
        zkVariable item = zkVariable_Allocate("", 0, "", 0);
        zkVariable_Set_Array_Element(i, item, list);
        zkVariable_Free(item);
        zkVariable_SetValue_Integer(item, i * 10);
    }
    zkVariable name = zkVariable_Allocate("", 0, "built", 5);
    zkVariable_Set_Struct_Member("name", 4, name, out);
    zkVariable_Free(name);
    zkVariable_SetValue_Integer(result, zkVariable_ElementsUsed(list));
}

// For the tests: how many host functions the binding found.
ZIRK_EXPORT int bi_test_bound() { return HostFunctionsBound(); }

namespace {

const BuiltinFunctionEntry kFunctions[] = {
    {"test_echo", 9, 2, kEchoParameters, reinterpret_cast<void*>(bi_test_echo)},
    {"test_noparams", 13, 0, nullptr, reinterpret_cast<void*>(bi_test_noparams)},
    {"test_shared_one", 15, 1, kSharedParameters, reinterpret_cast<void*>(bi_test_shared)},
    {"test_shared_three", 17, 3, kSharedParameters, reinterpret_cast<void*>(bi_test_shared)},
    {"test_chars", 10, 1, kTextParameters, reinterpret_cast<void*>(bi_test_chars)},
    {"test_remember", 13, 2, kKeyValueParameters, reinterpret_cast<void*>(bi_test_remember)},
    {"test_recall", 11, 1, kKeyValueParameters, reinterpret_cast<void*>(Recall)},
    {"test_count_calls", 16, 0, nullptr, reinterpret_cast<void*>(bi_test_count_calls)},
    {"test_build", 10, 1, kOutParameters, reinterpret_cast<void*>(bi_test_build)},
    {nullptr, 0, 0, nullptr, nullptr},
};

const BuiltinFunctionTable kTable = {BuiltinFunctionTable::kVersion, 0, kFunctions};

}  // namespace

ZIRK_EXPORT const BuiltinFunctionTable* zirk_function_table() { return &kTable; }
