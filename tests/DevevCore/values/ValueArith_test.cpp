/*
 * Checks addition, subtraction and shifting across the kinds of value: quantities, dates, clock
 * times, instants, zoned times, booleans and text. ValueArith::add picks the rule from the kinds
 * of both sides, while shift moves a date, instant or clock time by a length of time whose sign is
 * given separately. Dates move by whole days or calendar units, instants also by hours and
 * seconds, and clock times by fixed lengths alone. The tests share a context whose calendar
 * supplies zone and weekend, and some replace it before making their calls.
 */
#include "testsupport/CalendarTestSupport.h"
#include "values/ValueArith.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace devev;
using namespace devev::calendartest;

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// These texts are compared in full, so a change of wording in the arithmetic has to be repeated
// here. The one-letter names keep the outcome table below to one row per kind.
const char *const C = "Can't combine a date with a time of day";
const char *const T = "Can't do arithmetic with true/false or text";
const char *const twoDates = "Can't add two dates";
const char *const twoTimes = "Can't add two times. Did you mean 'to'?";
const char *const outOfRange = "Date out of range";
const char *const wholeUnits = "Use whole days, weeks, months or years with dates";
const char *const noTimeOfDay = "Dates have no time of day. Add hours to a clock time instead";
const char *const tooLong = "That's too long to add to a time";

// Takes hours rather than seconds, so clock(9.5) is 09:30 or 34,200 s. The day offset counts days
// from the starting day.
ClockTime clock(double hours, std::int64_t dayOffset = 0)
{
    return ClockTime(hours * 3600, dayOffset);
}

// Google Test builds a new fixture for each test, so a test may assign another context without
// affecting the next one. The helpers read ctx when called, so the assignment has to come before
// them.
class ValueArithTest : public ::testing::Test
{
protected:
    EvalContext ctx = context("UTC", "en_US");

    // Dates, times and quantities convert to Value implicitly, which lets the tests pass them
    // directly. The last argument of ValueArith::add turns the sum into a difference.
    Calc<Value> add(const Value &a, const Value &b) { return ValueArith::add(a, b, ctx, false); }
    Calc<Value> subtract(const Value &a, const Value &b)
    {
        return ValueArith::add(a, b, ctx, true);
    }
    // The length keeps its own sign, and sign multiplies it: −1 subtracts a positive length and
    // adds a negative one.
    Calc<CalendarDate> shifted(CalendarDate date, const Quantity &length, int sign = 1)
    {
        return ValueArith::shift(date, length, sign, ctx);
    }

    Instant noon(CalendarDate date) const { return date.date(ctx.calendar); }
};

// Besides value and unit, this demands the default display style and no mixed terms, so a result
// that kept either from an operand fails.
void expectQuantity(const Calc<Value> &result, double value, const std::string &unit)
{
    // A failed assertion returns from this helper alone, which is enough to keep the code below
    // from reading a value that is not there.
    ASSERT_TRUE(result) << result.error().message;
    const Quantity *quantity = result->quantity();
    ASSERT_NE(quantity, nullptr);
    EXPECT_DOUBLE_EQ(quantity->value, value);
    EXPECT_EQ(unitOf(*quantity), unit);
    EXPECT_EQ(quantity->style, DisplayStyle());
    EXPECT_FALSE(quantity->terms);
}

void expectFailure(const Calc<Value> &result, const std::string &message)
{
    ASSERT_FALSE(result) << "expected " << message;
    // The comparison is with an error built from the message alone, so its flags must have their
    // defaults. Errors of the dimension kind are checked through isDimension instead.
    EXPECT_EQ(result.error(), CalcError(message));
}

// Serves the typed results of shift. For a Calc<Value> overload resolution prefers the plain
// function above.
template<class T>
void expectFailure(const Calc<T> &result, const std::string &message)
{
    ASSERT_FALSE(result) << "expected " << message;
    EXPECT_EQ(result.error(), CalcError(message));
}

} // namespace

