// The record kinds of the run-time engine's log: one bit each, with the name
// that stands in a record's kind field. The profiler and the coverage tool read
// these names back.
#pragma once

#include <cstdint>

enum LogKind : uint32_t {
    kLogFunctionCall = 0x10,
    kLogFunctionParameter = 0x20,
    kLogFunctionReturnValue = 0x40,
    kLogFunctionReturn = 0x80,
    kLogExternalFunctionCall = 0x100,
    kLogExternalFunctionParameter = 0x200,
    kLogExternalFunctionReturnValue = 0x400,
    kLogExternalFunctionReturn = 0x800,
    kLogDoEnter = 0x1000,
    kLogDoExit = 0x2000,
    kLogCall = 0x100000,
    kLogSmtp = 0x200000,
    kLogRequestStart = 0x2000000,
    kLogRequestEnd = 0x4000000,
    kLogApplicationTimedOut = 0x8000000,
    kLogRuntimeError = 0x10000000,
    kLogFatalError = 0x20000000,
    kLogTrace = 0x40000000,
};

// The kind's name; "Unknown" for any other value, combinations of kinds and 0
// included.
const char* LogKindText(uint32_t kind);
