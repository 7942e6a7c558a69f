/*
 * Checks conversions between calendar dates and day numbers, and between times of day and clock
 * numbers. Fixed samples pin both scales, and a walk over the full day range tests the two date
 * conversions against an independently advanced calendar. The last test compares the current day
 * and time with the system's local time.
 */
#include <gtest/gtest.h>

#include "platform/runtime/dates.h"

#include <ctime>

using namespace kel::rt;

TEST(Dates, KnownDayNumbers) {
    struct Case { int y, m, d; LONG day; };
    // Day 4 is the first valid one, 1 January 1801, so number 0 would fall on 28 December 1800.
    const Case cases[] = {
        {1801, 1, 1, 4}, {2009, 12, 31, 76339}, {2019, 3, 31, 79716}, {9999, 12, 31, kLastDay},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dayNumber(c.y, c.m, c.d), c.day);
        EXPECT_EQ(civilDate(c.day), (CivilDate{c.y, c.m, c.d}));
    }
    // The weekday agrees with the day number modulo 7, Sunday being 0: 79716 = 7 * 11388.
    EXPECT_EQ(dayOfWeek(79716), 0);  // 31 March 2019 was a Sunday
    EXPECT_EQ(dayOfWeek(4), 4);      // 1 January 1801 was a Thursday
}

TEST(Dates, LeapYearsAndInvalidDates) {
    EXPECT_FALSE(isLeapYear(1900));
    EXPECT_TRUE(isLeapYear(2000));
    EXPECT_TRUE(isLeapYear(2020));
    EXPECT_FALSE(isLeapYear(2019));
    EXPECT_THROW(dayNumber(1900, 2, 29), DateError);
    EXPECT_EQ(dayNumber(2000, 2, 29) + 1, dayNumber(2000, 3, 1));
    // 1900 is divisible by 100 but not by 400, so 28 February is followed directly by 1 March.
    EXPECT_EQ(dayNumber(1900, 3, 1) - dayNumber(1900, 2, 28), 1);
    EXPECT_EQ(dayNumber(2001, 1, 1) - dayNumber(2000, 1, 1), 366);
    for (const CivilDate& bad : {CivilDate{2019, 4, 31}, CivilDate{2019, 13, 1}, CivilDate{2019, 0, 1},
                                 CivilDate{2019, 1, 0}, CivilDate{1800, 12, 31}, CivilDate{10000, 1, 1}})
        EXPECT_THROW(dayNumber(bad), DateError) << bad.year << "-" << bad.month << "-" << bad.day;
    EXPECT_THROW(civilDate(0), DateError);
    EXPECT_THROW(civilDate(kLastDay + 1), DateError);
    EXPECT_THROW(dayOfWeek(-1), DateError);
}

TEST(Dates, EveryDayFollowsTheCalendar) {
    // Walk the calendar independently of the conversion and check both directions on every day.
    CivilDate expect{1801, 1, 1};
    for (LONG day = kFirstDay; day <= kLastDay; ++day) {
        CivilDate got = civilDate(day);
        // Stops at the first mismatch; a systematic error could otherwise report millions of
        // failures.
        if (got != expect) {
            ADD_FAILURE() << "day " << day << " is " << got.year << "-" << got.month << "-" << got.day;
            return;
        }
        if (dayNumber(got) != day) {
            ADD_FAILURE() << "day " << day << " does not round trip";
            return;
        }
        if (++expect.day > daysInMonth(expect.year, expect.month)) {
            expect.day = 1;
            if (++expect.month > 12) {
                expect.month = 1;
                ++expect.year;
            }
        }
    }
}

// A clock number is the hundredths of a second since midnight plus 1, which keeps 0 out of range:
// 17:05:09 is 61509 seconds, giving 6150901.
TEST(Clock, NumbersAndTimes) {
    EXPECT_EQ(clockNumber(0, 0, 0, 0), 1);
    EXPECT_EQ(clockNumber(23, 59, 59, 99), 8640000);
    EXPECT_EQ(clockNumber(17, 5, 9), 6150901);
    EXPECT_EQ(clockTime(6150901), (ClockTime{17, 5, 9, 0}));
    EXPECT_EQ(clockTime(8640000), (ClockTime{23, 59, 59, 99}));
    for (LONG c = 1; c <= kLastClock; c += 997) EXPECT_EQ(clockNumber(clockTime(c)), c);
    EXPECT_THROW(clockNumber(24, 0, 0), DateError);
    EXPECT_THROW(clockNumber(12, 60, 0), DateError);
    EXPECT_THROW(clockNumber(12, 0, 0, 100), DateError);
    EXPECT_THROW(clockTime(0), DateError);
    EXPECT_THROW(clockTime(kLastClock + 1), DateError);
}

TEST(Clock, TodayAndClockAreLocalTime) {
    for (int attempt = 0; attempt < 2; ++attempt) {  // a second try if midnight passes in between
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        LONG day = today();
        // Qualified because the C library's clock() from <ctime> would make the plain name
        // ambiguous.
        LONG c = kel::rt::clock();
        CivilDate d = civilDate(day);
        if (d != CivilDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday}) continue;
        ClockTime t = clockTime(c);
        int secondsThen = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
        int secondsNow = t.hour * 3600 + t.minute * 60 + t.second;
        // The system time was read first, so the clock may be equal or slightly later, and 2
        // seconds of delay are allowed.
        EXPECT_GE(secondsNow, secondsThen);
        EXPECT_LE(secondsNow - secondsThen, 2);
        return;
    }
    ADD_FAILURE() << "today() does not match the local date";
}
