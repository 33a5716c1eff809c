/*
 * Feeds single calculator lines to the parser and compares a short description of each outcome
 * with the expected text. Covers the clauses that wrap an ordinary expression: date shifts,
 * growth, day counts, rounding, conditions and questions about an unknown. The fixture takes
 * `sheet` and `check` from LineTable, so a test is mainly a table of input and outcome. In those
 * outcomes "(incomplete)" marks lines that stop before a needed piece, while wrong input in the
 * same place gives a plain error.
 */
#include "LineTable.h"

namespace devev::testing {
namespace {

class ParserClauses : public LineTable
{ };

TEST_F(ParserClauses, DateShifts)
{
    // The result keeps the kind of its anchor. Clock times count seconds from midnight, so 5pm
    // less 2 hours is 15 × 3600 = 54000. A date with a time gives an instant in epoch seconds:
    // 1717495200 + 7 × 86400 = 1718100000.
    check({
        {"3 days after June 4", "date 2024-6-7"},
        {"3 days before June 4", "date 2024-6-1"},
        {"2 hours before 5pm", "clock 54000"},
        {"1 week after 2024-06-04T10:00", "instant 1718100000"},
        // The anchor may be anything the date arithmetic accepts: a plain number counts in days.
        {"3 days after 5", "8 d"},
        {"3 days after", "error: Expected a value (incomplete)"},
        // No time unit: no date shift, and (without growth words) no clause at all.
        {"5 after June 4", "error: Unexpected 'after'"},
        {"5 kg before June 4", "error: Unexpected 'before'"},
        {"today after 3 days", "error: Unexpected 'after'"},
    });
}

TEST_F(ParserClauses, GrowthOfAnAmount)
{
    // Growth compounds once a year unless the line says otherwise: 100 × 1.1² = 121. Monthly
    // compounding splits the rate over 24 periods instead, 100 × (1 + 0.1/12)²⁴ = 122.039.
    check({
        {"$5,000 after 10 years at 4%", "7401.22142459 USD"},
        {"$100 for 2 years at 10%", "121 USD"},
        {"100 for 2 years at 10% compounded monthly", "122.039096138"},
        // Words that make no growth leave "for" and "after" to the line's end check (trailing
        // words that could mean nothing are prose).
        {"$100 for 2 kg at 10%", "error: Unexpected 'for'"},
        {"$100 after lunch", "100 USD"},
        {"$100 for 2 years at 10% compounded hourly", "error: Unexpected 'for'"},
    });
}

TEST_F(ParserClauses, InclusiveDayCounts)
{
    // Both end days count, so the result is the difference plus one: 29 + 1 = 30. Reversed dates
    // follow the same sum, which is why June 30 through June 1 gives -29 + 1 = -28. The time of
    // day is dropped, so 23:00 on June 1 still counts as a full day.
    check({
        {"June 1 through June 30", "30 d"},
        {"June 30 through June 1", "-28 d"},
        {"June 1 through June 1", "1 d"},
        {"2024-06-01T23:00 through June 3", "3 d"},
        {"5 through June 3", "error: Expected a date"},
        {"June 1 through 5", "error: Expected a date"},
        {"June 1 through", "error: Expected a value (incomplete)"},
    });
}

TEST_F(ParserClauses, Rounded)
{
    // Halves go away from zero, while "up" and "down" mean towards positive and negative infinity,
    // so -2.1 down is -3. A step divides, rounds and multiplies back: 17 / 5 = 3.4, up to 4, gives
    // 20. Rounding follows a conversion, so 1.5 kg becomes about 3.31 lb before it becomes 3. In
    // the last row the quotient is beyond a double, and the value stays as it was.
    check({
        {"1234 rounded to nearest hundred", "1200"},
        {"1250 rounded to the nearest hundred", "1300"},
        {"2.5 rounded", "3"},
        {"-2.5 rounded", "-3"},
        {"2.1 rounded up", "3"},
        {"2.9 rounded down", "2"},
        {"-2.1 rounded down", "-3"},
        {"-2.9 rounded up", "-2"},
        {"17 rounded up to the nearest 5", "20"},
        {"17 rounded down to nearest 5", "15"},
        // "to 2 dp" is no step: rounded to a whole number first, then to two places.
        {"3.14159 rounded to 2 dp", "3"},
        {"$50 rounded to nearest ten", "50 USD"},
        {"$55 rounded to nearest ten", "60 USD"},
        {"5 km to m rounded", "5000 m"},
        {"1.5 kg in lb rounded", "3 lb"},
        {"5 rounded to nearest 0", "error: Can't round to zero"},
        {"today rounded", "error: That needs a number"},
        {"5 rounded to nearest today", "error: That needs a number"},
        {"1e300 rounded to nearest 1e-300", "1e+300"},
    });
}

TEST_F(ParserClauses, Conditions)
{
    // The rows that compare x depend on this value, so it has to be in place before the table
    // runs.
    sheet.variables.emplace("x", Quantity::number(4));
    // A failed condition without "else" leaves no value, except that a true/false value turns into
    // false. The condition covers the whole conversion before it: $50 becomes 46 EUR, and x = 4
    // passes the test.
    check({
        {"100 if 2 > 1", "100"},
        {"100 if 2 < 1", "no value"},
        {"100 if 2 < 1 else 5", "5"},
        {"100 if 2 > 1 else 5", "100"},
        {"100 unless 2 < 1", "100"},
        {"100 unless 2 > 1", "no value"},
        {"100 if 3", "error: 'if' needs a true/false condition"},
        {"100 unless 3", "error: 'unless' needs a true/false condition"},
        {"true if 2 < 1", "false"},
        {"true unless 2 > 1", "false"},
        {"1 if x > 2 else 3", "1"},
        {"1 if x > 5 else 3", "3"},
        {"$50 to EUR if x > 3", "46 EUR"},
        // The alternative is read even when the value is kept.
        {"100 if 2 > 1 else 1/0", "error: Division by zero"},
        {"100 if", "error: Expected a value (incomplete)"},
    });
}

TEST_F(ParserClauses, ChainedAlternativesAreLimited)
{
    std::string chain;
    // Each "else" opens another conditional inside the previous one, so this chain nests 5000 deep
    // and must end in an error, not in exhausted stack.
    for (int i = 0; i < 5000; ++i)
        chain += "1 if 2 < 1 else ";
    EXPECT_EQ(describe(sheet.line(chain + "7")), "error: Too deeply nested");
    // A short chain is read from left to right: both conditions fail here, so the last
    // alternative, 3, is the answer.
    EXPECT_EQ(describe(sheet.line("1 if 2 < 1 else 2 if 2 < 1 else 3")), "3");
}

TEST_F(ParserClauses, PercentageQuestions)
{
    // Percentages are held as fractions with a percent display, so 12 of 48 is 0.25. The base is
    // converted to the unit of the first amount: €48 is about $52.17, which makes $12 a share of
    // 0.23. "More than" and "less than" divide the difference by the base, 10 / 50 = 0.2 both
    // ways.
    check({
        {"12 is what % of 48", "0.25 (percent)"},
        {"12 is what percentage of 48", "0.25 (percent)"},
        {"12 is what percent of 48", "0.25 (percent)"},
        {"$12 is what % of €48", "0.23 (percent)"},
        {"12 is what %", "12 (percent)"},
        {"0.25 is what %", "0.25 (percent)"},
        {"60 is what % more than 50", "0.2 (percent)"},
        {"40 is what % less than 50", "0.2 (percent)"},
        {"12 is what % of 0", "error: Division by zero"},
        {"12 is what % of today", "error: That needs a number"},
        {"12 kg is what % of 5 m", "error: Can't convert length to mass (dimension)"},
        {"12 is what % of", "error: Expected a value (incomplete)"},
    });
}

TEST_F(ParserClauses, Proportions)
{
    // The unknown comes from cross-multiplying: 6 × 4 / 3 = 8, or 8 × 3 / 4 = 6 when the third
    // term is asked for. The divisor is therefore the first term in one form and the second in the
    // other, which decides where a zero is an error. The answer carries the unit of the known term
    // in its own ratio, hence 8 kg.
    check({
        {"3 is to 4 as 6 is to what", "8"},
        {"3 km is to 4 km as 6 kg is to what", "8 kg"},
        {"1 km is to 500 m as 6 is to what", "3"},
        {"3 is to 4 as what is to 8", "6"},
        {"3 is to 0 as 6 is to what", "0"},
        {"0 is to 4 as 6 is to what", "error: Division by zero"},
        {"3 is to 0 as what is to 8", "error: Division by zero"},
        {"3 is to 4", "error: Expected 'as' (incomplete)"},
        {"3 is to 4 as 6", "error: Expected 'is to what' (incomplete)"},
        {"3 is to 4 as 6 is to 7", "error: Expected 'is to what'"},
        {"3 is to 4 as what", "error: Expected 'is to' (incomplete)"},
        {"3 is to today as 6 is to what", "error: That needs a number"},
    });
}

TEST_F(ParserClauses, OpenQuestions)
{
    // Each form is solved backwards: 50 / 0.2 = 250, 50 / 1.2 = 41.67, 80 / 0.8 = 100. Price
    // questions scale by the ratio after converting units, so 5 lb, or 2.26796185 kg, at $2 per kg
    // costs 4.5359237 USD. Base 1 and "100% less" have no solution because the division would be
    // by zero.
    check({
        {"8 is 2 to the what power", "3"},
        {"8 is 2 to what power", "3"},
        {"50 is 20% of what", "250"},
        {"50 is 20% more than what", "41.6666666667"},
        {"120 is 20% more than what", "100"},
        {"80 is 20% less than what", "100"},
        {"$6 is 3 kg, what is 5 kg", "10 USD"},
        {"$6 is 3 kg, what is 5 lb", "4.5359237 USD"},
        {"6 is 3, what is 5", "10"},
        {"20% is 4, what is 6", "0.3 (percent)"},
        // Unanswered: the line fails on "is".
        {"8 is 1 to the what power", "error: Unexpected 'is'"},
        {"8 m is 2 to the what power", "error: Unexpected 'is'"},
        {"50 is 100% less than what", "error: Unexpected 'is'"},
        {"$6 is 0 kg, what is 5 kg", "error: Unexpected 'is'"},
        {"today is what % of 5", "error: Unexpected 'is'"},
        // A trailing "is" with nothing after it is prose.
        {"5 is", "5"},
    });
}

} // namespace
} // namespace devev::testing