// Every pair of kinds, both ways round, with the message each failing pair gives.
TEST_F(ValueArithTest, KindTableAndMessagePrecedence)
{
    // Three whole days suit each kind that can be shifted, so the quantity cells depend on the
    // kinds and not on the amount.
    const Value quantity(q(3, "d"));
    const Value date(day(2024, 6, 4));
    const Value time(clock(9));
    const Value instant(Instant(1717581600));
    const Value zoned(ZonedTime{Instant(1717581600), zone("Asia/Tokyo"), "Tokyo", 0});
    const Value yes = Value::fromBool(true);
    const Value text = Value::fromText("hello");
    // The order here, in names and in the rows and columns of the table must stay the same,
    // because one index reads all three.
    const Value *values[] = {&quantity, &date, &time, &instant, &zoned, &yes, &text};
    const char *names[] = {"quantity", "date", "clock", "dateTime", "zoned", "bool", "text"};

    // The outcome of a + b (first) and a − b (second): "ok", or the message.
    const char *const ok = "ok";
    struct Outcomes
    {
        const char *add;
        const char *subtract;
    };
    // Rows are the left side and columns the right. Booleans and text take precedence over any
    // other complaint. A quantity may be added to a date, clock time or instant from the left, but
    // nothing can be subtracted from it except another quantity. A date and an instant can be
    // subtracted from each other but not added. Zoned times accept a quantity on their right and
    // nothing else.
    const Outcomes table[7][7] = {
        // quantity   date              clock            dateTime     zoned   bool    text
        {{ok, ok}, {ok, C}, {ok, C}, {ok, C}, {C, C}, {T, T}, {T, T}},       // quantity
        {{ok, ok}, {twoDates, ok}, {C, C}, {C, ok}, {C, C}, {T, T}, {T, T}}, // date
        {{ok, ok}, {C, C}, {twoTimes, ok}, {C, C}, {C, C}, {T, T}, {T, T}},  // clock
        {{ok, ok}, {C, C}, {C, C}, {C, ok}, {C, C}, {T, T}, {T, T}},         // dateTime
        {{ok, ok}, {C, C}, {C, C}, {C, C}, {C, C}, {T, T}, {T, T}},          // zoned
        {{T, T}, {T, T}, {T, T}, {T, T}, {T, T}, {T, T}, {T, T}},            // bool
        {{T, T}, {T, T}, {T, T}, {T, T}, {T, T}, {T, T}, {T, T}},            // text
    };
    for (int a = 0; a < 7; ++a) {
        for (int b = 0; b < 7; ++b) {
            for (bool sub : {false, true}) {
                const char *expected = sub ? table[a][b].subtract : table[a][b].add;
                const auto result = ValueArith::add(*values[a], *values[b], ctx, sub);
                const std::string where = std::string(names[a]) + (sub ? " - " : " + ") + names[b];
                // The cell is compared as text, since comparing two character pointers would test
                // addresses.
                if (std::string(expected) == ok) {
                    EXPECT_TRUE(result) << where << ": " << result.error().message;
                } else {
                    ASSERT_FALSE(result) << where;
                    EXPECT_EQ(result.error(), CalcError(expected)) << where;
                }
            }
        }
    }
}

TEST_F(ValueArithTest, DatesSubtractToDays)
{
    expectQuantity(subtract(day(2024, 6, 10), day(2024, 6, 4)), 6, "d");
    expectQuantity(subtract(day(2024, 6, 4), day(2024, 6, 10)), -6, "d");
    // 2024 is a leap year, so the two New Year's Days lie 366 days apart.
    expectQuantity(subtract(day(2025, 1, 1), day(2024, 1, 1)), 366, "d");
    // Days of the calendar across a daylight-saving change, not 24-hour stretches.
    ctx = context("America/New_York");
    // Noon to noon is 47 hours here and 49 in the November case, yet both count as 2 days.
    expectQuantity(subtract(day(2024, 3, 11), day(2024, 3, 9)), 2, "d");
    expectQuantity(subtract(day(2024, 11, 4), day(2024, 11, 2)), 2, "d");
}

