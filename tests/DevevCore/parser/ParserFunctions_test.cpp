/*
 * Checks calls of built-in functions: roots, rounding, logarithms, factorials, number bases,
 * trigonometry, statistics and whole-number arithmetic. Rows cover results as well as the limits
 * on units, argument counts and domains, with the exact error text. Expected values are compared
 * as text through `check`, except for results that are not a number, which the last test reads
 * directly from the sheet.
 */
#include "LineTable.h"

#include <cmath>

namespace devev::testing {
namespace {

class ParserFunctions : public LineTable
{ };

TEST_F(ParserFunctions, RootsKeepHalfOrThirdOfTheUnit)
{
    // A root divides the unit's exponent, so the exponent must be divisible: m² gives m under a
    // square root but fails under a cube root. The sign is tested before the unit, as sqrt(-4 m)
    // shows. A NaN is neither negative nor positive, yet it must end in the same error as a
    // negative number.
    check({
        {"sqrt(16 m²)", "4 m"},
        {"sqrt(16)", "4"},
        {"sqrt(9 m)", "error: Can't take the square root of m"},
        {"sqrt(-4)", "error: Square root of a negative number"},
        {"sqrt(-4 m)", "error: Square root of a negative number"},
        {"sqrt(acosh(0))", "error: Square root of a negative number"},
        {"sqrt(today)", "error: sqrt needs a number"},
        {"√ 25", "5"},
        {"cbrt(-27)", "-3"},
        {"cbrt(8 m³)", "2 m"},
        {"cbrt(8 m²)", "error: Can't take the cube root of m²"},
    });
}

TEST_F(ParserFunctions, Rounding)
{
    // Halves go away from zero, and a negative number of places rounds left of the decimal point,
    // so 1234 at -2 gives 1200. Rounding 5 ft 3 in changes the value from 5.25 to 5.3 but leaves
    // the entered parts in brackets alone. int cuts towards zero, -2.7 to -2, whereas floor takes
    // -2.5 to -3.
    check({
        {"round(2.5)", "3"},
        {"round(-2.5)", "-3"},
        {"round(2.4 kg)", "2 kg"},
        {"round(3.14159, 2)", "3.14"},
        {"round($3.14159, 2)", "3.14 USD"},
        {"round(1234, -2)", "1200"},
        {"round(5 ft 3 in, 1)", "5.3 ft [5 ft, 3 in]"},
        {"round(3.14159, 2 m)", "error: round needs a plain number"},
        {"round(today, 2)", "error: That needs a number"},
        {"round(1, 2, 3)", "error: round takes one value"},
        {"abs(1, 2)", "error: abs takes one value"},
        {"floor(-2.5)", "-3"},
        {"ceil(2.1 kg)", "3 kg"},
        {"int(-2.7)", "-2"},
        {"abs(-5 kg)", "5 kg"},
    });
}

// In the middle row 10^20 itself is a double, but 1e300 × 10^20 is not, so a check of the power
// alone would miss it.
TEST_F(ParserFunctions, RoundingToPlacesBeyondTheRangeOfDoubles)
{
    // 10^400 and 10^-400 are not doubles: the number stays, or rounds to 0, never to NaN.
    check({
        {"round(2.5, 400)", "2.5"},
        {"round(1e300, 20)", "1e+300"},
        {"round(5, -400)", "0"},
    });
}

TEST_F(ParserFunctions, LogarithmsAndExponentials)
{
    // log is base 10, the same as log10, and the error for log10 uses the name "log" too. Zero is
    // rejected along with negative numbers.
    check({
        {"ln(e)", "1"},
        {"log(1000)", "3"},
        {"log10(100)", "2"},
        {"log2(8)", "3"},
        {"exp(0)", "1"},
        {"log10(0)", "error: log needs a positive number"},
        {"log(-1)", "error: log needs a positive number"},
        {"ln(0)", "error: ln needs a positive number"},
        {"log2(0)", "error: log2 needs a positive number"},
        {"ln(5 m)", "error: ln needs a plain number"},
    });
}

TEST_F(ParserFunctions, FactorialAndBases)
{
    // 170! is the largest factorial a double can hold. The whole-number test comes before the
    // range test, so 1e300 is reported as not whole while -1 and 171 are out of range. Fractions,
    // units, NaN and numbers too big to be exact integers share the first error. hex, bin and oct
    // leave the number unchanged and alter how it is shown.
    check({
        {"fact(0)", "1"},
        {"fact(1)", "1"},
        {"fact(5)", "120"},
        {"fact(170)", "7.25741561531e+306"},
        {"fact(171)", "error: Factorial needs a whole number from 0 to 170"},
        {"fact(-1)", "error: Factorial needs a whole number from 0 to 170"},
        {"fact(2.5)", "error: Factorial needs whole numbers"},
        {"fact(1e300)", "error: Factorial needs whole numbers"},
        {"fact(acosh(0))", "error: Factorial needs whole numbers"},
        {"fact(5 m)", "error: Factorial needs whole numbers"},
        {"hex(255)", "255 (hex)"},
        {"bin(5)", "5 (binary)"},
        {"oct(8)", "8 (octal)"},
        {"hex(2.5)", "error: hex needs whole numbers"},
        {"hex(1e300)", "error: hex needs whole numbers"},
        {"bin(acosh(0))", "error: bin needs whole numbers"},
    });
}

TEST_F(ParserFunctions, Trigonometry)
{
    // A plain number is radians for sin but degrees for sind, which in turn refuses a value that
    // already has an angle unit. The inverse functions answer in degrees with or without the final
    // d, and their domain errors name the form without it.
    check({
        {"sin(90°)", "1"},
        {"sind(90)", "1"},
        {"sin(90)", "0.893996663601"},
        {"cos(0)", "1"},
        {"tan(45 degrees)", "1"},
        {"cosd(60)", "0.5"},
        {"sind(90°)", "error: sind needs a plain number"},
        {"sin(5 m)", "error: sin needs an angle"},
        {"asin(0.5)", "30 deg"},
        {"asind(0.5)", "30 deg"},
        {"acos(0.5)", "60 deg"},
        {"atan(1)", "45 deg"},
        {"atand(1)", "45 deg"},
        {"asin(2)", "error: asin needs a value from -1 to 1"},
        {"asind(-1.5)", "error: asin needs a value from -1 to 1"},
        {"acosd(2)", "error: acos needs a value from -1 to 1"},
        {"sinh(0)", "0"},
        {"cosh(0)", "1"},
        {"tanh(0)", "0"},
        {"asinh(0)", "0"},
        {"atanh(0)", "0"},
        {"acosh(1)", "0"},
        {"asin(1 m)", "error: asin needs a plain number"},
    });
}

TEST_F(ParserFunctions, StatisticsOverArgumentLists)
{
    // The first argument with a unit sets the unit of the result, and plain numbers adopt it:
    // sum(3, 20 cm) is 23 cm. Arguments are converted even for count, so mixing lengths and masses
    // fails there as well. stdev divides by n - 1: the eight values have squared deviations of 32,
    // and √(32 / 7) = 2.138.
    check({
        {"sum(5 m, 20 cm, 3)", "8.2 m"},
        {"sum(3, 20 cm)", "23 cm"},
        {"average(1 km, 500 m)", "0.75 km"},
        {"avg(2, 4)", "3"},
        {"mean(1, 2)", "1.5"},
        {"max(1 km, 500 m)", "1 km"},
        {"min(1 km, 500 m)", "0.5 km"},
        {"max(5)", "5"},
        {"max(-3, -7)", "-3"},
        {"sum(5 m, 3 kg)", "error: Can't convert mass to length (dimension)"},
        {"count(5 m, 3 kg)", "error: Can't convert mass to length (dimension)"},
        {"count(3 kg, 4 kg, 5 kg)", "3"},
        {"median(3, 1, 2)", "2"},
        {"median(4, 1, 3, 2)", "2.5"},
        {"stdev(5)", "error: Standard deviation needs two or more values"},
        {"stdev(2, 4, 4, 4, 5, 5, 7, 9)", "2.1380899353"},
        {"stdev(1 km, 1000 m)", "0 km"},
        {"sum(today, 2)", "error: That needs a number"},
        {"sum(2, today)", "error: That needs a number"},
        {"sum($5, €5)", "10.4347826087 USD"},
        {"sum($5, 5 kg)", "error: Can't convert mass to currency (dimension)"},
    });
}

TEST_F(ParserFunctions, GreatestCommonDivisorAndLeastCommonMultiple)
{
    // With several arguments the sign is dropped, but a single argument comes back as it is, -12
    // included. Inputs must be whole numbers below 9e15. In the last row 2³² × 2³² would not fit
    // 64 bits although the answer, 3 × 2³², does, so the common divisor has to be taken out before
    // multiplying.
    check({
        {"gcd(12, 18)", "6"},
        {"gcd(12, -18)", "6"},
        {"gcd(-12)", "-12"},
        {"gcd(0, 0)", "0"},
        {"gcd(-12, 0)", "12"},
        {"lcm(4, 6)", "12"},
        {"lcm(-4, 6)", "12"},
        {"lcm(0, 5)", "0"},
        {"lcm(2, 3, 4)", "12"},
        {"gcd(2.5, 5)", "error: gcd needs whole numbers"},
        {"gcd(4 m, 6 m)", "error: gcd needs whole numbers"},
        {"lcm(5, 9e15)", "error: lcm needs whole numbers"},
        {"lcm(8999999999999999, 8999999999999998)", "error: Result is too large"},
        {"lcm(4294967296, 4294967296, 2147483648, 3)", "12884901888"},
    });
}

// Outside their domain the inverse hyperbolic functions give "not a number", and what is computed
// from it stays not a number instead of failing or crashing (the sign of a NaN is the platform's).
TEST_F(ParserFunctions, NotANumberPassesThrough)
{
    // median and max order their arguments, and a NaN answers false to every less-than or
    // greater-than test, so it could easily be lost there. round gets it once as the number of
    // places and once as the value.
    for (const char *line : {"acosh(0)", "atanh(2)", "round(3, acosh(0))", "median(1, acosh(0), 2)",
                             "max(acosh(0), 1) * 0", "round(acosh(0))"}) {
        const LineResult result = sheet.line(line);
        // Stops the test on a line without a value, since the next statement reads the quantity
        // directly.
        ASSERT_TRUE(result.hasValue()) << line << ": " << describe(result);
        EXPECT_TRUE(std::isnan(result.quantity().value)) << line << ": " << describe(result);
    }
}

} // namespace
} // namespace devev::testing
