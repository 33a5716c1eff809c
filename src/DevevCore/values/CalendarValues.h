#pragma once

#include "platform/Calendar.h"
#include "platform/TimeZone.h"
#include "support/CalcError.h"
#include "support/Instant.h"

#include <cstdint>
#include <string>

namespace devev {

// A date without a time of day. The plain initializer stores what it is given; dates from user
// input go through `make`, and every date the arithmetic makes is a real day of the calendar.
struct CalendarDate
{
    std::int64_t year = 1970;
    std::int64_t month = 1;
    std::int64_t day = 1;

    // The date if the calendar has that day, else "Invalid date" (month 13, day 0, 31 April,
    // 29 February 2023).
    static Calc<CalendarDate> make(std::int64_t year, std::int64_t month, std::int64_t day,
                                   const platform::Calendar &calendar);

    // Noon of the day in the calendar's zone: the instant a date stands for in arithmetic. For a
    // day the calendar cannot form (only a date built by hand can be one) the instant is NaN,
    // which every calendar operation refuses ("Date out of range").
    Instant date(const platform::Calendar &calendar) const;

    // The calendar's day of the instant; "Date out of range" for an instant that is not finite or
    // lies beyond the calendar's span.
    static Calc<CalendarDate> from(Instant instant, const platform::Calendar &calendar);

    bool operator==(const CalendarDate &) const = default;
};

// A time of day: seconds after midnight (0 ≤ seconds < 86400) and whole days after the day it
// refers to (11 pm + 3 hours is 2:00 with day offset 1).
struct ClockTime
{
    double seconds = 0;
    std::int64_t dayOffset = 0;

    ClockTime() = default;
    // Normalises: 25 hours become 1:00 with one more day; −1 hour becomes 23:00 a day earlier.
    // The seconds must be finite and the day count must fit 64 bits: callers check both.
    ClockTime(double seconds, std::int64_t dayOffset);

    bool operator==(const ClockTime &) const = default;
};

// An instant shown in a time zone, with the place or zone name shown after it and the days the
// local date lies after (or before) the day the time was first read in.
struct ZonedTime
{
    Instant date;
    platform::TimeZone zone;
    std::string label;
    std::int64_t dayShift = 0;

    bool operator==(const ZonedTime &) const = default;
};

} // namespace devev
