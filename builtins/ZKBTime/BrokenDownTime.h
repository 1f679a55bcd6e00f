// Calendar fields of a time value (seconds since 1970-01-01 00:00 UTC) as the runtime's broken-
// down record, in local time or in UTC, within the range the engine's runtime converts: from
// 1970 to the end of the year 3000. Outside it every field of the record is 0, so callers see
// year 1900, month 0, day of month 0 and so on.
#pragma once

#include <cstdint>
#include <ctime>

// The first and last time value the runtime converts.
constexpr int64_t kEarliestConvertibleTime = 0;
constexpr int64_t kLatestConvertibleTime = 32535215999;  // 3000-12-31 23:59:59 UTC

// Fills and returns record.
struct tm* BrokenDownLocalTime(int64_t time, struct tm* record);
struct tm* BrokenDownUTCTime(int64_t time, struct tm* record);

// The local zone's offset east of UTC in seconds at the given time, daylight saving included.
int LocalOffsetEast(int64_t time);
