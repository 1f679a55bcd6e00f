// ZKBTime: the calendar fields of a time value in local time or at a number of hours east of
// UTC, the local offset from UTC, and the conversion of calendar fields to a time value. Time
// values cross the script interface as 32-bit integers.
#include <cmath>
#include <cstdint>

#include "builtins/BuiltinGuard.h"
#include "builtins/ZKBTime/BrokenDownTime.h"
#include "core/CalendarTime.h"
#include "core/String.h"
#include "hostbinding/HostInterface.h"

namespace {

// The time-zone argument selects local time when it is the word "local" in any case.
bool IsLocal(zkVariable zone) {
    int length = 0;
    const char* text = zkVariable_Value(zone, &length);
    return length == 5 && CompareNoCase(text, "local", 5) == 0;
}

// A number of hours as seconds, truncated toward zero to 32 bits. A value that does not fit
// (or NaN) gives the integer indefinite value, as the conversion instruction does.
int32_t HoursToSeconds(zkVariable zone) {
    double seconds = zkVariable_Value_Double(zone) * 3600.0;
    if (!(seconds > -2147483649.0 && seconds < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(seconds);
}

// The calendar fields of the call's time value in its time zone.
struct tm Fields(zkVariableHash parameters) {
    int32_t time = zkVariable_Value_Integer(zkVariableHash_Index(parameters, 0));
    zkVariable zone = zkVariableHash_Index(parameters, 1);
    struct tm fields;
    if (IsLocal(zone)) return *BrokenDownLocalTime(time, &fields);
    // The shifted time wraps in 32 bits, as the script's integers do.
    int32_t shifted = static_cast<int32_t>(static_cast<uint32_t>(time) +
                                           static_cast<uint32_t>(HoursToSeconds(zone)));
    return *BrokenDownUTCTime(shifted, &fields);
}

}  // namespace

#define ZKB_TIME_FIELD(name, expression)                      \
    ZIRK_EXPORT ZIRK_GUARDED_ENTRY(bi_##name, FailWithZero) { \
        struct tm fields = Fields(parameters);                \
        zkVariable_SetValue_Integer(result, expression);      \
    }

ZKB_TIME_FIELD(time_t_year, fields.tm_year + 1900)
ZKB_TIME_FIELD(time_t_month, fields.tm_mon + 1)
ZKB_TIME_FIELD(time_t_hour, fields.tm_hour)
ZKB_TIME_FIELD(time_t_min, fields.tm_min)
ZKB_TIME_FIELD(time_t_sec, fields.tm_sec)
ZKB_TIME_FIELD(time_t_dayofyear, fields.tm_yday + 1)
ZKB_TIME_FIELD(time_t_dayofmonth, fields.tm_mday)
ZKB_TIME_FIELD(time_t_dayofweek, fields.tm_wday + 1)

#undef ZKB_TIME_FIELD

// The local offset east of UTC in hours now, daylight saving included; exactly 0.0 in UTC.
ZIRK_EXPORT ZIRK_GUARDED_ENTRY(bi_timezone, FailWithZero) {
    int offset = LocalOffsetEast(TimeNow(nullptr));
    zkVariable_SetValue_Double(result, offset == 0 ? 0.0 : offset / 3600.0);
}

// mktime_t(year, month, dayofmonth, hours, minutes, seconds, timezone): the fields read as
// local time, or as the time in a zone that many hours east of UTC; -1 when the runtime cannot
// represent them. The result is the low 32 bits of the time value.
ZIRK_EXPORT ZIRK_GUARDED_ENTRY(bi_mktime_t, FailWithZero) {
    int field[6];
    for (int i = 0; i < 6; i++)
        field[i] = zkVariable_Value_Integer(zkVariableHash_Index(parameters, i));
    zkVariable zone = zkVariableHash_Index(parameters, 6);
    int64_t time = IsLocal(zone)
                       ? MakeTimeLocal(field[0], field[1], field[2], field[3], field[4], field[5])
                       : MakeTimeUTC(field[0], field[1], field[2], field[3], field[4], field[5]);
    // The engine's runtime converts no time before 1970 or after the year 3000.
    if (time < kEarliestConvertibleTime || time > kLatestConvertibleTime) {
        time = -1;
    } else if (!IsLocal(zone)) {
        time -= HoursToSeconds(zone);
    }
    zkVariable_SetValue_Integer(result, static_cast<int32_t>(static_cast<uint32_t>(time)));
}

namespace {

constexpr BuiltinParameterEntry kFieldParameters[] = {{"timet", 5, 0}, {"time_zone", 9, 0}};
constexpr BuiltinParameterEntry kMakeParameters[] = {
    {"year", 4, 0},    {"month", 5, 0},   {"dayofmonth", 10, 0}, {"hours", 5, 0},
    {"minutes", 7, 0}, {"seconds", 7, 0}, {"timezone", 8, 0}};

#define ZKB_ROW(name, count, parameters) \
    { #name, sizeof(#name) - 1, count, parameters, reinterpret_cast < void*>(bi_##name) }

const BuiltinFunctionEntry kFunctions[] = {
    ZKB_ROW(time_t_year, 2, kFieldParameters),
    ZKB_ROW(time_t_month, 2, kFieldParameters),
    ZKB_ROW(time_t_hour, 2, kFieldParameters),
    ZKB_ROW(time_t_min, 2, kFieldParameters),
    ZKB_ROW(time_t_sec, 2, kFieldParameters),
    ZKB_ROW(time_t_dayofyear, 2, kFieldParameters),
    ZKB_ROW(time_t_dayofmonth, 2, kFieldParameters),
    ZKB_ROW(time_t_dayofweek, 2, kFieldParameters),
    ZKB_ROW(timezone, 0, nullptr),
    ZKB_ROW(mktime_t, 7, kMakeParameters),
    {nullptr, 0, 0, nullptr, nullptr},
};

#undef ZKB_ROW

const BuiltinFunctionTable kTable = {BuiltinFunctionTable::kVersion, 0, kFunctions};

}  // namespace

ZIRK_EXPORT const BuiltinFunctionTable* zirk_function_table() { return &kTable; }
