// ZKBBzip2Probe: a test library with one builtin, bzip2_decompress_limited (data, limit,
// output, store), that runs the bzip2 builtins' Bzip2Run with a small result limit, and a small
// size past which a result is only counted when store is above 0, so that tests can show both
// without gigabytes of output.
#include "builtins/ZKBSystem/Bzip2Run.h"
#include "hostbinding/HostInterface.h"

ZIRK_EXPORT void bi_bzip2_decompress_limited(zkProgram program, zkVariableHash parameters,
                                             zkVariable result, void**) {
    int length = 0;
    const char* data = zkVariable_Value(zkVariableHash_Index(parameters, 0), &length);
    int limit = zkVariable_Value_Integer(zkVariableHash_Index(parameters, 1));
    int store = zkVariable_Value_Integer(zkVariableHash_Index(parameters, 3));
    Bzip2Run run(program, limit, store > 0 ? store : Bzip2Run::kStoreLimit);
    if (!run.Decompress(data, length)) return run.Failed(result);
    run.HandOver(zkVariableHash_Index(parameters, 2), result);
}

namespace {

constexpr BuiltinParameterEntry kParameters[] = {{"data", 4, 0},
                                                 {"limit", 5, 0},
                                                 {"output", 6, BuiltinParameterEntry::kByReference},
                                                 {"store", 5, 0}};
const BuiltinFunctionEntry kFunctions[] = {
    {"bzip2_decompress_limited", 24, 4, kParameters,
     reinterpret_cast<void*>(bi_bzip2_decompress_limited)},
    {nullptr, 0, 0, nullptr, nullptr},
};
const BuiltinFunctionTable kTable = {BuiltinFunctionTable::kVersion, 0, kFunctions};

}  // namespace

ZIRK_EXPORT const BuiltinFunctionTable* zirk_function_table() { return &kTable; }
