// "X to Y" ranges and changes: the change between two amounts as a percentage or a factor, the
// working days or days between two dates, the time between two clock times.

#include "parser/LineParser.h"
#include "parser/ParserScopes.h"
#include "units/Units.h"
#include "values/ValueArith.h"

namespace devev {

namespace {

// Reads the amount after "to" and lets the kinds of the two values decide what the pair means. Two
// quantities give a ratio, which the words that follow must ask for as a percentage or a factor.
// Other pairs are counted in workdays when the line asks for them, otherwise in days for two dates
// or in hours for two clock times. A pair that fits none of these is an error, as is a pair of
// quantities without the closing words, which gets this message.
const char *const askForChange = "Put a unit after 'to', or ask 'is what %'";

// Puts clock times on one scale so that they can be subtracted: an offset of 1 day and 3600
// seconds gives 90000.
double totalSeconds(const ClockTime &clock)
{
    return static_cast<double>(clock.dayOffset) * 86400 + clock.seconds;
}

} // namespace

std::int64_t LineParser::workdays(const CalendarDate &a, const CalendarDate &b) const
{
    return ValueArith::workdaysBetween(a, b, env_.ctx);
}

// Expects p_ on the first token of the second amount. The result is a value or a failure, never
// empty, so the caller has no other reading to fall back on.
MaybeValue LineParser::rangeOrChange(const Value &x)
{
    Parse<Value> second = [&] {
        StopWordsScope scope(*this, {"is", "as", "in"});
        return parseAdditive();
    }();
    if (!second)
        return std::move(second).failure();
    const Value &y = *second;

    // "50 to 75 is what %", "80 to 60 as a %", "4 to 10 as a factor".
    if (x.quantity() && y.quantity()) {
        DEVEV_TRY(r, ratio(*y.quantity(), *x.quantity()));
        // "as a" is tried before "as" alone; the other way round, "a" would be left over and the
        // test for the percent word would fail.
        if (!eat({"is", "what"}, Role::keyword) && !eat({"as", "a"}, Role::keyword)
            && !eat({"as"}, Role::keyword)) {
            return fail(askForChange);
        }
        const Token &token = tok(p_);
        const std::string *w = word(p_);
        if (token.isSym("%") || (w && (*w == "percent" || *w == "percentage"))) {
            mark(p_, Role::keyword);
            ++p_;
            // The change is the ratio less one: 50 to 75 gives 1.5 - 1 = 0.5, and 80 to 60 gives
            // 0.75 - 1 = -0.25. The factor below keeps the ratio itself.
            return Value(Quantity::number(r - 1, DisplayStyle::Case::percent));
        }
        if (w && *w == "factor") {
            mark(p_, Role::keyword);
            ++p_;
            return Value(Quantity::number(r, DisplayStyle::Case::factor));
        }
        return fail(askForChange);
    }

    // "2024-01-01 to 2024-01-31 in workdays".
    if (matches({"in", "workdays"}) || matches({"in", "business", "days"})) {
        DEVEV_TRY(from, date(x));
        DEVEV_TRY(to, date(y));
        // Each word is optional here, so one loop steps over both "in workdays" and "in business
        // days".
        for (std::string_view tailWord : {"in", "workdays", "business", "days"})
            eat({tailWord}, Role::keyword);
        return Value(Quantity(static_cast<double>(workdays(from, to)),
                              CompoundUnit(Units::unit("workday"), 1)));
    }

    if (x.date() && y.date()) {
        const auto days = ValueArith::daysBetween(*x.date(), *y.date(), env_.ctx);
        return Value(Quantity(static_cast<double>(days), CompoundUnit(Units::unit("d"), 1)));
    }
    if (x.clock() && y.clock()) {
        // 22:00 to 6:00 gives 21600 - 79200 = -57600 seconds, and the added day makes 28800, or 8
        // hours. A time that has a day offset already says which day it is on, so its difference
        // stays as computed.
        double seconds = totalSeconds(*y.clock()) - totalSeconds(*x.clock());
        // "22:00 to 6:00" runs past midnight.
        if (x.clock()->dayOffset == 0 && y.clock()->dayOffset == 0 && seconds < 0)
            seconds += 86400;
        return Value(ValueArith::hours(seconds));
    }
    return fail("'to' needs two times, two dates, or a unit");
}

} // namespace devev
