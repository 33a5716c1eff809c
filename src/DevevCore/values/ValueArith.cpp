/*
 * Adds and subtracts values of mixed kinds and moves dates, clock times and instants by a length
 * of time. The entry point branches on the left value's kind and then on the right one's. Two
 * quantities go to Arith, a length of time goes to the shift overload for the other value's type,
 * and a pair without a meaning ends in an error message. The instant and date overloads break a
 * length into terms first, because months and years have no fixed number of seconds, while the
 * clock overload uses one total in seconds. Results and errors travel back as Calc values, and
 * nothing here keeps state between calls.
 */
#include "values/ValueArith.h"

#include "units/Units.h"
#include "values/Arith.h"

#include <cmath>
#include <cstdlib>

namespace devev::ValueArith {

namespace {

constexpr const char *combineMessage = "Can't combine a date with a time of day";
constexpr const char *boolOrTextMessage = "Can't do arithmetic with true/false or text";
constexpr const char *twoDatesMessage = "Can't add two dates";
constexpr const char *twoTimesMessage = "Can't add two times. Did you mean 'to'?";
constexpr const char *outOfRangeMessage = "Date out of range";
constexpr const char *wholeUnitsMessage = "Use whole days, weeks, months or years with dates";
constexpr const char *tooLongMessage = "That's too long to add to a time";

constexpr double secondsPerDay = 86400;
// The largest gap between a count and its nearest integer that still passes as whole. It absorbs
// rounding from unit conversion, and it is an absolute gap, not one relative to the size of the
// count.
constexpr double wholeTolerance = 1e-9;
// Counts of days, weeks, months, years and workdays a date may move by, each below this.
constexpr double maxCalendarCount = 1e6;
// A clock time moves by less than this many seconds.
constexpr double maxClockShift = 1e14;
// Day offsets of clock times stay far inside 64 bits, however many shifts pile up.
constexpr double maxClockDays = 1e15;
// Months and years beyond this cannot be a calendar count (nor convert to a 64-bit one).
constexpr double maxWholeCount = 9e18;

using Kind = Value::Case;

// The message for two values that do not combine: true/false and text first, then two dates,
// then two clock times.
CalcError mismatch(const Value &a, const Value &b)
{
    const Kind left = a.kind();
    const Kind right = b.kind();
    // Text on the left has to be caught before the date and clock tests, or text + date would be
    // reported as a date that meets a time of day.
    if (left == Kind::boolean || right == Kind::boolean || left == Kind::text)
        return CalcError(boolOrTextMessage);
    if (right == Kind::date)
        return CalcError(left == Kind::date ? twoDatesMessage : combineMessage);
    if (right == Kind::clock)
        return CalcError(left == Kind::clock ? twoTimesMessage : combineMessage);
    if (right == Kind::text)
        return CalcError(boolOrTextMessage);
    return CalcError(combineMessage);
}

bool isTimeStyle(const DisplayStyle &style)
{
    return style.kind() == DisplayStyle::Case::breakdown || style.kind() == DisplayStyle::Case::hms;
}

// The sum itself, including any unit conversion or failure, is Arith's. Only the display style is
// settled here, and only for results that are lengths of time.
Calc<Value> addQuantities(const Quantity &a, const Quantity &b, const EvalContext &ctx,
                          bool subtract)
{
    auto sum = Arith::add(a, b, ctx, subtract);
    if (!sum)
        return sum.failure();
    // A length of time keeps the hms or breakdown display of either side, the right side's
    // winning.
    if (sum->unit.dim() == Dimension::time) {
        if (isTimeStyle(a.style))
            sum->style = a.style;
        if (isTimeStyle(b.style))
            sum->style = b.style;
    }
    return Value(std::move(*sum));
}

// Labels a number that is already in the given unit; nothing is converted.
Quantity inUnit(double value, std::string_view unitId)
{
    return Quantity(value, CompoundUnit(Units::unit(unitId), 1));
}

// A bare number gets the caller's hint on how to write a duration, while a quantity of another
// dimension is named in the message. Callers use this only after finding that the dimension is not
// time.
Unexpected<CalcError> notALength(const Quantity &q, std::string_view target,
                                 std::string_view plainMessage)
{
    if (q.unit.isNone())
        return fail(std::string(plainMessage));
    return fail("Can't add " + std::string(q.unit.dim().name()) + " to " + std::string(target));
}

// Callers pass the rounded value as n. For NaN or infinity the difference is NaN, the comparison
// is false, and the value counts as not whole.
bool isWhole(double v, double n)
{
    return std::fabs(v - n) < wholeTolerance;
}

// A term without a unit matches no id, so the null test must come before the dereference.
bool hasId(const Quantity::Term &term, std::string_view id)
{
    return term.unit && term.unit->id == id;
}

// The date `count` working days after (before, when negative) the instant's day, with exactly
// the result of stepping one day at a time and counting the days that are no weekend days: whole
// weeks first (each holds the calendar's working days per week), then at most seven single days.
Calc<Instant> addWorkdays(Instant start, std::int64_t count, const platform::Calendar &calendar)
{
    const int perWeek = calendar.workingDaysPerWeek();
    const auto fields = calendar.fields(start);
    // A calendar without working days would step on for ever, until it leaves its range.
    if (perWeek == 0 || !fields)
        return fail(outOfRangeMessage);
    const int step = count > 0 ? 1 : -1;
    const std::int64_t total = count > 0 ? count : -count;
    // Taking one off before dividing leaves 1 to perWeek days for the walk below, so the result
    // ends on a working day. From a Saturday, 5 workdays in a Saturday/Sunday-weekend calendar
    // give 4 / 5 = 0 weeks and a walk of 6 days to Friday. Dividing 5 by 5 would jump a full week
    // and stop on Saturday.
    const std::int64_t weeks = (total - 1) / perWeek;
    std::int64_t left = total - weeks * perWeek;
    std::int64_t extraDays = 0;
    int weekday = fields->weekday;
    // The day is advanced before it is tested, so the start day itself is not counted. The loop
    // ends because perWeek is not zero here.
    while (left > 0) {
        ++extraDays;
        // Weekdays run from 1 to 7. Adding 7 keeps the remainder from going negative: stepping
        // back from 1 gives (0 - 1 + 7) % 7 + 1 = 7.
        weekday = (weekday - 1 + step + 7) % 7 + 1;
        if (!calendar.isWeekendDay(weekday))
            --left;
    }
    // The weeks and the walked days are joined into one signed calendar step. For 12 workdays at 5
    // per week, weeks is 2 and the walk covers the last 2 working days, so the step is 14 days
    // plus that walk.
    const auto moved
        = calendar.adding(platform::CalendarUnit::day, step * (weeks * 7 + extraDays), start);
    if (!moved)
        return fail(outOfRangeMessage);
    return *moved;
}

Calc<Value> shiftZoned(const ZonedTime &zoned, const Quantity &length, int sign,
                       const EvalContext &ctx)
{
    auto moved = shift(zoned.date, length, sign, ctx);
    if (!moved)
        return moved.failure();
    // The shown day follows the local date in the zoned time's own zone.
    const platform::Calendar local = ctx.calendar.withTimeZone(zoned.zone);
    // Comparing starts of day counts the midnights crossed, not spans of 24 hours: 23:00 plus 2
    // hours is one day later.
    const auto oldStart = local.startOfDay(zoned.date);
    const auto newStart = local.startOfDay(*moved);
    std::int64_t days = 0;
    // If the calendar can give no start of day or no difference, days stays 0 and the time keeps
    // its earlier day shift.
    if (oldStart && newStart)
        days = local.difference(platform::CalendarUnit::day, *oldStart, *newStart).value_or(0);
    // The new days are added to the existing shift, so a chain of additions still counts from the
    // first day.
    return Value(ZonedTime{*moved, zoned.zone, zoned.label, zoned.dayShift + days});
}

} // namespace

// The left kind picks the case and the right kind picks the branch inside it. A case that finds no
// partner breaks out of the switch to the shared mismatch error at the end.
Calc<Value> add(const Value &a, const Value &b, const EvalContext &ctx, bool subtract)
{
    const int sign = subtract ? -1 : 1;
    switch (a.kind()) {
    case Kind::quantity:
        if (const Quantity *right = b.quantity())
            return addQuantities(*a.quantity(), *right, ctx, subtract);
        // A date or time cannot be taken away from a length, so only addition goes on. Addition
        // works in either order, which is why the shifts below pass a sign of 1.
        if (subtract)
            break;
        if (const CalendarDate *date = b.date()) {
            auto moved = shift(*date, *a.quantity(), 1, ctx);
            return moved ? Calc<Value>(Value(*moved)) : moved.failure();
        }
        if (const ClockTime *clock = b.clock()) {
            auto moved = shift(*clock, *a.quantity(), 1, ctx);
            return moved ? Calc<Value>(Value(*moved)) : moved.failure();
        }
        if (const Instant *instant = b.dateTime()) {
            auto moved = shift(*instant, *a.quantity(), 1, ctx);
            return moved ? Calc<Value>(Value(*moved)) : moved.failure();
        }
        break;
    case Kind::date:
        if (const Quantity *length = b.quantity()) {
            auto moved = shift(*a.date(), *length, sign, ctx);
            return moved ? Calc<Value>(Value(*moved)) : moved.failure();
        }
        if (!subtract)
            break;
        // The arguments are swapped because the count runs from its first date to its second: 10
        // March - 7 March counts from the 7th to the 10th and gives 3 d.
        if (const CalendarDate *other = b.date())
            return Value(inUnit(static_cast<double>(daysBetween(*other, *a.date(), ctx)), "d"));
        if (const Instant *instant = b.dateTime()) {
            // The date stands for its noon, so a date minus 09:00 on the same day is 10800
            // seconds, or 3 h. The finite check keeps a date the calendar cannot place from
            // becoming a NaN length.
            const Instant noon = a.date()->date(ctx.calendar);
            if (!std::isfinite(noon.secondsSince1970))
                return fail(outOfRangeMessage);
            return Value(hours(noon.secondsSince1970 - instant->secondsSince1970));
        }
        break;
    case Kind::clock:
        if (const Quantity *length = b.quantity()) {
            auto moved = shift(*a.clock(), *length, sign, ctx);
            return moved ? Calc<Value>(Value(*moved)) : moved.failure();
        }
        // Day offsets count as full days, so 01:00 with offset 1 minus 23:00 is 90000 - 82800 =
        // 7200 seconds, or 2 h.
        if (const ClockTime *other = b.clock(); other && subtract) {
            const ClockTime &left = *a.clock();
            return Value(
                hours((static_cast<double>(left.dayOffset) * secondsPerDay + left.seconds)
                      - (static_cast<double>(other->dayOffset) * secondsPerDay + other->seconds)));
        }
        break;
    case Kind::dateTime:
        if (const Quantity *length = b.quantity()) {
            auto moved = shift(*a.dateTime(), *length, sign, ctx);
            return moved ? Calc<Value>(Value(*moved)) : moved.failure();
        }
        if (const Instant *other = b.dateTime(); other && subtract)
            return Value(hours(a.dateTime()->secondsSince1970 - other->secondsSince1970));
        break;
    case Kind::zoned:
        if (const Quantity *length = b.quantity())
            return shiftZoned(*a.zoned(), *length, sign, ctx);
        break;
    case Kind::boolean:
        return fail(boolOrTextMessage);
    // Text leaves through mismatch, which picks the same message as for true/false.
    case Kind::text:
        break;
    }
    return fail(mismatch(a, b));
}

Calc<Instant> shift(Instant instant, const Quantity &length, int sign, const EvalContext &ctx)
{
    if (length.unit.dim() != Dimension::time)
        return notALength(length, "a date", "Add a duration, e.g. + 2 hours");
    Instant running = instant;
    // Terms are applied in their written order, each to the result of the one before. 30 January
    // plus 1 month 1 day therefore takes the month step first and counts the day from there.
    for (const auto &term : calendarTerms(length)) {
        const double v = term.value;
        if (!std::isfinite(v))
            return fail(outOfRangeMessage);
        const bool months = hasId(term, "mo");
        if (months || hasId(term, "yr")) {
            const double n = std::round(v);
            if (!isWhole(v, n))
                return fail("Use whole months or years with dates");
            // A month or year step the calendar cannot make is an error, never a silent no-op.
            if (std::fabs(n) > maxWholeCount)
                return fail(outOfRangeMessage);
            // The sign is applied to the integer count, after the range check has made the
            // conversion from double valid.
            const auto moved = ctx.calendar.adding(months ? platform::CalendarUnit::month
                                                          : platform::CalendarUnit::year,
                                                   static_cast<std::int64_t>(n) * sign, running);
            if (!moved)
                return fail(outOfRangeMessage);
            running = *moved;
            continue;
        }
        // Every other unit, days and weeks included, is added as seconds through its factor. The
        // date overload differs, since it steps days on the calendar.
        const auto factor = term.unit->factor(ctx);
        if (!factor)
            return factor.failure();
        running.secondsSince1970 += v * sign * *factor;
        // The span is checked after each such term, so a length that leaves the range midway fails
        // even if a later term would bring it back.
        if (!platform::withinCalendarSpan(running))
            return fail(outOfRangeMessage);
    }
    return running;
}

Calc<CalendarDate> shift(const CalendarDate &date, const Quantity &length, int sign,
                         const EvalContext &ctx)
{
    if (length.unit.dim() != Dimension::time)
        return notALength(length, "a date", "Add a duration to a date, e.g. + 3 days");

    // All terms are sorted into four totals before the date moves, so the written order has no
    // effect here. The optionals record whether a year or month term was present at all.
    std::optional<std::int64_t> years;
    std::optional<std::int64_t> months;
    std::int64_t days = 0;
    std::int64_t workdays = 0;
    // Each term must be whole by itself. 1 day 12 hours fails at its 12 hours.
    for (const auto &term : calendarTerms(length)) {
        const double v = term.value;
        if (!std::isfinite(v))
            return fail(outOfRangeMessage);
        const double n = std::round(v);
        const bool countable = isWhole(v, n) && std::fabs(v) < maxCalendarCount;
        // Converting a double that does not fit an integer is undefined, so an unusable value is
        // replaced by 0 here. The units that need the count reject it before using it.
        const auto count = static_cast<std::int64_t>(countable ? n : 0) * sign;
        if (hasId(term, "workday") || hasId(term, "d") || hasId(term, "mo") || hasId(term, "yr")) {
            if (!countable)
                return fail(wholeUnitsMessage);
            if (hasId(term, "workday"))
                workdays += count;
            else if (hasId(term, "d"))
                days += count;
            else if (hasId(term, "mo"))
                months = months.value_or(0) + count;
            else
                years = years.value_or(0) + count;
        } else if (hasId(term, "wk")) {
            // Weeks are judged after conversion to days: 3/7 of a week passes as 3 days, while 1.5
            // weeks is 10.5 days and fails. The limit therefore applies to the days as well.
            const double w = v * 7;
            const double nw = std::round(w);
            if (!isWhole(w, nw) || std::fabs(w) >= maxCalendarCount)
                return fail(wholeUnitsMessage);
            days += static_cast<std::int64_t>(nw) * sign;
        } else {
            const auto factor = term.unit->factor(ctx);
            if (!factor)
                return factor.failure();
            // Other units must come to whole days: 4320 minutes is 259200 / 86400 = 3 days. The
            // whole-day test comes before the size test, so a fractional length gets the hint
            // about clock times.
            const double e = v * *factor / secondsPerDay;
            if (!std::isfinite(e))
                return fail(outOfRangeMessage);
            const double ne = std::round(e);
            if (!isWhole(e, ne))
                return fail("Dates have no time of day. Add hours to a clock time instead");
            if (std::fabs(e) >= maxCalendarCount)
                return fail(wholeUnitsMessage);
            days += static_cast<std::int64_t>(ne) * sign;
        }
    }

    const platform::Calendar &calendar = ctx.calendar;
    std::optional<Instant> running = date.date(calendar);
    // Years and months make one calendar step, years first: 29 February 2024 + 1 year is
    // 28 February 2025, and a month added after that counts from there.
    if (years)
        running = calendar.adding(platform::CalendarUnit::year, *years, *running);
    if (months && running)
        running = calendar.adding(platform::CalendarUnit::month, *months, *running);
    if (days != 0 && running)
        running = calendar.adding(platform::CalendarUnit::day, days, *running);
    if (!running || !platform::withinCalendarSpan(*running))
        return fail(outOfRangeMessage);
    // Workdays count from the date already moved: Friday plus 1 day 1 workday goes to Saturday,
    // then to Monday with a Saturday/Sunday weekend. Skipping a zero count also lets a calendar
    // without working days handle the other units.
    if (workdays != 0) {
        auto moved = addWorkdays(*running, workdays, calendar);
        if (!moved)
            return moved.failure();
        running = *moved;
    }
    return CalendarDate::from(*running, calendar);
}

Calc<ClockTime> shift(const ClockTime &clock, const Quantity &length, int sign,
                      const EvalContext &ctx)
{
    if (length.unit.dim() != Dimension::time)
        return notALength(length, "a time", "Add a duration to a time, e.g. + 2 hours");
    // A month or a year has a factor in seconds too, so without this test it would move the clock
    // by an average length.
    if (const UnitDef *unit = length.unit.single(); unit && (unit->id == "mo" || unit->id == "yr"))
        return fail("Add months or years to a date, not a time");
    const auto factor = length.unit.factor(ctx);
    if (!factor)
        return factor.failure();
    const double seconds = *factor * length.value;
    // NaN and infinities are as much too long as 10^14 seconds.
    if (!(std::fabs(seconds) < maxClockShift))
        return fail(tooLongMessage);
    // The sum may be negative or exceed a day, and the ClockTime made below carries that into its
    // day offset: 23:00 plus 3 hours is 93600 seconds, which is 02:00 one day on.
    const double moved = clock.seconds + seconds * sign;
    // Each shift is limited above, but a clock time can be shifted repeatedly, so the accumulated
    // offset needs its own limit.
    if (!(std::fabs(static_cast<double>(clock.dayOffset) + moved / secondsPerDay) < maxClockDays))
        return fail(tooLongMessage);
    return ClockTime(moved, clock.dayOffset);
}

std::int64_t daysBetween(const CalendarDate &from, const CalendarDate &to, const EvalContext &ctx)
{
    const platform::Calendar &calendar = ctx.calendar;
    return calendar.difference(platform::CalendarUnit::day, from.date(calendar), to.date(calendar))
        .value_or(0);
}

std::int64_t workdaysBetween(const CalendarDate &from, const CalendarDate &to,
                             const EvalContext &ctx)
{
    const std::int64_t days = daysBetween(from, to, ctx);
    if (days == 0)
        return 0;
    const platform::Calendar &calendar = ctx.calendar;
    // Counting always runs forward from the earlier date, leaving that date out and including the
    // later one. Swapping the two dates therefore only flips the sign.
    const CalendarDate &earlier = days > 0 ? from : to;
    const auto fields = calendar.fields(earlier.date(calendar));
    if (!fields)
        return 0;
    const std::int64_t span = std::llabs(days);
    // Every run of seven days holds the week's working days once; the days left over start on
    // the earlier date's weekday again.
    std::int64_t count = span / 7 * calendar.workingDaysPerWeek();
    int weekday = fields->weekday;
    // From a Thursday to the Tuesday 12 days later, the full week gives 5. The 5 days left are
    // Friday to Tuesday, of which 3 are working days, so the count is 8 with a Saturday/Sunday
    // weekend.
    for (std::int64_t k = 0; k < span % 7; ++k) {
        weekday = weekday % 7 + 1;
        if (!calendar.isWeekendDay(weekday))
            ++count;
    }
    return days > 0 ? count : -count;
}

Quantity hours(double seconds)
{
    // The magnitude is compared, so negative lengths follow the same rule: -1800 seconds is -30
    // min. Zero is 0 min, and exactly 3600 seconds is already 1 h.
    if (std::fabs(seconds) < 3600 && std::fmod(seconds, 60.0) == 0)
        return inUnit(seconds / 60, "min");
    return inUnit(seconds / 3600, "h");
}

std::vector<Quantity::Term> calendarTerms(const Quantity &length)
{
    // Written terms win over the total, since folding 1 month 2 days into one number would lose
    // the calendar month.
    if (length.terms)
        return *length.terms;
    if (UnitRef unit = length.unit.singleRef())
        return {Quantity::Term{length.value, std::move(unit)}};
    // A compound unit of time (kWh/kW) is counted through its factor in seconds when every part
    // converts linearly; the rest (no unit, or parts that need rates) keeps the bare value.
    double seconds = length.value;
    for (const auto &part : length.unit.parts()) {
        // A part that is not linear has no plain factor, so the product built so far is dropped
        // and the original value restored.
        if (part.unit->kind.kind != UnitKind::Case::linear) {
            seconds = length.value;
            break;
        }
        // A negative power divides. With factors of 3,600,000 and 1,000, 2 kWh/kW becomes 2 ×
        // 3,600,000 / 1,000 = 7200 seconds.
        seconds *= std::pow(part.unit->kind.factor, static_cast<double>(part.power));
    }
    return {Quantity::Term{seconds, Units::unit("s")}};
}

} // namespace devev::ValueArith
