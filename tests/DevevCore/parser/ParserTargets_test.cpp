/*
 * Covers what can follow "to", "in", "into" or "as" besides a unit: number bases, plain numbers,
 * percentages, durations, dates, timestamps and rounding. Some targets keep the value and change
 * only its display form, which the description gives in parentheses; others compute a new value or
 * return text. Targets can be chained, each working on the result of the one before. Each table
 * row is a line of its own, and "today" is 2024-06-05.
 */
#include "LineTable.h"

namespace devev::testing {
namespace {

class ParserTargets : public LineTable
{ };

// The number itself stays the same and only the display base is attached, so 255 to hex is still
// 255. Base 10 drops the mark again: 0x1F becomes a plain 31. Fractions, dates and values with a
// unit have no such form and share one message. 9e15 is refused too, although a 64-bit integer
// could hold it, and acosh(0) stands for NaN.
TEST_F(ParserTargets, NumberBases)
{
    check({
        {"255 to hex", "255 (hex)"},
        {"255 in hexadecimal", "255 (hex)"},
        {"5 to binary", "5 (binary)"},
        {"5 as bin", "5 (binary)"},
        {"64 to octal", "64 (octal)"},
        {"64 into oct", "64 (octal)"},
        {"10 in base 2", "10 (binary)"},
        {"10 in base 8", "10 (octal)"},
        {"10 in base 16", "10 (hex)"},
        {"0x1F to base 10", "31"},
        {"10 in base 3", "error: Bases 2, 8, 10 and 16 are supported"},
        {"255.5 to hex", "error: Base conversion needs whole numbers"},
        {"5 km to hex", "error: Base conversion needs whole numbers"},
        {"2.5 in base 2", "error: Base conversion needs whole numbers"},
        {"today to hex", "error: Base conversion needs whole numbers"},
        // Beyond 64-bit integers no number is ever cast: the whole-number test refuses it.
        {"1e300 to hex", "error: Base conversion needs whole numbers"},
        {"9e15 to binary", "error: Base conversion needs whole numbers"},
        {"acosh(0) to hex", "error: Base conversion needs whole numbers"},
    });
}

// A plain number drops the unit without converting, so 5 km is 5 and not 5000. A percentage is
// stored as its fraction. "as % of" divides after bringing both sides to one unit: at 0.92 EUR to
// the dollar, €80 is about $86.96, and 20 / 86.96 = 0.23.
TEST_F(ParserTargets, PlainNumbersPercentAndFactor)
{
    check({
        {"5 km to number", "5"},
        {"5 km to plain", "5"},
        {"$5 as decimal", "5"},
        {"5 km to dec", "5"},
        {"4 to factor", "4 (factor)"},
        {"0.25 to %", "0.25 (percent)"},
        {"0.25 as a percent", "0.25 (percent)"},
        {"0.25 as a %", "0.25 (percent)"},
        {"0.25 in percentage", "0.25 (percent)"},
        {"20 as % of 80", "0.25 (percent)"},
        {"20 as a percent of 80", "0.25 (percent)"},
        {"$20 as % of €80", "0.23 (percent)"},
        {"20 as % of 0", "error: Division by zero"},
        {"today to %", "error: That needs a number"},
        {"today to factor", "error: That needs a number"},
        {"20 as % of today", "error: That needs a number"},
    });
}

// The value is first converted to seconds, 90 × 60 = 5400, and the target then picks one of two
// display forms. A bare number gets a hint that repeats the target word in lower case, while a
// unit of another kind gets the usual dimension error.
TEST_F(ParserTargets, Durations)
{
    check({
        {"90 min to hms", "5400 s (hms)"},
        {"90 min as duration", "5400 s (breakdown)"},
        {"1.5 h in hms", "5400 s (hms)"},
        {"90 to hms", "error: Use a length of time, e.g. 5.5 minutes as hms"},
        {"90 to Duration", "error: Use a length of time, e.g. 5.5 minutes as duration"},
        {"5 kg to hms", "error: Can't convert mass to time (dimension)"},
        {"today to hms", "error: That needs a number"},
    });
}

// A bare number is a Unix count, and its size decides between seconds and milliseconds: 1700000000
// and 1700000000000 give the same instant. A date with a time loses the time on the way to a date.
// In the other direction a date counts from its midnight, so today is 1717545600, and the result
// is ungrouped to keep separators out. ISO text keeps the offset of its place, +01:00 for London
// in June.
TEST_F(ParserTargets, DatesAndTimestamps)
{
    check({
        {"1700000000 to date", "instant 1700000000"},
        {"1700000000000 to date", "instant 1700000000"},
        {"-86400 to date", "instant -86400"},
        {"2024-06-04T10:00 to date", "date 2024-6-4"},
        {"today to date", "date 2024-6-5"},
        {"5 km to date", "error: Can't convert that to a date"},
        {"3pm to date", "error: Can't convert that to a date"},
        {"true to date", "error: Can't convert that to a date"},
        // Counts the calendar cannot place, infinities and NaN are refused, never cast.
        {"1e300 to date", "error: Date out of range"},
        {"-1e300 to date", "error: Date out of range"},
        {"acosh(0) to date", "error: Date out of range"},
        {"today to timestamp", "1717545600 (ungrouped)"},
        {"2024-06-04T10:00:00Z to unix", "1717495200 (ungrouped)"},
        {"1700000000 to date to timestamp", "1700000000 (ungrouped)"},
        {"5 to timestamp", "error: Only dates can be converted to a timestamp"},
        {"3pm to unix", "error: Only dates can be converted to a timestamp"},
        {"today to iso", "text 2024-06-05"},
        {"2024-06-04T10:00:00Z to iso8601", "text 2024-06-04T10:00:00Z"},
        {"3pm London to iso", "text 2024-06-05T15:00:00+01:00"},
        {"5 km to iso", "error: Only dates can be shown as ISO 8601"},
        {"today to weekday", "text Wednesday"},
        {"2024-06-04T10:00 to weekday", "text Tuesday"},
        {"3pm to weekday", "error: Expected a date"},
        // "now" is the time of day (a clock time), not a date.
        {"now to weekday", "error: Expected a date"},
    });
}

// Halves round away from zero, so 2.5 gives 3 and −2.5 gives −3. The number rounded is the one in
// the value's own unit: 5 ft 3 in is 5.25 ft and becomes 5.3 ft, and a percentage is rounded as
// its fraction. 10^400 is beyond a double, and so is 1e300 × 10^20; such lines must return the
// value unchanged instead of infinity or NaN.
TEST_F(ParserTargets, DecimalPlaces)
{
    check({
        {"3.14159 to 2 dp", "3.14"},
        {"3.14159 in 2 places", "3.14"},
        {"3.14159 to 2 decimal places", "3.14"},
        {"3.14159 to 1 decimal place", "3.1"},
        {"3.14159 to 3 decimals", "3.142"},
        {"3.14159 to 4 digits", "3.1416"},
        {"3.14159 to 1 digit", "3.1"},
        {"2.5 to 0 dp", "3"},
        {"-2.5 to 0 dp", "-3"},
        {"$1.125 to 2 dp", "1.13 USD"},
        {"25% to 1 dp", "0.3"},
        {"0.123 to % to 2 dp", "0.12 (percent)"},
        {"5 ft 3 in to 1 dp", "5.3 ft"},
        {"3.14159 to 400 dp", "3.14159"},
        {"3.14159 to 1e999 dp", "3.14159"},
        {"1e300 to 20 dp", "1e+300"},
        {"today to 2 dp", "error: That needs a number"},
        // Not a number of places: "to" then reads a range, which asks for a change.
        {"3.14159 to 2 apples", "error: Put a unit after 'to', or ask 'is what %'"},
    });
}

// The result is the nearest whole multiple of the step, halves again going away from zero: 1250 /
// 100 = 12.5 becomes 13, so 1300, and −12.5 / 5 = −2.5 becomes −3, so −15. A step without a unit
// takes that of the value. Negative steps are refused with the message for zero. 7 / 1e-320
// overflows a double, and there the value comes back as it was.
TEST_F(ParserTargets, NearestSteps)
{
    check({
        {"1250 to the nearest hundred", "1300"},
        {"1234 to nearest hundred", "1200"},
        {"1,234 to nearest 100", "1200"},
        {"12 to nearest 5", "10"},
        {"12.5 to nearest 5", "15"},
        {"-12.5 to nearest 5", "-15"},
        {"3.14159 to nearest tenth", "3.1"},
        {"3.14159 to the nearest hundredth", "3.14"},
        {"1234567 to nearest million", "1000000"},
        {"$55 to nearest ten", "60 USD"},
        {"$52 to nearest $5", "50 USD"},
        {"7 to nearest 0", "error: Can't round to zero"},
        {"7 to nearest (0 - 5)", "error: Can't round to zero"},
        {"today to nearest ten", "error: That needs a number"},
        {"7 to nearest today", "error: That needs a number"},
        {"7 to nearest 1e-320", "7"},
        // "the" stays read; the range reading then finds no second value.
        {"7 to the", "error: Expected a value (incomplete)"},
    });
}

} // namespace
} // namespace devev::testing
