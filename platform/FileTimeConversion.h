// Internal to the platform layer: FILETIME counts 100-nanosecond intervals since 1601-01-01 UTC.
#pragma once

#include <time.h>

#include <cstdint>

#include "platform/WinTypes.h"

namespace platform_internal {

// 100-nanosecond intervals between 1601-01-01 and 1970-01-01.
constexpr std::int64_t kFileTimeEpochOffset = 116444736000000000LL;
constexpr std::int64_t kFileTimeTicksPerSecond = 10000000;

// Seconds become ticks, nanoseconds are cut to whole 100 ns ticks, and the 1601 offset is added:
// tv_sec 0, tv_nsec 250 gives 116444736000000002.
inline FILETIME FileTimeFromTimespec(const timespec& time) {
    std::uint64_t ticks = static_cast<std::uint64_t>(static_cast<std::int64_t>(time.tv_sec) *
                                                         kFileTimeTicksPerSecond +
                                                     time.tv_nsec / 100 + kFileTimeEpochOffset);
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

inline timespec TimespecFromFileTime(const FILETIME& time) {
    std::int64_t ticks = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
    ticks -= kFileTimeEpochOffset;
    std::int64_t seconds = ticks / kFileTimeTicksPerSecond;
    // Division truncates toward zero, so a time before 1970 leaves a negative remainder, which is
    // moved into [0, 1e7) by borrowing a second: ticks -5 give seconds -1 and rest 9999995, so
    // tv_nsec 999999500.
    std::int64_t rest = ticks % kFileTimeTicksPerSecond;
    if (rest < 0) {
        rest += kFileTimeTicksPerSecond;
        seconds -= 1;
    }
    timespec result{};
    result.tv_sec = static_cast<time_t>(seconds);
    result.tv_nsec = static_cast<long>(rest * 100);
    return result;
}

}  // namespace platform_internal
