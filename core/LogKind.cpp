/*
 * Maps a log kind to its record name by a linear scan of a fixed table in which each kind appears
 * once; a value that matches no entry gets "Unknown".
 */
#include "core/LogKind.h"

namespace {

struct KindName {
    uint32_t kind;
    const char* name;
};

const KindName kKindNames[] = {
    {kLogFunctionCall, "Function Call"},
    {kLogFunctionParameter, "Function Parameter"},
    {kLogFunctionReturnValue, "Function Return Value"},
    {kLogFunctionReturn, "Function Return"},
    {kLogExternalFunctionCall, "External Function Call"},
    {kLogExternalFunctionParameter, "External Function Parameter"},
    {kLogExternalFunctionReturnValue, "External Function Return Value"},
    {kLogExternalFunctionReturn, "External Function Return"},
    {kLogDoEnter, "ZkDO Enter"},
    {kLogDoExit, "ZkDO Exit"},
    {kLogCall, "ZkCALL"},
    {kLogSmtp, "ZkSMTP"},
    {kLogRequestStart, "Request Start"},
    {kLogRequestEnd, "Request End"},
    {kLogApplicationTimedOut, "Application Timed Out"},
    {kLogRuntimeError, "Runtime Error"},
    {kLogFatalError, "Fatal Error"},
    {kLogTrace, "Trace"},
};

}  // namespace

const char* LogKindText(uint32_t kind) {
    // Compares whole values, so two kind bits together, such as kLogDoEnter | kLogDoExit, match no
    // entry.
    for (const KindName& entry : kKindNames) {
        if (entry.kind == kind) return entry.name;
    }
    return "Unknown";
}
