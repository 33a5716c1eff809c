#pragma once

#include "values/EvalContext.h"
#include "values/Value.h"

#include <cstdint>
#include <vector>

namespace devev {

// "+" and "-" between any two values, and dates, clock times and instants moved by a length of
// time (a quantity whose dimension is time). The calendar is always the context's; a date takes
// part as noon of its day. Lengths of time made here are plain quantities in "d", "min" or "h".
namespace ValueArith {

// `a + b`, or `a - b` when subtracting: two quantities go to Arith::add; a date, a clock time or
// an instant moves by a length of time; two dates give days, two clock times or two instants give
// hours; a zoned time moves and keeps its zone and label.
Calc<Value> add(const Value &a, const Value &b, const EvalContext &ctx, bool subtract);

// The instant moved by the length of time, times `sign` (+1 or −1): months and years on the
// calendar, everything else by its length in seconds.
Calc<Instant> shift(Instant instant, const Quantity &length, int sign, const EvalContext &ctx);

// The date moved by whole years, months, weeks, days and workdays (a length such as 48 hours
// counts as 2 days; 36 hours fails). Years and months go first, then days, then workdays.
Calc<CalendarDate> shift(const CalendarDate &date, const Quantity &length, int sign,
                         const EvalContext &ctx);

// The clock time moved by the length; whole days carry into its day offset.
Calc<ClockTime> shift(const ClockTime &clock, const Quantity &length, int sign,
                      const EvalContext &ctx);

// Whole days from noon of `from` to noon of `to` (negative when `to` is earlier; 0 when the
// calendar gives no count).
std::int64_t daysBetween(const CalendarDate &from, const CalendarDate &to, const EvalContext &ctx);

// Working days from `from` to `to` by the calendar's weekend rule: the days after `from` up to
// and including `to` that are not weekend days, negative when `to` is earlier. Counted in closed
// form (whole weeks, then at most six days), never day by day.
std::int64_t workdaysBetween(const CalendarDate &from, const CalendarDate &to,
                             const EvalContext &ctx);

// A length of time from seconds: whole minutes under an hour in "min" (1800 s is 30 min),
// everything else in "h" (30 s is 0.00833… h; 5400 s is 1.5 h).
Quantity hours(double seconds);

// The terms a length of time is applied by: its written terms (1 month 2 days); else one term of
// its single unit; else, for a compound unit of time, one term in seconds.
std::vector<Quantity::Term> calendarTerms(const Quantity &length);

} // namespace ValueArith

} // namespace devev
