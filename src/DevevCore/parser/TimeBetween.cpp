// Spans of time asked for in a unit: "days since June 1", "weeks until …", "hours between 9:00
// and 17:30", "months from … to …", "workdays until …", "days in February 2024", "days in q1",
// "hours in a week".

#include "parser/LineParser.h"
#include "parser/ParserScopes.h"
#include "units/Units.h"
#include "values/Arith.h"
#include "values/ValueArith.h"

#include <cmath>

namespace devev {

namespace {

// Spans in these units are counted between instants; the others between calendar days.
bool countsTimeOfDay(std::string_view unitId)
{
    return unitId == "h" || unitId == "min" || unitId == "s";
}

bool isYearToken(const Token &token)
{
    return token.kind == Token::Kind::number && token.number >= 1000 && token.number <= 9999;
}

} // namespace

const std::vector<std::pair<std::string_view, std::string_view>> &LineParser::timeUnitWords()
{
    static const std::vector<std::pair<std::string_view, std::string_view>> table = {
        {"days", "d"},      {"day", "d"},     {"weeks", "wk"},
        {"months", "mo"},   {"years", "yr"},  {"hours", "h"},
        {"minutes", "min"}, {"seconds", "s"}, {"workdays", "workday"},
    };
    return table;
}

MaybeValue LineParser::timeBetweenPhrase(std::string_view unitId, const std::string &w)
{
    const EvalContext &ctx = env_.ctx;
    // Today, or the instant itself for a span that counts the time of day; the instant is read
    // only when "since" or "until" needs it, so that "hours between 9:00 and 17:30" does not
    // depend on the clock.
    std::optional<Value> today;
    if (!countsTimeOfDay(unitId)) {
        DEVEV_TRY(day, this->today(ctx.calendar));
        today = Value(day);
    }
    auto now = [&] { return today ? *today : Value(this->now()); };
    mark(p_, Role::unit);
    auto stepOverBoth = [&] {
        mark(p_ + 1, Role::keyword);
        p_ += 2;
    };

    if (w == "since") {
        stepOverBoth();
        DEVEV_TRY(since, parseAdditive());
        DEVEV_TRY(result, span(since, now(), unitId));
        return result;
    }
    // "to" after a value is a conversion ("3 + days to …" is not this phrase).
    if (w == "till" || w == "until" || (w == "to" && !sawValue_)) {
        stepOverBoth();
        DEVEV_TRY(until, parseAdditive());
        DEVEV_TRY(result, span(now(), until, unitId));
        return result;
    }
    if (w == "between" || w == "from") {
        const std::string_view separator = w == "between" ? "and" : "to";
        stepOverBoth();
        DEVEV_TRY(from, expressionBefore({separator}));
        DEVEV_CHECK(expect({separator}));
        DEVEV_TRY(to, parseAdditive());
        DEVEV_TRY(result, span(from, to, unitId));
        // "between" has no direction; "from … to …" has.
        if (const Quantity *q = result.quantity(); q && w == "between") {
            Quantity unsigned_ = *q;
            unsigned_.value = std::fabs(unsigned_.value);
            return Value(std::move(unsigned_));
        }
        return result;
    }
    if (w == "in") {
        stepOverBoth();
        if (unitId == "d") {
            DEVEV_TRY(days, daysInPhrase());
            if (days)
                return days;
        }
        // "hours in a week": the value after "in" in the span's unit.
        DEVEV_TRY(value, parseAdditive());
        DEVEV_TRY(converted, convert(value, CompoundUnit(Units::unit(unitId), 1), "to"));
        return converted;
    }
    return std::optional<Value>();
}

MaybeValue LineParser::daysInPhrase()
{
    const platform::Calendar &calendar = env_.ctx.calendar;
    // The days of one month: the calendar's count for the month that holds noon of its first day.
    auto daysOfMonth = [&](std::int64_t year, std::int64_t month) -> Calc<std::int64_t> {
        auto noon = calendar.instant(platform::DateComponents{year, month, 1, 12, 0, 0});
        auto days = noon ? calendar.daysInMonth(*noon) : std::nullopt;
        if (!days)
            return fail("Date out of range");
        return *days;
    };
    auto daysOfMonths
        = [&](std::int64_t year, std::int64_t first, std::int64_t last) -> Calc<std::int64_t> {
        std::int64_t total = 0;
        for (std::int64_t month = first; month <= last; ++month) {
            DEVEV_TRY(days, daysOfMonth(year, month));
            total += days;
        }
        return total;
    };
    // The year after a month or a quarter, else this year.
    auto yearAfter = [&]() -> Calc<std::int64_t> {
        const Token &token = tok(p_);
        if (p_ < tokenCount() && isYearToken(token)) {
            mark(p_, Role::number);
            ++p_;
            return static_cast<std::int64_t>(token.number);
        }
        DEVEV_TRY(today, this->today(calendar));
        return today.year;
    };
    auto inDays = [](std::int64_t days) {
        return Value(Quantity(static_cast<double>(days), CompoundUnit(Units::unit("d"), 1)));
    };

    if (const std::string *w = word(p_)) {
        if (const auto month = WordTables::months().find(*w); month != WordTables::months().end()) {
            mark(p_, Role::number);
            ++p_;
            DEVEV_TRY(year, yearAfter());
            DEVEV_TRY(days, daysOfMonth(year, month->second));
            return inDays(days);
        }
        if (w->size() == 2 && (*w)[0] == 'q' && (*w)[1] >= '1' && (*w)[1] <= '4') {
            const std::int64_t quarter = (*w)[1] - '0';
            mark(p_, Role::number);
            ++p_;
            DEVEV_TRY(year, yearAfter());
            DEVEV_TRY(days, daysOfMonths(year, 3 * quarter - 2, 3 * quarter));
            return inDays(days);
        }
        return std::optional<Value>();
    }
    const Token &token = tok(p_);
    if (p_ < tokenCount() && isYearToken(token) && token.number == std::floor(token.number)
        && isBoundary(p_ + 1)) {
        mark(p_, Role::number);
        ++p_;
        DEVEV_TRY(days, daysOfMonths(static_cast<std::int64_t>(token.number), 1, 12));
        return inDays(days);
    }
    return std::optional<Value>();
}

Calc<Value> LineParser::span(const Value &a, const Value &b, std::string_view unitId) const
{
    const EvalContext &ctx = env_.ctx;
    const platform::Calendar &calendar = ctx.calendar;
    const CompoundUnit unit(Units::unit(unitId), 1);

    if (unitId == "workday") {
        DEVEV_TRY(from, date(a));
        DEVEV_TRY(to, date(b));
        return Value(
            Quantity(static_cast<double>(ValueArith::workdaysBetween(from, to, ctx)), unit));
    }

    if (a.date() && b.date()) {
        const CalendarDate &from = *a.date();
        const CalendarDate &to = *b.date();
        if (unitId == "mo" || unitId == "yr") {
            const auto count = calendar.difference(unitId == "mo" ? platform::CalendarUnit::month
                                                                  : platform::CalendarUnit::year,
                                                   from.date(calendar), to.date(calendar));
            if (!count)
                return fail("Date out of range");
            return Value(Quantity(static_cast<double>(*count), unit));
        }
        const Quantity days(static_cast<double>(ValueArith::daysBetween(from, to, ctx)),
                            CompoundUnit(Units::unit("d"), 1));
        DEVEV_TRY(converted, Arith::convert(days, unit, ctx));
        return Value(std::move(converted));
    }

    // In hours, minutes or seconds a clock time is that time today and a date the start of its
    // day, so that "hours since 9am" and "minutes until June 1" count from the moment meant.
    auto asInstant = [&](const Value &value) -> Calc<Value> {
        if (const ClockTime *clock = value.clock()) {
            DEVEV_TRY(today, this->today(calendar));
            const Instant atTime = combine(today, ClockTime(clock->seconds, 0));
            const auto shifted
                = clock->dayOffset == 0
                      ? std::optional<Instant>(atTime)
                      : calendar.adding(platform::CalendarUnit::day, clock->dayOffset, atTime);
            if (!shifted)
                return fail("Date out of range");
            return Value(*shifted);
        }
        if (const CalendarDate *day = value.date()) {
            const auto start = calendar.startOfDay(day->date(calendar));
            if (!start)
                return fail("Date out of range");
            return Value(*start);
        }
        return value;
    };
    const bool sameKind = a.kind() == b.kind();
    DEVEV_TRY(from, countsTimeOfDay(unitId) && !sameKind ? asInstant(a) : Calc<Value>(a));
    DEVEV_TRY(to, countsTimeOfDay(unitId) && !sameKind ? asInstant(b) : Calc<Value>(b));

    DEVEV_TRY(difference, ValueArith::add(to, from, ctx, true));
    const Quantity *length = difference.quantity();
    if (!length)
        return fail("Expected two dates");
    DEVEV_TRY(converted, Arith::convert(*length, unit, ctx));
    return Value(std::move(converted));
}

} // namespace devev
