/*
 * Covers "A to B" when B is a second value: a change between two amounts, the days or workdays
 * between two dates, or the time between two clock times. Every test gives the fixture's check() a
 * table of line text and expected description, where parentheses after a number name its display
 * form. Rows with "today" count from Wednesday 2024-06-05.
 */
#include "LineTable.h"

namespace devev::testing {
namespace {

class ParserRanges : public LineTable
{ };

// A percentage is (B − A) / A, so 80 to 60 is −20 / 80 = −0.25, while a factor is B / A, so 4 to
// 10 is 2.5. Units are reconciled first: 1 km to 500 m is −0.5. A start of zero therefore fails,
// whatever is asked.
TEST_F(ParserRanges, ChangesBetweenAmounts)
{
    check({
        {"50 to 75 is what %", "0.5 (percent)"},
        {"80 to 60 as a %", "-0.25 (percent)"},
        {"80 to 60 as %", "-0.25 (percent)"},
        {"80 to 60 as a percentage", "-0.25 (percent)"},
        {"4 to 10 as a factor", "2.5 (factor)"},
        {"4 to 10 is what factor", "2.5 (factor)"},
        {"1 km to 500 m is what %", "-0.5 (percent)"},
        {"$80 to $100 is what %", "0.25 (percent)"},
        // The ratio comes first, then the question.
        {"0 to 5 is what %", "error: Division by zero"},
        {"0 to 5", "error: Division by zero"},
        {"5 to 10", "error: Put a unit after 'to', or ask 'is what %'"},
        {"5 to 10 is what", "error: Put a unit after 'to', or ask 'is what %'"},
        {"5 to 10 as", "error: Put a unit after 'to', or ask 'is what %'"},
        {"5 kg to 10 m is what %", "error: Can't convert length to mass (dimension)"},
        // What follows "to" that is no unit, target or place is read as the other end.
        {"5 to", "error: Expected a value (incomplete)"},
        {"5 km to furlongs", "error: Unknown name 'furlongs'"},
        {"3pm to Narnia", "error: Unknown name 'Narnia'"},
        {"5 km in furlongs", "error: Unknown unit 'furlongs'"},
    });
}

// The start day is left out and the end day counted: Friday June 7 to Monday June 10 is 1 workday.
// Swapping the ends flips the sign. Dates with a time of day are accepted only for workdays here.
TEST_F(ParserRanges, DaysAndWorkdays)
{
    check({
        {"2024-01-01 to 2024-01-31", "30 d"},
        {"2024-01-31 to 2024-01-01", "-30 d"},
        {"2024-01-01 to 2024-01-31 in workdays", "22 workday"},
        {"2024-01-01 to 2024-01-31 in business days", "22 workday"},
        {"2024-06-07 to 2024-06-10 in workdays", "1 workday"},
        {"2024-06-03 to 2024-06-07 in workdays", "4 workday"},
        {"2024-06-07 to 2024-06-03 in workdays", "-4 workday"},
        {"2024-06-03 to 2024-06-03 in workdays", "0 workday"},
        {"2024-06-04T10:00 to 2024-06-10T10:00 in workdays", "4 workday"},
        {"today to June 14 in workdays", "7 workday"},
        // Counted in closed form: eight thousand years cost no more than a week.
        {"1600-01-01 to 9999-12-31 in workdays", "2191455 workday"},
        {"1600-01-01 to 9999-12-31", "3068036 d"},
        {"5 to today in workdays", "error: Expected a date"},
        {"today to 5 in workdays", "error: Expected a date"},
        {"today to 3pm", "error: 'to' needs two times, two dates, or a unit"},
        {"2024-06-04T10:00 to 2024-06-05T10:00",
         "error: 'to' needs two times, two dates, or a unit"},
    });
}

// An end earlier than the start falls on the next day: 22:00 to 6:00 is 2 h + 6 h = 8 h, not −16
// h.
TEST_F(ParserRanges, ClockTimes)
{
    check({
        {"9:00 to 17:30", "8.5 h"},
        {"22:00 to 6:00", "8 h"},
        {"10:00 to 10:30", "30 min"},
        {"6:00 to 22:00", "16 h"},
        {"9am to 5pm", "8 h"},
    });
}

} // namespace
} // namespace devev::testing
