// ZKBTime: calendar fields in local time or at an offset from UTC, the local offset, and
// calendar fields back to time values. The local zone is pinned through TZ for each test.
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "tests/builtins/LibraryFixture.h"

namespace {

// SetUp and TearDown bracket each test: the caller's TZ is saved, Berlin replaces it, and TearDown
// restores the saved value or removes TZ when there was none.
class TimeTest : public LibraryFixture {
   protected:
    TimeTest() : LibraryFixture(ZKB_TIME_LIBRARY) {}
    // The zone is switched before the base set-up runs, so the library starts with Berlin already
    // in effect.
    void SetUp() override {
        // The string getenv returns may be overwritten by the setenv that follows, so its text is
        // copied into saved_tz_ at once.
        const char* tz = std::getenv("TZ");
        if (tz) saved_tz_ = tz;
        SetZone("Europe/Berlin");
        LibraryFixture::SetUp();
    }
    void TearDown() override {
        if (saved_tz_) {
            setenv("TZ", saved_tz_->c_str(), 1);
        } else {
            // With no saved value, TZ is removed rather than set to an empty string, so the
            // process goes back to its own default zone.
            unsetenv("TZ");
        }
        // tzset makes the C library read TZ again; without it, local-time conversions in the next
        // test could still use Berlin or a zone set by one of the cases.
        tzset();
    }
    // Overwrite is 1, so an existing TZ is replaced, and tzset follows so the very next conversion
    // uses the new zone.
    static void SetZone(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
    }
    // The field name is appended to "time_t_", so Field("hour", 0, zone) calls time_t_hour with
    // the time and the zone value.
    int Field(const char* field, int time, ScriptValue zone) {
        return CallInteger(std::string("time_t_") + field, {Integer(time), zone});
    }
    int Make(int year, int month, int day, int hour, int minute, int second, ScriptValue zone) {
        return CallInteger("mktime_t", {Integer(year), Integer(month), Integer(day), Integer(hour),
                                        Integer(minute), Integer(second), zone});
    }

    // Empty when TZ was unset at SetUp, which TearDown must tell apart from a TZ set to an empty
    // string.
    std::optional<std::string> saved_tz_;
};

// A zone is a number of hours east of UTC, or local, Local or LOCAL for the local zone. For
// example, "-3.5" at 86400 is 86400 - 12600 = 73800 seconds, which is 20:30 on 1 January, and
// "5.5" at 0 is 19800 seconds, which is 05:30. Weekdays count Sunday as 1, so Thursday is 5 and
// Saturday is 7.
TEST_F(TimeTest, FieldsInUtcAtAnOffsetAndInLocalTime) {
    const struct {
        const char* field;
        int time;
        const char* zone;
        int expected;
    } cases[] = {
        {"dayofweek", 0, "0", 5},      // 1970-01-01 was a Thursday
        {"dayofweek", 0, "LOCAL", 5},  // Berlin: 01:00 the same day
        {"hour", 0, "local", 1},
        {"hour", 0, "Local", 1},
        {"hour", 0, "5.5", 5},
        {"min", 0, "5.5", 30},
        {"hour", 86400, "-3.5", 20},
        {"min", 86400, "-3.5", 30},
        {"dayofmonth", 86400, "-3.5", 1},
        {"hour", 0, "", 0},  // empty and non-numeric zones mean UTC
        {"hour", 0, "locale", 0},
        {"year", 946684799, "0", 1999},
        {"year", 946684800, "0", 2000},
        {"month", 946684800, "0", 1},
        {"dayofmonth", 946684800, "0", 1},
        {"dayofyear", 946684800, "0", 1},
        {"dayofweek", 946684800, "0", 7},    // a Saturday
        {"dayofyear", 978220800, "0", 366},  // 2000-12-31
        {"sec", 59, "0", 59},
        {"hour", 1719835200, "local", 14},  // 2024-07-01 12:00 UTC, summer time
        {"hour", 1719835200, "2", 14},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Field(c.field, c.time, Text(c.zone)), c.expected)
            << c.field << " " << c.time << " " << c.zone;
    }
}

