/*
 * Converts calendar dates and times of day to the runtime's LONG numbers and back. Dates pass
 * through a count of days from 1 March of year 0, shifted by kEpoch to the runtime's numbering.
 * The validity checks stand in front of the conversions, which throw DateError instead of
 * adjusting a bad value, and the current date and time go through the same checked conversions.
 */
#include "platform/runtime/dates.h"

#include <ctime>
#include <string>
#include <sys/time.h>

namespace kel::rt {
namespace {

// Days from 1 March of year 0 (proleptic Gregorian) to the given date; the usual era arithmetic.
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
    // January and February count to the previous year, which puts the leap day at the very end of
    // a counted year.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // Months count from March as 0, and (153 * month + 2) / 5 is the number of days before the
    // month: 31 for April, 61 for May.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe;
}

// Calls daysFromCivil directly because dayNumber would refuse a date in 1800.
const int64_t kEpoch = daysFromCivil(1800, 12, 28);

std::string dateText(int y, int m, int d) {
    return std::to_string(y) + "-" + std::to_string(m) + "-" + std::to_string(d);
}

}  // namespace

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The 0 makes isValidDate refuse any day of such a month, and the return keeps the table index
    // in range.
    if (month < 1 || month > 12) return 0;
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

bool isValidDate(int year, int month, int day) {
    return year >= 1801 && year <= 9999 && day >= 1 && day <= daysInMonth(year, month);
}

bool isValidDay(LONG day) { return day >= kFirstDay && day <= kLastDay; }

bool isValidTime(int hour, int minute, int second, int hundredths) {
    return hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60 &&
           hundredths >= 0 && hundredths < 100;
}

bool isValidClock(LONG clock) { return clock >= 1 && clock <= kLastClock; }

LONG dayNumber(int year, int month, int day) {
    if (!isValidDate(year, month, day)) throw DateError("not a valid date: " + dateText(year, month, day));
    return static_cast<LONG>(daysFromCivil(year, month, day) - kEpoch);
}

LONG dayNumber(const CivilDate& date) { return dayNumber(date.year, date.month, date.day); }

CivilDate civilDate(LONG day) {
    if (!isValidDay(day)) throw DateError("not a valid day number: " + std::to_string(day));
    const int64_t z = day + kEpoch;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Takes the leap days out before dividing by 365. On the last day of an era, 146096, this
    // gives 145999 / 365 = 399, where the plain division would give 400.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    // Undoes the March-based year: January and February belong to the next calendar year.
    const int64_t y = yoe + era * 400 + (m <= 2);
    return {static_cast<int>(y), static_cast<int>(m), static_cast<int>(d)};
}

int dayOfWeek(LONG day) {
    if (!isValidDay(day)) throw DateError("not a valid day number: " + std::to_string(day));
    // Day 0 was a Sunday, so the remainder is the weekday directly: 79716, 31 March 2019, gives 0.
    return day % 7;
}

LONG clockNumber(int hour, int minute, int second, int hundredths) {
    if (!isValidTime(hour, minute, second, hundredths))
        throw DateError("not a valid time: " + std::to_string(hour) + ":" + std::to_string(minute) + ":" +
                        std::to_string(second) + "." + std::to_string(hundredths));
    // The added one keeps 0 free for "no time"; 12:30:00.00 becomes 4500001.
    return ((hour * 60 + minute) * 60 + second) * 100 + hundredths + 1;
}

LONG clockNumber(const ClockTime& t) { return clockNumber(t.hour, t.minute, t.second, t.hundredths); }

ClockTime clockTime(LONG clock) {
    if (!isValidClock(clock)) throw DateError("not a valid clock number: " + std::to_string(clock));
    LONG c = clock - 1;
    // An hour has 360000 hundredths, a minute 6000 and a second 100: 4500000 gives hour 12 and 750
    // % 60 = minute 30.
    return {c / 360000, c / 6000 % 60, c / 100 % 60, c % 100};
}

LONG today() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0.
    return dayNumber(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

LONG clock() {
    timeval tv{};
    // Seconds and fraction come from one reading, so they belong to the same instant.
    gettimeofday(&tv, nullptr);
    std::time_t now = tv.tv_sec;
    std::tm local{};
    localtime_r(&now, &local);
    // A leap second (tm_sec 60) is held at 59 so that the answer is always a valid clock number.
    int sec = local.tm_sec > 59 ? 59 : local.tm_sec;
    return clockNumber(local.tm_hour, local.tm_min, sec, static_cast<int>(tv.tv_usec / 10000));
}

}  // namespace kel::rt
