// The 28 path builtins: one family per operation, whose members differ only in the directories
// they work in. Each calls one host file function and stores the host's error text on failure.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "builtins/BuiltinGuard.h"
#include "builtins/ZKBFile/FileArguments.h"
#include "builtins/ZKBFile/FileBuiltins.h"
#include "builtins/ZKBFile/FileLastError.h"

namespace {

// kData backs the f rows and kScript the s rows. In the mixed two-path rows the first letter names
// the source's location and the second the destination's, so sfcopy copies from script to data.
constexpr int kData = kHostLocationData;
constexpr int kScript = kHostLocationScript;
// A mode text this long or longer is refused before it is read as a number.
constexpr int kModeTextLimit = 10;

enum class OnePathOperation { kExists, kMakeDirectory, kDelete, kSize, kMode, kTime, kIsDirectory };
enum class TwoPathOperation { kCopy, kRename, kSymbolicLink };

// Records the host's current file error text before it sets the result; every caller passes 0.
void Fail(zkProgram program, zkVariable result, int value) {
    StoreHostFileError(program);
    zkVariable_SetValue_Integer(result, value);
}

// Reads the path from parameter 0 and makes one host query or change for each operation. Success
// gives 1, or else the size, the mode text or the time; failure gives 0 and stores the error.
void OnePath(OnePathOperation operation, int location, zkProgram program, zkVariableHash parameters,
             zkVariable result) {
    HostPath path(program, Parameter(parameters, 0));
    const char* p = path.Text();
    int n = path.Length();
    switch (operation) {
        case OnePathOperation::kExists:
            // A missing path counts as a failure, so asking about a file that is not there also
            // replaces the last error.
            if (zkFile_Exists(program, location, p, n) == 0) return Fail(program, result, 0);
            return (void)zkVariable_SetValue_Integer(result, 1);
        case OnePathOperation::kMakeDirectory:
            if (zkFile_MakeDirectory(program, location, p, n) < 0) return Fail(program, result, 0);
            return (void)zkVariable_SetValue_Integer(result, 1);
        case OnePathOperation::kDelete: {
            // Deleting first asks whether the path is a directory and then picks directory removal
            // or file deletion, so one builtin covers both.
            int status = zkFile_IsDirectory(program, location, p, n)
                             ? zkFile_RemoveDirectory(program, location, p, n)
                             : zkFile_Delete(program, location, p, n);
            if (status < 0) return Fail(program, result, 0);
            return (void)zkVariable_SetValue_Integer(result, 1);
        }
        case OnePathOperation::kSize: {
            int64_t size = zkFile_Size(program, location, p, n);
            if (size < 0) return Fail(program, result, 0);
            // The result is a 32-bit integer: a larger size fails as file_read does.
            if (size > INT_MAX) {
                StoreFileError(program, "File too large");
                return (void)zkVariable_SetValue_Integer(result, 0);
            }
            return (void)zkVariable_SetValue_Integer(result, static_cast<int>(size));
        }
        case OnePathOperation::kMode: {
            int mode = zkFile_Mode(program, location, p, n);
            if (mode < 0) return Fail(program, result, 0);
            char text[16];
            // Only the permission bits are kept, written as text with a leading 0. Mode 0100644
            // gives "0644" and 04755 gives "0755". This is the one operation whose result is text.
            int length = std::snprintf(text, sizeof text, "0%03o", mode & 0777);
            return (void)zkVariable_SetValue(result, text, length);
        }
        case OnePathOperation::kTime: {
            int time = zkFile_Time(program, location, p, n);
            // A time of 0 counts as a failure, as negative times do.
            if (time <= 0) return Fail(program, result, 0);
            return (void)zkVariable_SetValue_Integer(result, time);
        }
        case OnePathOperation::kIsDirectory:
            // A path that is not a directory fails the same way a missing one does, and the host's
            // error text is stored.
            if (zkFile_IsDirectory(program, location, p, n) == 0) return Fail(program, result, 0);
            return (void)zkVariable_SetValue_Integer(result, 1);
    }
}

// Status starts at -1, so a case that skips the host call ends in Fail. Copy succeeds on any
// status from 0 up; rename and link succeed only on 0.
void TwoPaths(TwoPathOperation operation, int from, int to, zkProgram program,
              zkVariableHash parameters, zkVariable result) {
    HostPath source(program, Parameter(parameters, 0));
    HostPath destination(program, Parameter(parameters, 1));
    int status = -1;
    switch (operation) {
        case TwoPathOperation::kCopy:
            status = zkFile_Copy(program, from, source.Text(), source.Length(), to,
                                 destination.Text(), destination.Length());
            break;
        case TwoPathOperation::kRename:
            // An empty source or destination leaves status at -1, so the rename fails without
            // calling the host.
            if (source.Length() == 0 || destination.Length() == 0) break;
            status = zkFile_Rename(program, from, source.Text(), source.Length(), to,
                                   destination.Text(), destination.Length());
            if (status > 0) status = -1;  // only 0 is success
            break;
        case TwoPathOperation::kSymbolicLink:
            status = zkFile_MakeSymbolicLink(program, from, source.Text(), source.Length(), to,
                                             destination.Text(), destination.Length());
            if (status > 0) status = -1;
            break;
    }
    if (status < 0) return Fail(program, result, 0);
    zkVariable_SetValue_Integer(result, 1);
}

// Reads the mode from parameter 1 as text and refuses 10 or more characters. It copies the rest
// into a terminated buffer and converts it with strtol. "0755", "493" and "0x1ed" all give 493,
// and text with no leading number gives 0.
void ChangeMode(int location, zkProgram program, zkVariableHash parameters, zkVariable result) {
    HostPath path(program, Parameter(parameters, 0));
    int length = 0;
    const char* mode_text = zkVariable_Value(Parameter(parameters, 1), &length);
    // A null value is read as empty text, which converts to mode 0.
    if (mode_text == nullptr) length = 0;
    if (length >= kModeTextLimit) {
        StoreFileError(program, "Invalid mode");
        zkVariable_SetValue_Integer(result, 0);
        return;
    }
    // Automatic base: a leading 0 is octal, 0x hexadecimal, else decimal.
    char text[kModeTextLimit + 1];
    std::memcpy(text, mode_text, static_cast<size_t>(length));
    text[length] = '\0';
    long mode = std::strtol(text, nullptr, 0);
    // Clamping keeps the cast to int defined where long is wider than int.
    if (mode > INT_MAX) mode = INT_MAX;
    if (mode < INT_MIN) mode = INT_MIN;
    // Any nonzero host status counts as a failure.
    if (zkFile_Change_Mode(program, location, path.Text(), path.Length(), static_cast<int>(mode)) !=
        0) {
        return Fail(program, result, 0);
    }
    zkVariable_SetValue_Integer(result, 1);
}

}  // namespace

