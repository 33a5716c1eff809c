/*
 * Turns calendar fields into dates and back, and brings clock times into a single day. `make`
 * checks input against the calendar, while `date` and `from` go between a day and an instant, with
 * noon standing for the day.
 */
#include "values/CalendarValues.h"

#include <cmath>
#include <limits>

namespace devev {

Calc<CalendarDate> CalendarDate::make(std::int64_t year, std::int64_t month, std::int64_t day,
                                      const platform::Calendar &calendar)
{
    if (month < 1 || month > 12 || day < 1)
        return fail("Invalid date");
    // The month's length is asked through its first day, which doesn't depend on the unchecked
    // day. For 29 February 2023 the calendar reports 28 days, so the date is refused.
    const auto firstNoon = calendar.instant({year, month, 1, 12, 0, 0});
    if (!firstNoon)
        return fail("Invalid date");
    const auto days = calendar.daysInMonth(*firstNoon);
    if (!days || day > *days)
        return fail("Invalid date");
    return CalendarDate{year, month, day};
}

Instant CalendarDate::date(const platform::Calendar &calendar) const
{
    return calendar.instant({year, month, day, 12, 0, 0})
        .value_or(Instant(std::numeric_limits<double>::quiet_NaN()));
}

Calc<CalendarDate> CalendarDate::from(Instant instant, const platform::Calendar &calendar)
{
    const auto fields = calendar.fields(instant);
    if (!fields)
        return fail("Date out of range");
    return CalendarDate{fields->year, fields->month, fields->day};
}

ClockTime::ClockTime(double seconds, std::int64_t dayOffset)
{
    const double total = static_cast<double>(dayOffset) * 86400.0 + seconds;
    // `floor` rounds towards earlier days: −3600 seconds gives day −1 and 82,800 seconds.
    const double days = std::floor(total / 86400.0);
    this->seconds = total - days * 86400.0;
    // Rounding of the subtraction can land exactly on a whole day, or a hair below midnight.
    if (this->seconds < 0)
        this->seconds = 0;
    // A total of −1e−20 gives day −1 and a remainder that rounds to 86,400, which becomes 0
    // seconds on day 0.
    if (this->seconds >= 86400.0) {
        this->seconds -= 86400.0;
        this->dayOffset = static_cast<std::int64_t>(days) + 1;
    } else {
        this->dayOffset = static_cast<std::int64_t>(days);
    }
}

} // namespace devev
