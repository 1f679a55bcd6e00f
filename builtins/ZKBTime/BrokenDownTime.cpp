/*
 * Uses the reentrant localtime_r and gmtime_r, clearing the record first so that an out-of-range
 * time leaves every field 0.
 */
#include "builtins/ZKBTime/BrokenDownTime.h"

#include <cstring>

namespace {

bool Convertible(int64_t time) {
    return time >= kEarliestConvertibleTime && time <= kLatestConvertibleTime;
}

}  // namespace

struct tm* BrokenDownLocalTime(int64_t time, struct tm* record) {
    std::memset(record, 0, sizeof *record);
    if (!Convertible(time)) return record;
    time_t value = static_cast<time_t>(time);
    // localtime_r need not read TZ again by itself.
    tzset();
    // Clearing again after a failed call keeps every field 0, even if the call wrote some of them.
    if (localtime_r(&value, record) == nullptr) std::memset(record, 0, sizeof *record);
    return record;
}

struct tm* BrokenDownUTCTime(int64_t time, struct tm* record) {
    std::memset(record, 0, sizeof *record);
    if (!Convertible(time)) return record;
    time_t value = static_cast<time_t>(time);
    if (gmtime_r(&value, record) == nullptr) std::memset(record, 0, sizeof *record);
    return record;
}

// No range check is made here. A failed conversion gives 0, and otherwise tm_gmtoff gives the
// offset, e.g. 3600 one hour east.
int LocalOffsetEast(int64_t time) {
    struct tm record;
    std::memset(&record, 0, sizeof record);
    time_t value = static_cast<time_t>(time);
    tzset();
    if (localtime_r(&value, &record) == nullptr) return 0;
    return static_cast<int>(record.tm_gmtoff);
}