// Each expansion defines one entry whose body uses the program, parameters and result given by
// ZIRK_GUARDED_ENTRY. A thrown exception ends in FileCallFailed, which stores its reason and
// returns 0.
#define ZKB_ONE_PATH(name, operation, location)                                      \
    ZIRK_GUARDED_ENTRY(name, FileCallFailed) {                                       \
        OnePath(OnePathOperation::operation, location, program, parameters, result); \
    }
#define ZKB_TWO_PATHS(name, operation, from, to)                                      \
    ZIRK_GUARDED_ENTRY(name, FileCallFailed) {                                        \
        TwoPaths(TwoPathOperation::operation, from, to, program, parameters, result); \
    }

// Fourteen one-path rows: the seven operations, each in the data and the script location. These
// names are the ones the function table refers to.
ZKB_ONE_PATH(bi_fexists, kExists, kData)
ZKB_ONE_PATH(bi_fmkdir, kMakeDirectory, kData)
ZKB_ONE_PATH(bi_fdelete, kDelete, kData)
ZKB_ONE_PATH(bi_fsize, kSize, kData)
ZKB_ONE_PATH(bi_fmode, kMode, kData)
ZKB_ONE_PATH(bi_ftime, kTime, kData)
ZKB_ONE_PATH(bi_fisdir, kIsDirectory, kData)
ZKB_ONE_PATH(bi_sexists, kExists, kScript)
ZKB_ONE_PATH(bi_smkdir, kMakeDirectory, kScript)
ZKB_ONE_PATH(bi_sdelete, kDelete, kScript)
ZKB_ONE_PATH(bi_ssize, kSize, kScript)
ZKB_ONE_PATH(bi_smode, kMode, kScript)
ZKB_ONE_PATH(bi_stime, kTime, kScript)
ZKB_ONE_PATH(bi_sisdir, kIsDirectory, kScript)

ZKB_TWO_PATHS(bi_fcopy, kCopy, kData, kData)
ZKB_TWO_PATHS(bi_frename, kRename, kData, kData)
ZKB_TWO_PATHS(bi_fsymlink, kSymbolicLink, kData, kData)
ZKB_TWO_PATHS(bi_scopy, kCopy, kScript, kScript)
ZKB_TWO_PATHS(bi_srename, kRename, kScript, kScript)
ZKB_TWO_PATHS(bi_ssymlink, kSymbolicLink, kScript, kScript)
ZKB_TWO_PATHS(bi_sfcopy, kCopy, kScript, kData)
ZKB_TWO_PATHS(bi_fscopy, kCopy, kData, kScript)
ZKB_TWO_PATHS(bi_sfrename, kRename, kScript, kData)
ZKB_TWO_PATHS(bi_fsrename, kRename, kData, kScript)
ZKB_TWO_PATHS(bi_fssymlink, kSymbolicLink, kData, kScript)
ZKB_TWO_PATHS(bi_sfsymlink, kSymbolicLink, kScript, kData)

ZIRK_GUARDED_ENTRY(bi_fchmod, FileCallFailed) { ChangeMode(kData, program, parameters, result); }

// Works as bi_fchmod does, but in the script location.
ZIRK_GUARDED_ENTRY(bi_schmod, FileCallFailed) { ChangeMode(kScript, program, parameters, result); }
