#include "core/CalendarTime.h"

#include <climits>
#include <cstring>

namespace {

const char* const kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kWeekdayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// Years and months so far out that the record cannot hold them (it counts years from 1900 and
// months from 0) are not representable.
bool FitsRecord(int year, int month) { return year >= INT_MIN + 1900 && month > INT_MIN; }

// Fills a record for mktime/timegm. A valid record from localtime_r comes first
// so that fields the conversion ignores hold sane values.
struct tm FieldsRecord(int year, int month, int day, int hour, int minute, int second) {
    struct tm record;
    std::memset(&record, 0, sizeof record);
    time_t now = time(nullptr);
    tzset();
    localtime_r(&now, &record);
    record.tm_sec = second;
    record.tm_min = minute;
    record.tm_hour = hour;
    record.tm_mday = day;
    record.tm_mon = month - 1;
    record.tm_year = year - 1900;
    record.tm_isdst = -1;
    return record;
}

}  // namespace

void CalendarNow(CalendarTime* result) {
    // Read the clock directly rather than going through local wall-clock fields
    // and mktime, which is ambiguous in the hour that repeats when summer time ends.
    struct timespec clock;
    clock_gettime(CLOCK_REALTIME, &clock);
    CalendarFromSeconds(clock.tv_sec, static_cast<int32_t>(clock.tv_nsec / 1000000) * 1000, result);
}

void CalendarFromSeconds(int64_t seconds_since_1970, int32_t microseconds, CalendarTime* result) {
    time_t seconds = static_cast<time_t>(seconds_since_1970);
    struct tm local;
    std::memset(&local, 0, sizeof local);
    // localtime_r need not re-read TZ by itself.
    tzset();
    localtime_r(&seconds, &local);

    result->seconds = seconds;
    result->microseconds = microseconds;
    result->second = local.tm_sec;
    result->minute = local.tm_min;
    result->hour = local.tm_hour;
    result->day = local.tm_mday;
    result->month = local.tm_mon + 1;
    result->monthName = kMonthNames[local.tm_mon];
    result->year = local.tm_year + 1900;
    result->weekday = local.tm_wday + 1;
    result->weekdayName = kWeekdayNames[local.tm_wday];
    result->dayOfYear = local.tm_yday + 1;
    result->dst = local.tm_isdst > 0 ? local.tm_isdst : 0;
    // The record's own zone name is right also for moments when the zone used
    // other abbreviations than it does today.
    result->zoneName =
        local.tm_zone != nullptr ? local.tm_zone : tzname[local.tm_isdst > 0 ? 1 : 0];
}

int64_t MakeTimeLocal(int year, int month, int day, int hour, int minute, int second) {
    if (!FitsRecord(year, month)) return -1;
    struct tm record = FieldsRecord(year, month, day, hour, minute, second);
    return mktime(&record);
}

int64_t MakeTimeUTC(int year, int month, int day, int hour, int minute, int second) {
    // timegm reads the fields as UTC directly. Adding the zone offset to a local
    // mktime result goes wrong inside a daylight-saving gap and in zones whose
    // summer shift is not one hour.
    if (!FitsRecord(year, month)) return -1;
    struct tm record = FieldsRecord(year, month, day, hour, minute, second);
    record.tm_isdst = 0;
    return timegm(&record);
}

int64_t MakeTime(struct tm* record) { return mktime(record); }

int64_t TimeNow(int64_t* now) {
    int64_t seconds = time(nullptr);
    if (now != nullptr) *now = seconds;
    return seconds;
}
