#include "testsupport/CalendarTestSupport.h"
#include "values/ValueArith.h"

#include <gtest/gtest.h>

using namespace devev;
using namespace devev::calendartest;

// Workdays are counted in closed form (whole weeks, then a few single days). These tests hold
// the closed form to the plain reading of the rules, one calendar day at a time with the
// calendar's own weekend test, over every start weekday, both directions and three weekend
// rules: Saturday and Sunday (en_US), Friday and Saturday (he_IL), Sunday alone (en_IN).

namespace {

struct Setting
{
    const char *zone;
    const char *locale;
};

const Setting settings[] = {
    {"America/New_York", "en_US"}, // with a daylight-saving change inside the ranges
    {"Asia/Jerusalem", "he_IL"},
    {"Asia/Kolkata", "en_IN"},
};

// The date `count` workdays from `date`, one day at a time: each step that lands on a day that
// is not a weekend day counts, until |count| have been counted.
CalendarDate walkWorkdays(const CalendarDate &date, std::int64_t count,
                          const platform::Calendar &cal)
{
    Instant instant = date.date(cal);
    const std::int64_t step = count > 0 ? 1 : -1;
    for (std::int64_t counted = 0; counted != count;) {
        instant = *cal.adding(platform::CalendarUnit::day, step, instant);
        if (!*cal.isWeekend(instant))
            counted += step;
    }
    return *CalendarDate::from(instant, cal);
}

// Working days from `a` to `b`, one day at a time from the earlier date: stop once the stepped
// instant is more than an hour past the later one; count the days that are no weekend days.
std::int64_t walkCount(const CalendarDate &a, const CalendarDate &b, const platform::Calendar &cal)
{
    Instant earlier = a.date(cal);
    Instant later = b.date(cal);
    std::int64_t sign = 1;
    if (earlier > later) {
        std::swap(earlier, later);
        sign = -1;
    }
    std::int64_t count = 0;
    Instant instant = earlier;
    while (true) {
        instant = *cal.adding(platform::CalendarUnit::day, 1, instant);
        if (instant.secondsSince1970 > later.secondsSince1970 + 3600)
            break;
        if (!*cal.isWeekend(instant))
            ++count;
    }
    return count * sign;
}

CalendarDate plusDays(const CalendarDate &date, std::int64_t days, const platform::Calendar &cal)
{
    return *CalendarDate::from(*cal.adding(platform::CalendarUnit::day, days, date.date(cal)), cal);
}

} // namespace

TEST(Workdays, ShiftsMatchTheDayByDayWalk)
{
    for (const Setting &setting : settings) {
        const EvalContext ctx = context(setting.zone, setting.locale);
        const CalendarDate first = day(2024, 2, 26); // a fortnight and more around 10 March
        for (std::int64_t offset = 0; offset < 21; ++offset) {
            const CalendarDate start = plusDays(first, offset, ctx.calendar);
            for (std::int64_t count = -30; count <= 30; ++count) {
                const auto closed
                    = ValueArith::shift(start, q(static_cast<double>(count), "workday"), 1, ctx);
                ASSERT_TRUE(closed) << closed.error().message;
                EXPECT_EQ(*closed, count == 0 ? start : walkWorkdays(start, count, ctx.calendar))
                    << setting.locale << " " << start.month << "-" << start.day << " + " << count;
                // The same move written as a subtraction.
                const auto back
                    = ValueArith::shift(start, q(static_cast<double>(-count), "workday"), -1, ctx);
                EXPECT_EQ(*back, *closed) << setting.locale << " " << count;
            }
        }
    }
}

TEST(Workdays, LongShiftsMatchTheWalk)
{
    for (const Setting &setting : settings) {
        const EvalContext ctx = context(setting.zone, setting.locale);
        for (std::int64_t count : {97, -97, 365, -365, 1001, -1001}) {
            const CalendarDate start = day(2024, 6, 4);
            EXPECT_EQ(*ValueArith::shift(start, q(static_cast<double>(count), "workday"), 1, ctx),
                      walkWorkdays(start, count, ctx.calendar))
                << setting.locale << " " << count;
        }
    }
}

TEST(Workdays, CountsMatchTheDayByDayWalk)
{
    for (const Setting &setting : settings) {
        const EvalContext ctx = context(setting.zone, setting.locale);
        const CalendarDate first = day(2024, 2, 26);
        for (std::int64_t i = 0; i < 24; ++i) {
            const CalendarDate a = plusDays(first, i, ctx.calendar);
            for (std::int64_t j = 0; j < 40; ++j) {
                const CalendarDate b = plusDays(first, j, ctx.calendar);
                EXPECT_EQ(ValueArith::workdaysBetween(a, b, ctx), walkCount(a, b, ctx.calendar))
                    << setting.locale << " " << a.month << "-" << a.day << " to " << b.month << "-"
                    << b.day;
            }
        }
        const CalendarDate start = day(2024, 6, 4);
        const CalendarDate far = plusDays(start, 1234, ctx.calendar);
        EXPECT_EQ(ValueArith::workdaysBetween(start, far, ctx),
                  walkCount(start, far, ctx.calendar));
        EXPECT_EQ(ValueArith::workdaysBetween(far, start, ctx),
                  walkCount(far, start, ctx.calendar));
    }
}

TEST(Workdays, ShiftAndCountAgree)
{
    // n workdays on from a date, the count back to it is n (a working day is always reached).
    const EvalContext ctx = context("UTC", "en_US");
    const CalendarDate saturday = day(2024, 6, 8);
    for (std::int64_t n : {1, 2, 5, 6, 10, 260}) {
        const auto reached
            = ValueArith::shift(saturday, q(static_cast<double>(n), "workday"), 1, ctx);
        EXPECT_EQ(ValueArith::workdaysBetween(saturday, *reached, ctx), n);
        EXPECT_EQ(ValueArith::workdaysBetween(*reached, saturday, ctx), -n);
    }
}
