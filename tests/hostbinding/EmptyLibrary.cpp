// ZKBHostEmpty: a builtin library without builtins; its table is the end row alone. It exports
// none of the host functions, so its module also serves as a host that binds nothing.
#include "hostbinding/HostInterface.h"

namespace {

const BuiltinFunctionEntry kFunctions[] = {{nullptr, 0, 0, nullptr, nullptr}};
const BuiltinFunctionTable kTable = {BuiltinFunctionTable::kVersion, 0, kFunctions};

}  // namespace

ZIRK_EXPORT const BuiltinFunctionTable* zirk_function_table() { return &kTable; }
