// Calendar conversions checked under several time zones, including zones whose
// offset or summer shift is not a whole hour.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/CalendarTime.h"

namespace {

// Sets TZ for the lifetime of the object and restores the previous value.
class ScopedZone {
   public:
    explicit ScopedZone(const char* zone) {
        const char* old = std::getenv("TZ");
        had_old_ = old != nullptr;
        if (had_old_) old_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedZone() {
        if (had_old_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

   private:
    bool had_old_ = false;
    std::string old_;
};

const char* const kZones[] = {
    "UTC",          "Europe/Berlin",   "America/New_York", "Australia/Lord_Howe",
    "Asia/Kolkata", "Pacific/Chatham", "America/St_Johns", "Pacific/Kiritimati",
};

class CalendarZoneTest : public testing::TestWithParam<const char*> {};

TEST_P(CalendarZoneTest, MakeTimeUTCIgnoresTheZone) {
    ScopedZone zone(GetParam());
    EXPECT_EQ(946684800, MakeTimeUTC(2000, 1, 1, 0, 0, 0));
    EXPECT_EQ(1616898600, MakeTimeUTC(2021, 3, 28, 2, 30, 0));  // a gap in Berlin
    EXPECT_EQ(1625097600, MakeTimeUTC(2021, 7, 1, 0, 0, 0));    // summer in the north
    EXPECT_EQ(MakeTimeUTC(2022, 1, 1, 0, 0, 0), MakeTimeUTC(2021, 13, 1, 0, 0, 0));
    EXPECT_EQ(MakeTimeUTC(2021, 3, 1, 0, 0, 0), MakeTimeUTC(2021, 2, 29, 0, 0, 0));
    // Years and months the record cannot hold (found through a log's timestamp).
    for (auto make : {&MakeTimeUTC, &MakeTimeLocal}) {
        EXPECT_EQ(-1, make(INT_MIN, 1, 1, 0, 0, 0));
        EXPECT_EQ(-1, make(INT_MIN + 1899, 1, 1, 0, 0, 0));
        EXPECT_EQ(-1, make(2024, INT_MIN, 1, 0, 0, 0));
    }
}

TEST_P(CalendarZoneTest, LocalAndUTCDifferByTheOffsetInForce) {
    ScopedZone zone(GetParam());
    const int fields[][3] = {{2000, 1, 1}, {2021, 7, 1}, {2023, 10, 15}};
    for (const auto& f : fields) {
        int64_t local = MakeTimeLocal(f[0], f[1], f[2], 12, 0, 0);
        int64_t utc = MakeTimeUTC(f[0], f[1], f[2], 12, 0, 0);
        time_t t = static_cast<time_t>(local);
        struct tm record;
        localtime_r(&t, &record);
        EXPECT_EQ(record.tm_gmtoff, utc - local) << GetParam() << " " << f[0] << "-" << f[1];
        EXPECT_EQ(12, record.tm_hour);
    }
}

TEST_P(CalendarZoneTest, CalendarFromSecondsMatchesTheLocalFields) {
    ScopedZone zone(GetParam());
    CalendarTime now;
    CalendarNow(&now);
    EXPECT_EQ(0, now.microseconds % 1000);
    EXPECT_GE(now.microseconds, 0);
    EXPECT_LT(now.microseconds, 1000000);

    time_t t = static_cast<time_t>(now.seconds);
    struct tm record;
    localtime_r(&t, &record);
    EXPECT_EQ(record.tm_year + 1900, now.year);
    EXPECT_EQ(record.tm_mon + 1, now.month);
    EXPECT_EQ(record.tm_mday, now.day);
    EXPECT_EQ(record.tm_hour, now.hour);
    EXPECT_EQ(record.tm_yday + 1, now.dayOfYear);
    EXPECT_STREQ(record.tm_zone, now.zoneName);
}

INSTANTIATE_TEST_SUITE_P(Zones, CalendarZoneTest, testing::ValuesIn(kZones),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (c == '/') c = '_';
                             return name;
                         });

TEST(CalendarTime, FieldsNamesAndCounts) {
    ScopedZone zone("UTC");
    struct Case {
        int64_t seconds;
        int weekday;
        const char* weekday_name;
        const char* month_name;
        int day_of_year;
    } cases[] = {
        {946771200, 1, "Sun", "Jan", 2},     // 2000-01-02, a Sunday
        {1609372800, 5, "Thu", "Dec", 366},  // 2020-12-31, leap year
        {1640908800, 6, "Fri", "Dec", 365},  // 2021-12-31
        {0, 5, "Thu", "Jan", 1},
    };
    for (const Case& c : cases) {
        CalendarTime result;
        CalendarFromSeconds(c.seconds, 5000, &result);
        EXPECT_EQ(c.seconds, result.seconds);
        EXPECT_EQ(5000, result.microseconds);
        EXPECT_EQ(c.weekday, result.weekday) << c.seconds;
        EXPECT_STREQ(c.weekday_name, result.weekdayName);
        EXPECT_STREQ(c.month_name, result.monthName);
        EXPECT_EQ(c.day_of_year, result.dayOfYear);
        EXPECT_EQ(0, result.dst);
    }
}

TEST(CalendarTime, SummerTimeFlagAndZoneName) {
    {
        ScopedZone zone("Europe/Berlin");
        CalendarTime summer, winter;
        CalendarFromSeconds(1625097600, 0, &summer);  // 2021-07-01
        CalendarFromSeconds(1609459200, 0, &winter);  // 2021-01-01
        EXPECT_GT(summer.dst, 0);
        EXPECT_STREQ("CEST", summer.zoneName);
        EXPECT_EQ(0, winter.dst);
        EXPECT_STREQ("CET", winter.zoneName);
        EXPECT_EQ(2, summer.hour);
        EXPECT_EQ(1, winter.hour);
    }
    {
        ScopedZone zone("Australia/Lord_Howe");
        CalendarTime summer;
        CalendarFromSeconds(946684800, 0, &summer);  // 2000-01-01 00:00 UTC = 11:00 local
        EXPECT_GT(summer.dst, 0);
        EXPECT_EQ(11, summer.hour);
        EXPECT_EQ(0, summer.minute);
    }
}

TEST(CalendarTime, TimeNowStoresThroughThePointer) {
    int64_t stored = 0;
    int64_t now = TimeNow(&stored);
    EXPECT_EQ(now, stored);
    EXPECT_GT(now, 1600000000);
    EXPECT_GE(TimeNow(nullptr), now);
}

}  // namespace
