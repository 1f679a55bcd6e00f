// Names of the log record kinds, which the profiler and coverage tool read back.
#include <gtest/gtest.h>

#include "core/LogKind.h"

namespace {

// Each kind name belongs to a single bit. Zero, combinations such as 0x30 (0x10 | 0x20) and bits
// missing from the table all give "Unknown", so a combined value is not split into its parts.
TEST(LogKind, NamesOfEveryKindAndUnknownValues) {
    struct Case {
        uint32_t kind;
        const char* name;
    } cases[] = {
        {0x10, "Function Call"},
        {0x20, "Function Parameter"},
        {0x40, "Function Return Value"},
        {0x80, "Function Return"},
        {0x100, "External Function Call"},
        {0x200, "External Function Parameter"},
        {0x400, "External Function Return Value"},
        {0x800, "External Function Return"},
        {0x1000, "ZkDO Enter"},
        {0x2000, "ZkDO Exit"},
        {0x100000, "ZkCALL"},
        {0x200000, "ZkSMTP"},
        {0x2000000, "Request Start"},
        {0x4000000, "Request End"},
        {0x8000000, "Application Timed Out"},
        {0x10000000, "Runtime Error"},
        {0x20000000, "Fatal Error"},
        {0x40000000, "Trace"},
        {0, "Unknown"},
        {0x30, "Unknown"},
        {0x1, "Unknown"},
        {0x4000, "Unknown"},
        {0x80000000, "Unknown"},
        {0xFFFFFFFF, "Unknown"},
    };
    // The kind is printed in hex when a name does not match.
    for (const Case& c : cases) EXPECT_STREQ(c.name, LogKindText(c.kind)) << std::hex << c.kind;
}

}  // namespace
