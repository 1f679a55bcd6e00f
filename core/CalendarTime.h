// Calendar time: the current local time broken down with month and weekday
// names, and conversion of calendar fields to seconds since 1970 read as local
// time or as UTC. Built on the C library's clock and time-zone data; the C
// library's own gmtime_r/localtime_r are used as they are, never redefined.
#pragma once

#include <cstdint>
#include <ctime>

struct CalendarTime {
    int64_t seconds;          // since 1970-01-01 00:00:00 UTC
    int32_t microseconds;     // within the second, a multiple of 1000
    int32_t second;           // 0-60
    int32_t minute;           // 0-59
    int32_t hour;             // 0-23
    int32_t day;              // day of the month, 1-31
    int32_t month;            // 1-12
    const char* monthName;    // "Jan" ... "Dec" (static)
    int32_t year;             // full year
    int32_t weekday;          // 1-7, 1 = Sunday
    const char* weekdayName;  // "Sun" ... "Sat" (static)
    int32_t dayOfYear;        // 1-366
    int32_t dst;              // positive when daylight saving is in effect
    const char* zoneName;     // the zone's name for that moment (not owned)
};

// Fills |result| with the current local time.
void CalendarNow(CalendarTime* result);

// Fills |result| with the local time of |seconds| since 1970 and the given
// microseconds; CalendarNow is this over the clock.
void CalendarFromSeconds(int64_t seconds, int32_t microseconds, CalendarTime* result);

// Seconds since 1970 of the fields read as local time; -1 when they cannot be
// represented. Out-of-range fields are normalised (month 13 is January of the
// next year).
int64_t MakeTimeLocal(int year, int month, int day, int hour, int minute, int second);

// Seconds since 1970 of the fields read as UTC, whatever the local zone; -1 when
// they cannot be represented. Normalises fields like MakeTimeLocal.
int64_t MakeTimeUTC(int year, int month, int day, int hour, int minute, int second);

// mktime of |record| as local time; normalises the record.
int64_t MakeTime(struct tm* record);

// The current seconds since 1970, also stored through |now| when given.
int64_t TimeNow(int64_t* now);