// Every row is negative once the zone offset is added: -86400 in Berlin becomes -82800, 0 at "-1"
// becomes -3600, and 2147483647 + 3600 goes past 32 bits. The expected values are zero fields with
// the offsets the first test shows: 1900 is added to the year, 1 to month, weekday and day of
// year, and nothing to day of month, hour and second.
TEST_F(TimeTest, TimesTheRuntimeCannotConvertGiveZeroFields) {
    const struct {
        int time;
        const char* zone;
    } cases[] = {
        {-1, "0"},
        {-86400, "local"},
        {0, "-1"},
        {2147483647, "1"},  // the shifted time wraps to a negative one
    };
    for (const auto& c : cases) {
        // The trace labels all seven expectations of a row with its time and zone.
        SCOPED_TRACE(std::to_string(c.time) + " " + c.zone);
        EXPECT_EQ(Field("year", c.time, Text(c.zone)), 1900);
        EXPECT_EQ(Field("month", c.time, Text(c.zone)), 1);
        EXPECT_EQ(Field("dayofmonth", c.time, Text(c.zone)), 0);
        EXPECT_EQ(Field("dayofweek", c.time, Text(c.zone)), 1);
        EXPECT_EQ(Field("dayofyear", c.time, Text(c.zone)), 1);
        EXPECT_EQ(Field("hour", c.time, Text(c.zone)), 0);
        EXPECT_EQ(Field("sec", c.time, Text(c.zone)), 0);
    }
}

// POSIX TZ strings give offsets west of UTC, so "CET-1" lies one hour east. The builtin reports
// hours east, which gives 1.0 for "CET-1" and -3.0 for "<-03>3".
TEST_F(TimeTest, TimezoneIsTheLocalOffsetInHours) {
    const struct {
        const char* zone;
        double hours;
    } cases[] = {
        {"UTC0", 0.0},
        {"CET-1", 1.0},
        {"<+0530>-5:30", 5.5},
        {"<-03>3", -3.0},
        {"XST-1XDT-2,J1/0,J365/25", 2.0},  // daylight saving all year
        // Lord Howe's half-hour daylight saving: the real offset, not standard time + 1 hour.
        {"<+1030>-10:30<+11>-11,J1/0,J365/25", 11.0},
    };
    for (const auto& c : cases) {
        SetZone(c.zone);
        // A double is needed to carry half-hour offsets such as 5.5 and 10.5.
        double hours = Call("timezone", {}).Double();
        EXPECT_EQ(hours, c.hours) << c.zone;
        // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign bit is checked on its own.
        EXPECT_EQ(std::signbit(hours), c.hours < 0) << c.zone;  // never -0.0
    }
}

// Fields are read as a time at the zone's offset and turned into UTC seconds. Midnight at "1" is
// 946684800 - 3600 = 946681200, and at "-5.5" it is 946684800 + 19800 = 946704600. Local time uses
// Berlin's offset for that date, so 2024-07-01 12:00 local is 1719835200 - 7200. The 2040 row is
// 2208988800 - 4294967296.
TEST_F(TimeTest, MktimeReadsFieldsInTheGivenZone) {
    const struct {
        int year, month, day, hour, minute, second;
        const char* zone;
        int expected;
    } cases[] = {
        {2000, 1, 1, 0, 0, 0, "0", 946684800},
        {2000, 1, 1, 0, 0, 0, "", 946684800},
        {2000, 1, 1, 0, 0, 0, "1", 946681200},
        {2000, 1, 1, 0, 0, 0, "-5.5", 946704600},
        {2000, 1, 1, 0, 0, 0, "LOCAL", 946681200},
        {2024, 7, 1, 12, 0, 0, "local", 1719828000},
        {2021, 13, 1, 0, 0, 0, "0", 1640995200},  // month 13 is January of the next year
        {1970, 1, 1, 0, 0, 0, "0", 0},
        {1970, 1, 1, 0, 0, 0, "1", -3600},
        {1969, 12, 31, 23, 59, 59, "0", -1},      // before 1970: not representable
        {1970, 1, 1, 0, 0, 0, "local", -1},       // 1969 in UTC
        {2040, 1, 1, 0, 0, 0, "0", -2085978496},  // the low 32 bits of 2208988800
        {3001, 1, 1, 0, 0, 0, "0", -1},
        {-2147483647, 1, 1, 0, 0, 0, "0", -1},
        {2000, -2147483647 - 1, 1, 0, 0, 0, "0", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Make(c.year, c.month, c.day, c.hour, c.minute, c.second, Text(c.zone)),
                  c.expected)
            << c.year << "-" << c.month << "-" << c.day << " " << c.zone;
    }
}

}  // namespace
