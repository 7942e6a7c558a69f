#pragma once
// The runtime's day numbers and clock numbers.
//
// A date is a LONG day number: days since 28 December 1800, so 1 January 1801 is day 4,
// 31 December 2009 is day 76339 and 31 March 2019 is day 79716. 0 means "no date". Valid day
// numbers run from 4 (1 January 1801) to kLastDay (31 December 9999).
//
// A time is a LONG clock number: hundredths of a second since midnight plus one, so 1 is
// 00:00:00.00 and 8640000 is 23:59:59.99. 0 means "no time".
//
// What callers may rely on:
// - dayNumber() and clockNumber() throw DateError naming the date or time when it is not a real
//   one (31 April, 29 February 1900, 24:00, a year outside 1801..9999); they never roll over.
// - civilDate() and clockTime() throw DateError for 0 and for numbers outside the valid range.
// - Leap years are the Gregorian ones: 2000 is a leap year, 1900 is not.
// - today() and clock() read the machine's local time. Call them qualified (kel::rt::clock()):
//   the C library has a ::clock of its own.
#include <cstdint>

#include "platform/runtime/error.h"
#include "platform/runtime/values.h"

namespace kel::rt {

class DateError : public kel::Error {
public:
    using kel::Error::Error;
};

struct CivilDate {
    int year = 0;   // 1801..9999
    int month = 0;  // 1..12
    int day = 0;    // 1..31
    friend bool operator==(const CivilDate&, const CivilDate&) = default;
};

struct ClockTime {
    int hour = 0;        // 0..23
    int minute = 0;      // 0..59
    int second = 0;      // 0..59
    int hundredths = 0;  // 0..99
    friend bool operator==(const ClockTime&, const ClockTime&) = default;
};

constexpr LONG kFirstDay = 4;          // 1 January 1801
constexpr LONG kLastDay = 2994626;     // 31 December 9999
constexpr LONG kLastClock = 8640000;   // 23:59:59.99

bool isLeapYear(int year);
int daysInMonth(int year, int month);  // 0 for a month outside 1..12
bool isValidDate(int year, int month, int day);  // also checks the year range 1801..9999
bool isValidDay(LONG day);  // kFirstDay..kLastDay
bool isValidTime(int hour, int minute, int second, int hundredths = 0);
bool isValidClock(LONG clock);  // 1..kLastClock

LONG dayNumber(int year, int month, int day);
LONG dayNumber(const CivilDate& date);
CivilDate civilDate(LONG day);
// 0 = Sunday .. 6 = Saturday (the runtime's day % 7); throws DateError for an invalid day.
int dayOfWeek(LONG day);

LONG clockNumber(int hour, int minute, int second, int hundredths = 0);
LONG clockNumber(const ClockTime& time);
ClockTime clockTime(LONG clock);

// Today's day number and the clock number of now, in local time.
LONG today();
LONG clock();

}  // namespace kel::rt
