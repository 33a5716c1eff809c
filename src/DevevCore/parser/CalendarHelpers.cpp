// Calendar helpers of the phrases: the hours between two places, the date of a value, ISO week
// numbers and the next, last or this weekday.

#include "parser/LineParser.h"
#include "values/ValueArith.h"

#include <cstdlib>

namespace devev {

MaybeValue LineParser::zoneDifference()
{
    DEVEV_CHECK(expect({"difference", "between"}));
    const auto first = zoneAt(p_);
    if (!first)
        return std::optional<Value>();
    markRange(p_, first->end, Role::unit);
    p_ = first->end;
    if (!eat({"and"}, Role::keyword) && !eat({"&"}, Role::op))
        return std::optional<Value>();
    const auto second = zoneAt(p_);
    if (!second || !isBoundary(second->end))
        return std::optional<Value>();
    markRange(p_, second->end, Role::unit);
    p_ = second->end;

    const Instant at = now();
    const auto firstOffset = first->zone.secondsFromUTC(at);
    const auto secondOffset = second->zone.secondsFromUTC(at);
    if (!firstOffset || !secondOffset)
        return fail("Date out of range");
    return Value(ValueArith::hours(static_cast<double>(std::llabs(*firstOffset - *secondOffset))));
}

Calc<CalendarDate> LineParser::date(const Value &value) const
{
    if (const CalendarDate *day = value.date())
        return *day;
    if (const Instant *instant = value.dateTime())
        return CalendarDate::from(*instant, env_.ctx.calendar);
    return fail("Expected a date");
}

std::int64_t LineParser::isoWeek(const CalendarDate &day) const
{
    const platform::Calendar &calendar = env_.ctx.calendar;
    // Every date the engine holds lies well inside the calendar's span, so the week is known.
    return calendar.isoWeekOfYear(day.date(calendar)).value_or(0);
}

CalendarDate LineParser::relativeWeekday(std::int64_t weekday, int direction) const
{
    const platform::Calendar &calendar = env_.ctx.calendar;
    const auto today = this->today(calendar);
    if (!today)
        return CalendarDate{};
    const Instant start = today->date(calendar);
    const auto fields = calendar.fields(start);
    if (!fields)
        return *today;
    if (direction == 0 && fields->weekday == weekday)
        return *today;
    // Weekdays repeat every seven days: the distance to the wanted one is 1 to 7 days.
    std::int64_t days
        = direction < 0 ? (fields->weekday - weekday + 7) % 7 : (weekday - fields->weekday + 7) % 7;
    if (days == 0)
        days = 7;
    const auto moved
        = calendar.adding(platform::CalendarUnit::day, direction < 0 ? -days : days, start);
    if (!moved)
        return *today;
    const auto day = CalendarDate::from(*moved, calendar);
    return day ? *day : *today;
}

} // namespace devev
