#pragma once

#include <cstdint>
#include <string>

#include "platform/TimeZone.h"
#include "values/Instant.h"

namespace devev {

// A date without a time of day.
struct CalendarDate
{
    std::int64_t year = 1970;
    std::int64_t month = 1;
    std::int64_t day = 1;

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
