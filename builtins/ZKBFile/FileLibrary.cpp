// ZKBFile's function descriptor table: 40 rows over the engine's sandboxed file functions.
#include "builtins/ZKBFile/FileBuiltins.h"

namespace {

constexpr uint32_t kByValue = 0;
// Only the entries list of dir and the data of the read and write rows carry this flag; every
// other parameter is passed by value.
constexpr uint32_t kByReference = BuiltinParameterEntry::kByReference;

// Each entry is a name, its length without the null, and a passing flag. The length is written by
// hand, so it must match the text, as 11 does for "destination".
constexpr BuiltinParameterEntry kPath[] = {{"path", 4, kByValue}};
constexpr BuiltinParameterEntry kPathMode[] = {{"path", 4, kByValue}, {"mode", 4, kByValue}};
constexpr BuiltinParameterEntry kSourceDestination[] = {{"source", 6, kByValue},
                                                        {"destination", 11, kByValue}};
constexpr BuiltinParameterEntry kDir[] = {
    {"path", 4, kByValue}, {"location", 8, kByValue}, {"entries", 7, kByReference}};
constexpr BuiltinParameterEntry kPathLocationData[] = {
    {"path", 4, kByValue}, {"location", 8, kByValue}, {"data", 4, kByReference}};
constexpr BuiltinParameterEntry kReadBytes[] = {{"path", 4, kByValue},
                                                {"location", 8, kByValue},
                                                {"offset", 6, kByValue},
                                                {"length", 6, kByValue},
                                                {"data", 4, kByReference}};
constexpr BuiltinParameterEntry kPathLocation[] = {{"path", 4, kByValue},
                                                   {"location", 8, kByValue}};
constexpr BuiltinParameterEntry kSetTime[] = {
    {"path", 4, kByValue}, {"location", 8, kByValue}, {"modified", 8, kByValue}};
constexpr BuiltinParameterEntry kAsyncSleep[] = {
    {"until", 5, kByValue}, {"semfile", 7, kByValue}, {"semlocation", 11, kByValue}};

// Builds one row from the name, its length from sizeof less the null (7 for "fexists"), the
// parameter count from the array's size (5 for kReadBytes), the array itself and the entry
// function as void*. Both arguments must be true arrays and not pointers, or these sizes come out
// wrong.
#define ZKB_ROW(name, parameters, entry)                                                        \
    {                                                                                           \
        name, sizeof(name) - 1, sizeof(parameters) / sizeof(BuiltinParameterEntry), parameters, \
            reinterpret_cast<void*>(entry)                                                      \
    }

// Forty rows come first, then an all-null row. file_last_error is written out in full because it
// takes no parameters: ZKB_ROW's sizeof needs an array, and an array cannot have zero length.
const BuiltinFunctionEntry kFunctions[] = {
    ZKB_ROW("fexists", kPath, bi_fexists),
    ZKB_ROW("fmkdir", kPath, bi_fmkdir),
    ZKB_ROW("fdelete", kPath, bi_fdelete),
    ZKB_ROW("fcopy", kSourceDestination, bi_fcopy),
    ZKB_ROW("frename", kSourceDestination, bi_frename),
    ZKB_ROW("fchmod", kPathMode, bi_fchmod),
    ZKB_ROW("fsize", kPath, bi_fsize),
    ZKB_ROW("fmode", kPath, bi_fmode),
    ZKB_ROW("fsymlink", kSourceDestination, bi_fsymlink),
    ZKB_ROW("ftime", kPath, bi_ftime),
    ZKB_ROW("fisdir", kPath, bi_fisdir),
    ZKB_ROW("sexists", kPath, bi_sexists),
    ZKB_ROW("smkdir", kPath, bi_smkdir),
    ZKB_ROW("sdelete", kPath, bi_sdelete),
    ZKB_ROW("scopy", kSourceDestination, bi_scopy),
    ZKB_ROW("srename", kSourceDestination, bi_srename),
    ZKB_ROW("schmod", kPathMode, bi_schmod),
    ZKB_ROW("ssize", kPath, bi_ssize),
    ZKB_ROW("smode", kPath, bi_smode),
    ZKB_ROW("ssymlink", kSourceDestination, bi_ssymlink),
    ZKB_ROW("stime", kPath, bi_stime),
    ZKB_ROW("sisdir", kPath, bi_sisdir),
    ZKB_ROW("sfcopy", kSourceDestination, bi_sfcopy),
    ZKB_ROW("fscopy", kSourceDestination, bi_fscopy),
    ZKB_ROW("sfrename", kSourceDestination, bi_sfrename),
    ZKB_ROW("fsrename", kSourceDestination, bi_fsrename),
    ZKB_ROW("fssymlink", kSourceDestination, bi_fssymlink),
    ZKB_ROW("sfsymlink", kSourceDestination, bi_sfsymlink),
    ZKB_ROW("dir", kDir, bi_dir),
    ZKB_ROW("file_read", kPathLocationData, bi_file_read),
    ZKB_ROW("file_read_bytes", kReadBytes, bi_file_read_bytes),
    ZKB_ROW("file_create", kPathLocationData, bi_file_create),
    ZKB_ROW("file_append", kPathLocationData, bi_file_append),
    ZKB_ROW("file_overwrite", kPathLocationData, bi_file_overwrite),
    ZKB_ROW("file_touch", kPathLocation, bi_file_touch),
    ZKB_ROW("file_set_time", kSetTime, FileSetTime),
    {"file_last_error", 15, 0, nullptr, reinterpret_cast<void*>(bi_file_last_error)},
    ZKB_ROW("zirk_lockfile", kPathLocation, bi_zirk_lockfile),
    ZKB_ROW("zirk_lockfile_valid", kPathLocation, LockfileValid),
    ZKB_ROW("zirk_async_sleep", kAsyncSleep, bi_zirk_async_sleep),
    {nullptr, 0, 0, nullptr, nullptr},
};

#undef ZKB_ROW

// The table and its rows are constants at namespace scope, so they need no setup before the table
// is handed out.
const BuiltinFunctionTable kTable = {BuiltinFunctionTable::kVersion, 0, kFunctions};

}  // namespace

// Returns the address of a static table, so every call yields the same pointer, and it stays valid
// while the library is loaded.
ZIRK_EXPORT const BuiltinFunctionTable* zirk_function_table() { return &kTable; }
