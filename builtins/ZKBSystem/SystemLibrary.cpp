// ZKBSystem's function descriptor table.
#include "builtins/ZKBSystem/SystemBuiltins.h"

namespace {

constexpr uint32_t kByValue = 0;
constexpr uint32_t kByReference = BuiltinParameterEntry::kByReference;

constexpr BuiltinParameterEntry kBzip2Compress[] = {
    {"data", 4, kByReference}, {"block_size", 10, kByValue}, {"output", 6, kByReference}};
constexpr BuiltinParameterEntry kBzip2Decompress[] = {{"data", 4, kByReference},
                                                      {"output", 6, kByReference}};

#define ZKB_ROW(name, parameters, entry)                                                  \
    {name, sizeof(name) - 1, sizeof(parameters) / sizeof(BuiltinParameterEntry), parameters, \
     reinterpret_cast<void*>(entry)}
#define ZKB_ROW0(name, entry) {name, sizeof(name) - 1, 0, nullptr, reinterpret_cast<void*>(entry)}

const BuiltinFunctionEntry kFunctions[] = {
    ZKB_ROW("bzip2_compress", kBzip2Compress, bi_bzip2_compress),
    ZKB_ROW("bzip2_decompress", kBzip2Decompress, bi_bzip2_decompress),
    ZKB_ROW0("bzip2_last_error", bi_bzip2_last_error),
    {nullptr, 0, 0, nullptr, nullptr},
};

#undef ZKB_ROW
#undef ZKB_ROW0

const BuiltinFunctionTable kTable = {BuiltinFunctionTable::kVersion, 0, kFunctions};

}  // namespace

ZIRK_EXPORT const BuiltinFunctionTable* zirk_function_table() { return &kTable; }
