// LogRecord: one line of the run-time engine's log, split into its fields. A
// line that does not have six or seven TAB-separated fields gives an empty
// record: kind 0, zero numbers and empty texts. Records are made and owned by
// LogFile.
#pragma once

#include <cstdint>

#include "core/String.h"

struct LogRecord {
    // Record kinds, one bit each; 0 for any other kind text.
    static constexpr int32_t kFunctionCall = 0x10;
    static constexpr int32_t kFunctionParameter = 0x20;
    static constexpr int32_t kFunctionReturnValue = 0x40;
    static constexpr int32_t kFunctionReturn = 0x80;
    static constexpr int32_t kExternalFunctionCall = 0x100;
    static constexpr int32_t kExternalFunctionParameter = 0x200;
    static constexpr int32_t kExternalFunctionReturnValue = 0x400;
    static constexpr int32_t kExternalFunctionReturn = 0x800;
    static constexpr int32_t kDoEnter = 0x1000;
    static constexpr int32_t kDoExit = 0x2000;
    static constexpr int32_t kCall = 0x100000;
    static constexpr int32_t kTimedOut = 0x8000000;
    static constexpr int32_t kRuntimeError = 0x10000000;
    static constexpr int32_t kFatalError = 0x20000000;
    static constexpr int32_t kTrace = 0x40000000;

    int64_t line_number = 0;  // 1 for the log's first line; every line counts
    int32_t seconds = 0;      // timestamp, seconds since 1970 read as UTC
    int32_t microseconds = 0;
    double process_id = 0;
    String process_id_text;
    int32_t kind = 0;
    String compiled_file;
    String source_file;
    int32_t source_line = 0;
    String detail;  // the function name of call and return records
};