TEST_F(ValueArithTest, DifferencesOfTimesAreHoursOrMinutes)
{
    // Whole hours give hours, while a difference under one hour is shown in minutes, with its sign
    // kept.
    expectQuantity(subtract(clock(17), clock(9)), 8, "h");
    expectQuantity(subtract(clock(9.5), clock(9)), 30, "min");
    expectQuantity(subtract(clock(9), clock(9.5)), -30, "min");
    // 01:00 on the next day is hour 25, so the difference from 23:00 is 2 hours and not −22.
    expectQuantity(subtract(clock(1, 1), clock(23)), 2, "h");
    expectQuantity(subtract(Instant(1717581600 + 5400), Instant(1717581600)), 1.5, "h");
    // A date counts as noon of its day.
    expectQuantity(subtract(day(2024, 6, 5), Instant(1717581600)), 2, "h");
}

TEST_F(ValueArithTest, Hours)
{
    struct Case
    {
        double seconds;
        double value;
        const char *unit;
    };
    // Whole minutes below an hour come out in minutes, including 0. Thirty seconds is not a whole
    // minute and so becomes 30/3600 h, and from 3600 s on either side of zero the unit is hours.
    for (const Case &c : {Case{1800, 30, "min"}, Case{-1800, -30, "min"},
                          Case{30, 30.0 / 3600, "h"}, Case{3600, 1, "h"}, Case{5400, 1.5, "h"},
                          Case{0, 0, "min"}, Case{3540, 59, "min"}, Case{-3600, -1, "h"}}) {
        const Quantity result = ValueArith::hours(c.seconds);
        EXPECT_DOUBLE_EQ(result.value, c.value) << c.seconds;
        EXPECT_EQ(unitOf(result), c.unit) << c.seconds;
    }
}

TEST_F(ValueArithTest, QuantityPlusADateOrTimeMovesIt)
{
    // The quantity is on the left here. The result has the kind of the right side, not a quantity.
    const auto date = add(q(3, "d"), day(2024, 6, 4));
    ASSERT_TRUE(date);
    EXPECT_EQ(*date->date(), day(2024, 6, 7));
    const auto time = add(q(2, "h"), clock(9));
    ASSERT_TRUE(time);
    EXPECT_EQ(*time->clock(), clock(11));
    const auto instant = add(q(90, "min"), Instant(1717581600));
    ASSERT_TRUE(instant);
    EXPECT_EQ(*instant->dateTime(), Instant(1717581600 + 5400));
}

TEST_F(ValueArithTest, QuantitiesKeepATimeDisplayStyle)
{
    // 5400 s shown as hours, minutes and seconds. The style belongs to the quantity and not to its
    // unit, so a sum has to carry it over.
    const Quantity hms(5400, CompoundUnit(Units::unit("s"), 1), DisplayStyle::Case::hms);
    const Quantity breakdown(2, CompoundUnit(Units::unit("h"), 1), DisplayStyle::Case::breakdown);

    auto sum = add(hms, q(20, "min"));
    ASSERT_TRUE(sum);
    EXPECT_EQ(sum->quantity()->style.kind(), DisplayStyle::Case::hms);
    // 20 min are 1200 s, and the left unit is kept: 5400 + 1200 = 6600 s.
    EXPECT_DOUBLE_EQ(sum->quantity()->value, 6600);

    // A plain left side takes the style of the right one.
    sum = add(q(2, "h"), breakdown);
    EXPECT_EQ(sum->quantity()->style.kind(), DisplayStyle::Case::breakdown);
    // When both sides have a time style, the right one wins, as the swapped pair below confirms.
    sum = add(hms, breakdown);
    EXPECT_EQ(sum->quantity()->style.kind(), DisplayStyle::Case::breakdown);
    sum = add(breakdown, hms);
    EXPECT_EQ(sum->quantity()->style.kind(), DisplayStyle::Case::hms);

    // A sum that is no length of time loses the style.
    const Quantity ratio(3, CompoundUnit::none, DisplayStyle::Case::hms);
    sum = add(ratio, q(2));
    EXPECT_EQ(sum->quantity()->style.kind(), DisplayStyle::Case::plain);
    // Metres cannot be added to seconds, and the error is marked as one of dimension so that
    // callers can tell it from others.
    sum = add(hms, q(5, "m"));
    ASSERT_FALSE(sum);
    EXPECT_TRUE(sum.error().isDimension);
}

