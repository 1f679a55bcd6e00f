// ZKBArchive's function descriptor table: tar archives, downloads and XML parsing.
#include "builtins/ZKBArchive/ArchiveBuiltins.h"

namespace {

constexpr uint32_t kByValue = 0;
constexpr uint32_t kByReference = BuiltinParameterEntry::kByReference;

constexpr BuiltinParameterEntry kTarDirectory[] = {
    {"file", 4, kByValue}, {"location", 8, kByValue}, {"output", 6, kByReference}};
constexpr BuiltinParameterEntry kTarExtract[] = {{"file", 4, kByValue},
                                                 {"file_location", 13, kByValue},
                                                 {"directory", 9, kByValue},
                                                 {"directory_location", 18, kByValue}};
constexpr BuiltinParameterEntry kTarCreate[] = {{"file", 4, kByValue},
                                                {"file_location", 13, kByValue},
                                                {"directory", 9, kByValue},
                                                {"directory_location", 18, kByValue},
                                                {"flags", 5, kByValue}};

#define ZKB_ROW(name, parameters, entry)                                                  \
    {name, sizeof(name) - 1, sizeof(parameters) / sizeof(BuiltinParameterEntry), parameters, \
     reinterpret_cast<void*>(entry)}
#define ZKB_ROW0(name, entry) {name, sizeof(name) - 1, 0, nullptr, reinterpret_cast<void*>(entry)}

const BuiltinFunctionEntry kFunctions[] = {
    ZKB_ROW("tar_directory", kTarDirectory, bi_tar_directory),
    ZKB_ROW("tar_extract", kTarExtract, bi_tar_extract),
    ZKB_ROW("tar_create", kTarCreate, bi_tar_create),
    ZKB_ROW0("tar_last_error", bi_tar_last_error),
    {nullptr, 0, 0, nullptr, nullptr},
};

#undef ZKB_ROW
#undef ZKB_ROW0

const BuiltinFunctionTable kTable = {BuiltinFunctionTable::kVersion, 0, kFunctions};

}  // namespace

ZIRK_EXPORT const BuiltinFunctionTable* zirk_function_table() { return &kTable; }
