// ZKBsystemd: the journal library. It publishes its one row for the compiler's checks and
// answers every call with 0 without sending anything; its fields argument is never read.
#include "builtins/BuiltinGuard.h"
#include "hostbinding/HostInterface.h"

ZIRK_EXPORT ZIRK_GUARDED_ENTRY(bi_sd_journal_send, FailWithZero) {
    zkVariable_SetValue_Integer(result, 0);
}

namespace {

constexpr BuiltinParameterEntry kSendParameters[] = {{"fields", 6, 1}};

const BuiltinFunctionEntry kFunctions[] = {
    {"sd_journal_send", 15, 1, kSendParameters, reinterpret_cast<void*>(bi_sd_journal_send)},
    {nullptr, 0, 0, nullptr, nullptr},
};

const BuiltinFunctionTable kTable = {BuiltinFunctionTable::kVersion, 0, kFunctions};

}  // namespace

ZIRK_EXPORT const BuiltinFunctionTable* zirk_function_table() { return &kTable; }