TEST_F(ValueArithTest, ShiftingADateMessages)
{
    // The message depends on what is wrong with the length: a dimension other than time, no unit
    // at all, or a time that does not come to whole days.
    expectFailure(shifted(day(2024, 6, 4), q(5, "kg")), "Can't add mass to a date");
    expectFailure(shifted(day(2024, 6, 4), q(5)), "Add a duration to a date, e.g. + 3 days");
    expectFailure(shifted(day(2024, 6, 4), q(1.5, "d")), wholeUnits);
    expectFailure(shifted(day(2024, 6, 4), q(0.5, "mo")), wholeUnits);
    // A tenth of a week is 0.7 days. By contrast, a seventh of a week below comes to one day and
    // is accepted.
    expectFailure(shifted(day(2024, 6, 4), q(0.1, "wk")), wholeUnits);
    // Whole but too large: 999,999 days is accepted at the end of this test and 2,000,000 is not.
    expectFailure(shifted(day(2024, 6, 4), q(2'000'000, "d")), wholeUnits);
    expectFailure(shifted(day(2024, 6, 4), q(1.5, "workday")), wholeUnits);
    // 36 hours is a day and a half, so the advice is about the time of day. 48 hours makes two
    // whole days and is accepted below.
    expectFailure(shifted(day(2024, 6, 4), q(36, "h")), noTimeOfDay);
    expectFailure(shifted(day(2024, 6, 4), q(5, "h")), noTimeOfDay);
    // 24,000,000 hours is 1,000,000 whole days, so this fails on the size of the count and not on
    // a fraction.
    expectFailure(shifted(day(2024, 6, 4), q(24'000'000, "h")), wholeUnits);
    EXPECT_EQ(*shifted(day(2024, 6, 4), q(48, "h")), day(2024, 6, 6));
    EXPECT_EQ(*shifted(day(2024, 6, 4), q(2, "wk")), day(2024, 6, 18));
    EXPECT_EQ(*shifted(day(2024, 6, 4), q(1.0 / 7, "wk")), day(2024, 6, 5));
    EXPECT_EQ(*shifted(day(2024, 6, 4), q(999'999, "d")), day(4762, 5, 1));
}

TEST_F(ValueArithTest, ShiftingADateByMonthsAndYears)
{
    struct Case
    {
        CalendarDate from;
        double amount;
        const char *unit;
        int sign;
        CalendarDate to;
    };
    // Where the target month is too short, the day is cut back to its last day: 31 January + 1
    // month is 28 February in 2023 and 29 February in 2024. The same holds for 29 February + 1
    // year and when moving backwards. A shift of 0 months changes nothing.
    const Case cases[] = {
        {day(2023, 1, 31), 1, "mo", 1, day(2023, 2, 28)},
        {day(2024, 1, 31), 1, "mo", 1, day(2024, 2, 29)},
        {day(2024, 2, 29), 1, "yr", 1, day(2025, 2, 28)},
        {day(2024, 3, 31), 1, "mo", -1, day(2024, 2, 29)},
        {day(2023, 3, 31), 1, "mo", -1, day(2023, 2, 28)},
        {day(2024, 6, 4), 18, "d", 1, day(2024, 6, 22)},
        {day(2024, 6, 4), 3, "d", -1, day(2024, 6, 1)},
        {day(2024, 12, 31), 1, "d", 1, day(2025, 1, 1)},
        {day(2024, 6, 4), 999'999, "yr", 1, day(1'002'023, 6, 4)},
        {day(2024, 6, 4), 0, "mo", 1, day(2024, 6, 4)},
    };
    for (const Case &c : cases) {
        const auto result = shifted(c.from, q(c.amount, c.unit), c.sign);
        ASSERT_TRUE(result) << c.amount << c.unit << ": " << result.error().message;
        EXPECT_EQ(*result, c.to) << c.from.year << "-" << c.from.month << "-" << c.from.day
                                 << (c.sign > 0 ? " + " : " - ") << c.amount << " " << c.unit;
    }
}

TEST_F(ValueArithTest, MixedLengthsApplyYearsThenMonthsThenDays)
{
    // All terms are gathered first: 30 January + 1 month 1 day is 28 February + 1 day.
    EXPECT_EQ(*shifted(day(2023, 1, 30), mixed({{1, "mo"}, {1, "d"}}, ctx)), day(2023, 3, 1));
    // Two separate shifts: 31 January, then a month.
    const auto first = shifted(day(2023, 1, 30), q(1, "d"));
    // Shifted on its own, 31 January is cut back to 28 February, a day earlier than the combined
    // length above gives.
    EXPECT_EQ(*shifted(*first, q(1, "mo")), day(2023, 2, 28));
    // Years before months: 29 February 2024 + 1 year 1 month is 28 February 2025 + 1 month.
    EXPECT_EQ(*shifted(day(2024, 2, 29), mixed({{1, "yr"}, {1, "mo"}}, ctx)), day(2025, 3, 28));
    // The order in which the terms were written does not matter. Applying the month first would
    // pass through 29 March 2024 and end on 29 March 2025.
    EXPECT_EQ(*shifted(day(2024, 2, 29), mixed({{1, "mo"}, {1, "yr"}}, ctx)), day(2025, 3, 28));
    // Subtracting a mixed length moves every term back.
    EXPECT_EQ(*shifted(day(2024, 3, 31), mixed({{1, "mo"}, {1, "d"}}, ctx), -1), day(2024, 2, 28));
    // A compound unit of time counts through its factor: 24 kWh / kW is a day.
    const Quantity kwhPerKw(
        24, CompoundUnit({UnitPower{Units::unit("kWh"), 1}, UnitPower{Units::unit("kW"), -1}}));
    // Guards the case itself: the unit must have the dimension of time without being a single time
    // unit, or the next line would test another path.
    ASSERT_EQ(kwhPerKw.unit.dim(), Dimension::time);
    EXPECT_EQ(*shifted(day(2024, 6, 4), kwhPerKw), day(2024, 6, 5));
}

TEST_F(ValueArithTest, Workdays)
{
    const CalendarDate friday = day(2024, 6, 7);
    const CalendarDate saturday = day(2024, 6, 8);
    const CalendarDate monday = day(2024, 6, 10);
    EXPECT_EQ(*shifted(friday, q(1, "workday")), monday);
    // Five workdays from a Friday skip one weekend and end on the next Friday.
    EXPECT_EQ(*shifted(friday, q(5, "workday")), day(2024, 6, 14));
    EXPECT_EQ(*shifted(saturday, q(1, "workday")), monday);
    // Zero workdays leaves a day of rest where it is and does not move it to the next working day.
    EXPECT_EQ(*shifted(saturday, q(0, "workday")), saturday);
    // A negative sign and a negative amount are two ways to go back, and both skip the weekend.
    EXPECT_EQ(*shifted(monday, q(1, "workday"), -1), friday);
    EXPECT_EQ(*shifted(monday, q(-1, "workday")), friday);
    // Days first, then workdays: Friday + 1 day is Saturday, + 1 workday is Monday.
    EXPECT_EQ(*shifted(friday, mixed({{1, "workday"}, {1, "d"}}, ctx)), monday);
    // Counted in closed form: a million-step walk is no longer needed for this.
    EXPECT_EQ(*shifted(day(2024, 6, 4), q(999'999, "workday")), day(5857, 6, 29));
    // Counting between the two dates undoes the shift. 999,999 workdays are 199,999 weeks and 4
    // workdays, which take the Tuesday to a Monday 1,399,999 days later.
    EXPECT_EQ(ValueArith::workdaysBetween(day(2024, 6, 4), day(5857, 6, 29), ctx), 999'999);
    // Israel rests on Friday and Saturday: Thursday + 1 workday is Sunday.
    ctx = context("Asia/Jerusalem", "he_IL");
    // The days of rest come from the calendar's locale, so code that fixed them as Saturday and
    // Sunday would give Friday.
    EXPECT_EQ(*shifted(day(2024, 6, 6), q(1, "workday")), day(2024, 6, 9));
}

TEST_F(ValueArithTest, ShiftingAnInstant)
{
    const Instant now(1717581600); // 2024-06-05T10:00Z
    // Months move the date and keep the time of day, giving 5 August at 10:00, and the three days
    // are added after that.
    auto moved = ValueArith::shift(now, mixed({{2, "mo"}, {3, "d"}}, ctx), 1, ctx);
    ASSERT_TRUE(moved);
    EXPECT_EQ(*moved, Instant(1722852000 + 3 * 86400)); // 2024-08-05T10:00Z, then three days
    moved = ValueArith::shift(now, q(1, "yr"), -1, ctx);
    // One year back is 5 June 2023. That is 366 days, because 29 February 2024 lies between.
    EXPECT_EQ(*moved, Instant(1717581600 - 366 * 86400));
    // An instant has a time of day, so 90 minutes are accepted here although a date refuses them.
    moved = ValueArith::shift(now, q(90, "min"), -1, ctx);
    EXPECT_EQ(*moved, Instant(1717581600 - 5400));

    // Days may be fractional for an instant but months may not, so this message names just months
    // and years.
    expectFailure(ValueArith::shift(now, q(1.5, "mo"), 1, ctx),
                  "Use whole months or years with dates");
    expectFailure(ValueArith::shift(now, q(5), 1, ctx), "Add a duration, e.g. + 2 hours");
    expectFailure(ValueArith::shift(now, q(5, "m"), 1, ctx), "Can't add length to a date");
}

TEST_F(ValueArithTest, ShiftingAnInstantInItsZoneByMonths)
{
    // Months move the wall-clock date in the context's zone, across daylight saving.
    ctx = context("Europe/Paris");
    // Noon in January is 11:00 UTC in Paris, and in July it is 10:00 UTC. Adding a fixed number of
    // seconds would end at 13:00 local time, which the check on the hour rules out.
    const Instant winterNoon = ctx.calendar.instant({2024, 1, 15, 12, 0, 0}).value();
    const auto summer = ValueArith::shift(winterNoon, q(6, "mo"), 1, ctx);
    ASSERT_TRUE(summer);
    const auto fields = ctx.calendar.fields(*summer);
    EXPECT_EQ(fields->month, 7);
    EXPECT_EQ(fields->day, 15);
    EXPECT_EQ(fields->hour, 12);
}

TEST_F(ValueArithTest, ShiftingAClockTime)
{
    struct Case
    {
        ClockTime from;
        double amount;
        const char *unit;
        int sign;
        ClockTime to;
    };
    // Passing midnight changes the day offset: 23:00 + 3 h is 02:00 with offset 1, and 01:00 − 2 h
    // is 23:00 with offset −1. Days and weeks change the offset alone, so offset 3 less one week
    // is −4.
    const Case cases[] = {
        {clock(23), 3, "h", 1, clock(2, 1)}, {clock(1), 2, "h", -1, clock(23, -1)},
        {clock(9), 48, "h", 1, clock(9, 2)}, {clock(9), 30, "min", 1, clock(9.5)},
        {clock(9), 1, "d", 1, clock(9, 1)},  {clock(9, 3), 1, "wk", -1, clock(9, -4)},
    };
    for (const Case &c : cases) {
        const auto result = ValueArith::shift(c.from, q(c.amount, c.unit), c.sign, ctx);
        ASSERT_TRUE(result) << result.error().message;
        EXPECT_EQ(*result, c.to) << c.amount << c.unit;
    }
    // A clock time has no date from which to tell how long a month is.
    expectFailure(ValueArith::shift(clock(9), q(2, "mo"), 1, ctx),
                  "Add months or years to a date, not a time");
    expectFailure(ValueArith::shift(clock(9), q(1e15, "s"), 1, ctx), tooLong);
    // 1e14 s is refused and 9.9e13 s is accepted next, so the limit on a single shift lies between
    // them.
    expectFailure(ValueArith::shift(clock(9), q(1e14, "s"), 1, ctx), tooLong);
    EXPECT_TRUE(ValueArith::shift(clock(9), q(9.9e13, "s"), 1, ctx));
    expectFailure(ValueArith::shift(clock(9), q(5), 1, ctx),
                  "Add a duration to a time, e.g. + 2 hours");
    expectFailure(ValueArith::shift(clock(9), q(5, "kg"), 1, ctx), "Can't add mass to a time");
}

// Amounts that no calendar can use, such as the results of acosh(0), infinity − infinity or huge
// powers: refused with the messages of their kind, never handed to ClockTime or the calendar.
TEST_F(ValueArithTest, NonFiniteAndOutOfRangeAmountsAreRefused)
{
    for (double amount : {notANumber, infinity, -infinity}) {
        for (const char *unit : {"s", "h", "d", "wk", "mo", "yr", "workday"}) {
            // The amount and unit are added to each failure message, since the same lines run for
            // 21 combinations.
            const std::string where = std::to_string(amount) + " " + unit;
            SCOPED_TRACE(where);
            // NaN and infinity are reported as out of range for dates too, not as a request for
            // whole units.
            expectFailure(shifted(day(2024, 6, 4), q(amount, unit)), outOfRange);
            expectFailure(ValueArith::shift(Instant(1717581600), q(amount, unit), 1, ctx),
                          outOfRange);
            // For a clock time the unit is judged before the amount, so months and years keep
            // their own message even when the amount is not finite.
            const char *clockMessage = std::string(unit) == "mo" || std::string(unit) == "yr"
                                           ? "Add months or years to a date, not a time"
                                           : tooLong;
            expectFailure(ValueArith::shift(clock(9), q(amount, unit), 1, ctx), clockMessage);
        }
    }
    // Finite amounts that leave the calendar's range.
    expectFailure(ValueArith::shift(Instant(1717581600), q(1e300, "s"), 1, ctx), outOfRange);
    // The count of months must be checked as a double, because converting 1e300 to an integer type
    // is undefined.
    expectFailure(ValueArith::shift(Instant(1717581600), q(1e300, "mo"), 1, ctx), outOfRange);
    expectFailure(ValueArith::shift(Instant(1717581600), q(1e10, "yr"), 1, ctx), outOfRange);
    // 9e18 still fits in 64 bits, but twelve times as many months would not.
    expectFailure(ValueArith::shift(Instant(1717581600), q(9e18, "yr"), -1, ctx), outOfRange);
    // Here the starting instant is unusable while the length is ordinary. The next case does the
    // same with a finite instant far outside the calendar.
    expectFailure(ValueArith::shift(Instant(notANumber), q(1, "s"), 1, ctx), outOfRange);
    expectFailure(ValueArith::shift(Instant(1e300), q(1, "mo"), 1, ctx), outOfRange);
    // The amounts from here to the workday case are within the limit for a single term, so it is
    // the calendar's range that refuses them. 999,999 days are about 2,700 years and as many
    // workdays about 3,800.
    expectFailure(shifted(day(5'705'000, 1, 1), q(999'999, "yr")), outOfRange);
    expectFailure(shifted(day(5'705'000, 1, 1), q(999'999, "mo")), outOfRange);
    expectFailure(shifted(day(5'705'000, 1, 1), q(999'999, "d")), outOfRange);
    expectFailure(shifted(day(5'705'000, 1, 1), q(999'999, "workday")), outOfRange);
    // 30 February cannot be formed, so there is no day to count from and no noon to subtract from.
    expectFailure(shifted(day(2023, 2, 30), q(1, "d")), outOfRange);
    expectFailure(subtract(day(2023, 2, 30), Instant(0)), outOfRange);
    // A clock time whose day count would leave 64 bits.
    expectFailure(ValueArith::shift(ClockTime(0, 4'000'000'000'000'000'000), q(1, "h"), 1, ctx),
                  tooLong);
    ClockTime broken;
    // Assigning the field directly bypasses the normalising constructor, so shift has to check the
    // value it is given.
    broken.seconds = notANumber;
    expectFailure(ValueArith::shift(broken, q(1, "h"), 1, ctx), tooLong);
}

TEST_F(ValueArithTest, MonthShiftsThatTheCalendarCannotMakeFail)
{
    // A month or year step the calendar cannot make reports the failure instead of leaving the
    // instant where it was.
    const Instant farFuture = *ctx.calendar.instant({5'700'000, 1, 1, 12, 0, 0});
    // These amounts are small enough in themselves, so it is the resulting year, 5,710,000 here
    // and about 5,708,333 below, that lies out of range.
    expectFailure(ValueArith::shift(farFuture, q(10'000, "yr"), 1, ctx), outOfRange);
    expectFailure(ValueArith::shift(farFuture, q(100'000, "mo"), 1, ctx), outOfRange);
    // Going back from the same instant works, which shows that the starting point is valid.
    EXPECT_TRUE(ValueArith::shift(farFuture, q(10'000, "yr"), -1, ctx));
}

TEST_F(ValueArithTest, ZonedTimesFollowTheirLocalDate)
{
    // 22:00 in Tokyo (13:00 UTC); two hours later it is the next day there.
    const ZonedTime tokyo{Instant(1717592400), zone("Asia/Tokyo"), "Tokyo", 0};
    auto moved = add(Value(tokyo), q(2, "h"));
    ASSERT_TRUE(moved);
    const ZonedTime *zoned = moved->zoned();
    ASSERT_NE(zoned, nullptr);
    // The instant moves by 7200 s while zone and label are carried over unchanged.
    EXPECT_EQ(zoned->date, Instant(1717592400 + 7200));
    EXPECT_EQ(zoned->zone, zone("Asia/Tokyo"));
    EXPECT_EQ(zoned->label, "Tokyo");
    // 22:00 + 2 h is midnight in Tokyo, the start of the next day. The shift is added to the one
    // the value already had, here 0.
    EXPECT_EQ(zoned->dayShift, 1);

    // In the context's own zone (UTC) the day has not changed; the zoned time's zone decides.
    moved = subtract(Value(ZonedTime{Instant(1717592400), zone("Asia/Tokyo"), "Tokyo", 1}),
                     q(3, "d"));
    // It starts one day ahead, and three days back makes 1 − 3 = −2.
    EXPECT_EQ(moved->zoned()->dayShift, -2);
    moved = add(Value(tokyo), q(1, "mo"));
    // From 5 June to 5 July is 30 days.
    EXPECT_EQ(moved->zoned()->dayShift, 30);
    // The message is the one for instants, because a zoned time moves by shifting the instant
    // inside it.
    expectFailure(add(Value(tokyo), q(1.5, "mo")), "Use whole months or years with dates");
}

TEST_F(ValueArithTest, DaysBetween)
{
    // The count is signed and runs from the first date to the second, the reverse of a
    // subtraction.
    EXPECT_EQ(ValueArith::daysBetween(day(2024, 6, 4), day(2024, 6, 10), ctx), 6);
    EXPECT_EQ(ValueArith::daysBetween(day(2024, 6, 10), day(2024, 6, 4), ctx), -6);
    EXPECT_EQ(ValueArith::daysBetween(day(2024, 6, 4), day(2024, 6, 4), ctx), 0);
    // The Gregorian change skipped ten days, so 15 October 1582 directly follows 4 October.
    EXPECT_EQ(ValueArith::daysBetween(day(1582, 10, 4), day(1582, 10, 15), ctx), 1);
    // A date the calendar cannot form gives no count.
    EXPECT_EQ(ValueArith::daysBetween(day(2023, 2, 30), day(2024, 6, 4), ctx), 0);
}

TEST_F(ValueArithTest, CalendarTerms)
{
    const auto written = ValueArith::calendarTerms(mixed({{1, "mo"}, {2, "d"}}, ctx));
    // The size is asserted before indexing, because a missing second term would otherwise be read
    // out of bounds.
    ASSERT_EQ(written.size(), 2u);
    // A mixed length gives back the terms as written, with their own units and in their order, and
    // is not reduced to a single total.
    EXPECT_EQ(written[1].unit->id, "d");
    EXPECT_EQ(written[1].value, 2);

    const auto single = ValueArith::calendarTerms(q(5, "h"));
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0].unit->id, "h");
    EXPECT_EQ(single[0].value, 5);

    // A plain number becomes a term in seconds, so a caller that must refuse it has to check the
    // unit beforehand.
    const auto bare = ValueArith::calendarTerms(q(7));
    ASSERT_EQ(bare.size(), 1u);
    EXPECT_EQ(bare[0].unit->id, "s");
    EXPECT_EQ(bare[0].value, 7);

    const Quantity kwhPerKw(
        2, CompoundUnit({UnitPower{Units::unit("kWh"), 1}, UnitPower{Units::unit("kW"), -1}}));
    const auto compound = ValueArith::calendarTerms(kwhPerKw);
    ASSERT_EQ(compound.size(), 1u);
    EXPECT_EQ(compound[0].unit->id, "s");
    // kWh / kW leaves hours, and a compound unit is reported in seconds: 2 × 3600 = 7200.
    EXPECT_DOUBLE_EQ(compound[0].value, 7200);
}
