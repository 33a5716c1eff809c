/*
 * Pins how numbers are written: when they are positional or in exponent form, how they round, and
 * which minus sign they carry. Tables grouped by magnitude feed one parameterized test, which asks
 * both the displaynumber functions and a ResultFormatter, so the two cannot drift apart. The last
 * test covers the limits the formatter puts on its settings.
 */
#include "DevevCore/formatting/FormatterSupport.h"
#include "formatting/DisplayNumber.h"
#include "formatting/ResultFormatter.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace devev {
namespace {

using testing::inf;
using testing::nan;

struct NumberCase
{
    double x;
    int maxDecimals;
    const char *expected;
};

// GoogleTest finds this through the namespace of NumberCase. The stream's default six digits can
// hide the input's exact value: 999.9996 prints as 1000.
void PrintTo(const NumberCase &c, std::ostream *os)
{
    *os << c.x << " with " << c.maxDecimals << " decimals";
}

class NumberText : public ::testing::TestWithParam<NumberCase>
{ };

TEST_P(NumberText, MatchesTheDisplayedForm)
{
    const auto &c = GetParam();
    EXPECT_EQ(displaynumber::number(c.x, c.maxDecimals), c.expected);
    EXPECT_EQ(testing::makeFormatter({.maxDecimals = c.maxDecimals}).number(c.x), c.expected);
}

// Halves round away from zero on the shortest digits that name the double. 1.005 is stored
// slightly below its name, so rounding the binary value would give 1; its digits give 1.01.
// Trailing zeros are dropped, and negative zero loses its sign.
INSTANTIATE_TEST_SUITE_P(
    Positional, NumberText,
    ::testing::Values(NumberCase{0, 8, "0"}, NumberCase{-0.0, 8, "0"}, NumberCase{3.0, 8, "3"},
                      NumberCase{12.5, 8, "12.5"}, NumberCase{-1234.5, 8, "−1,234.5"},
                      NumberCase{1234567.89, 2, "1,234,567.89"},
                      NumberCase{999999999999999, 8, "999,999,999,999,999"},
                      NumberCase{100, 8, "100"}, NumberCase{1000, 8, "1,000"},
                      NumberCase{123456, 0, "123,456"}, NumberCase{-100000, 0, "−100,000"},
                      // the shortest decimal digits, not the binary value, decide
                      NumberCase{0.1 + 0.2, 8, "0.3"}, NumberCase{1.005, 2, "1.01"},
                      NumberCase{0.125, 2, "0.13"}, NumberCase{-0.125, 2, "−0.13"},
                      NumberCase{2.5, 0, "3"}, NumberCase{-2.5, 0, "−3"}, NumberCase{-0.5, 0, "−1"},
                      NumberCase{0.49, 0, "0"},
                      // a carry runs through every digit and makes a new group
                      NumberCase{999.9996, 3, "1,000"}, NumberCase{9.995, 2, "10"},
                      NumberCase{99999.99, 1, "100,000"},
                      NumberCase{100000000000000.5, 0, "100,000,000,000,001"},
                      NumberCase{2.0 / 3.0, 12, "0.666666666667"}, NumberCase{2.0 / 3.0, 0, "1"}));

// With 8 decimals, 5e-9 is half of the last place and rounds up to 0.00000001, while 4.9e-9 would
// round to zero and so turns to exponent form. A value that does round to "0" drops its minus
// sign.
INSTANTIATE_TEST_SUITE_P(
    SmallMagnitudes, NumberText,
    ::testing::Values(NumberCase{0.00001, 8, "0.00001"}, NumberCase{0.00001, 0, "1e−5"},
                      NumberCase{4.9e-9, 8, "4.9e−9"}, NumberCase{6e-9, 8, "0.00000001"},
                      NumberCase{5e-9, 8, "0.00000001"}, NumberCase{-6e-9, 8, "−0.00000001"},
                      // below 1e-4 and too small for the decimals: exponent form
                      NumberCase{0.00009, 2, "9e−5"}, NumberCase{4.99e-13, 12, "4.99e−13"},
                      NumberCase{5e-13, 12, "0.000000000001"},
                      // above 1e-4 the positional form stays, even when it rounds to nothing
                      NumberCase{0.001, 2, "0"}, NumberCase{-0.001, 2, "0"},
                      NumberCase{0.0001, 2, "0"}, NumberCase{-1e-300, 12, "−1e−300"},
                      NumberCase{5e-324, 12, "4.940656e−324"}));

// Exponent form starts at 1e15. Its mantissa has at most six decimals, even when 8 are allowed,
// and may keep one when 0 are: 1.23456e15 gives 1.2e15. 9.9999999e15 rounds up to ten, so the
// exponent must grow to 16.
INSTANTIATE_TEST_SUITE_P(
    LargeMagnitudes, NumberText,
    ::testing::Values(NumberCase{1e15, 8, "1e15"}, NumberCase{1.5e15, 8, "1.5e15"},
                      NumberCase{1.2345678901e18, 8, "1.234568e18"},
                      NumberCase{-3.25e20, 8, "−3.25e20"}, NumberCase{1e300, 8, "1e300"},
                      NumberCase{1.23456e15, 0, "1.2e15"}, NumberCase{1.23456e15, 2, "1.23e15"},
                      NumberCase{1.23456e15, 12, "1.23456e15"}, NumberCase{9.9999999e15, 8, "1e16"},
                      NumberCase{1e100, 8, "1e100"}));

// NaN shows no sign, whereas infinity keeps its own.
INSTANTIATE_TEST_SUITE_P(NoDigits, NumberText,
                         ::testing::Values(NumberCase{nan, 8, "not a number"},
                                           NumberCase{-nan, 8, "not a number"},
                                           NumberCase{inf, 8, "∞"}, NumberCase{-inf, 0, "−∞"}));

TEST(ScientificText, StripsZerosAndTheExponentsPadding)
{
    struct Case
    {
        double x;
        int maxDecimals;
        const char *expected;
    };
    // The C form of 1e5 has the exponent +05, of which just the 5 stays; the zeros of 100 are
    // digits and must survive.
    const Case cases[] = {
        {1e5, 8, "1e5"},         {12345.678, 3, "1.235e4"}, {-1e-5, 8, "−1e−5"},
        {4e-9, 8, "4e−9"},       {1e-100, 8, "1e−100"},     {1, 8, "1e0"},
        {0, 8, "0e0"},           {2e-12, 8, "2e−12"},       {1.5, 0, "1.5e0"},
        {1.25, 0, "1.2e0"}, // %.1e of 1.25 ties to even on the exact binary value
        {-2.5e-7, 3, "−2.5e−7"}, {nan, 8, "not a number"},  {-inf, 8, "−∞"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(displaynumber::scientific(c.x, c.maxDecimals), c.expected)
            << c.x << " with " << c.maxDecimals;
        EXPECT_EQ(testing::makeFormatter({.maxDecimals = c.maxDecimals}).scientific(c.x),
                  c.expected);
    }
}

TEST(ScientificText, NeverUsesAHyphenMinus)
{
    // At 9 decimals -4.5e-9 changes from exponent to positional form, so both forms are checked
    // for the sign, and the exponent form for its negative exponent too.
    for (double x : {-1e20, -4.5e-9, -1e-300, -1.7976931348623157e308}) {
        for (int decimals = 0; decimals <= 12; ++decimals) {
            const std::string text = displaynumber::number(x, decimals);
            EXPECT_EQ(text.find('-'), std::string::npos) << text;
            EXPECT_EQ(text.rfind("−", 0), 0u) << text;
        }
    }
}

TEST(IntegerText, DigitsWithoutGroupingAndWithTheMinusSign)
{
    EXPECT_EQ(displaynumber::integer(0), "0");
    EXPECT_EQ(displaynumber::integer(1234567), "1234567");
    EXPECT_EQ(displaynumber::integer(-42), "−42");
    // The magnitude of this value does not fit in a signed 64-bit integer, so negating it before
    // writing the digits would overflow.
    EXPECT_EQ(displaynumber::integer(std::numeric_limits<std::int64_t>::min()),
              "−9223372036854775808");
    EXPECT_EQ(displaynumber::digits(255, 16), "FF");
    EXPECT_EQ(displaynumber::digits(10, 2), "1010");
    // 64 bits are 21 groups of three and one bit over, hence a 1 followed by 21 sevens.
    EXPECT_EQ(displaynumber::digits(std::numeric_limits<std::uint64_t>::max(), 8),
              "1777777777777777777777");
}

TEST(ResultFormatterSettings, ClampsDecimalsAndKeepsOnlyKnownInchFractions)
{
    struct Case
    {
        int given;
        int decimals;
    };
    for (const auto &c : {Case{-3, 0}, Case{0, 0}, Case{7, 7}, Case{12, 12}, Case{40, 12}}) {
        const auto formatter = testing::makeFormatter(
            {.maxDecimals = c.given, .currencyDecimals = c.given, .cryptoDecimals = c.given});
        EXPECT_EQ(formatter.maxDecimals(), c.decimals);
        EXPECT_EQ(formatter.currencyDecimals(), c.decimals);
        EXPECT_EQ(formatter.cryptoDecimals(), c.decimals);
    }
    // Here the second number is the expected fraction. An unknown one becomes 0, not the nearest
    // known: 10 does not turn into 8.
    for (const auto &c : {Case{8, 8}, Case{16, 16}, Case{32, 32}, Case{0, 0}, Case{10, 0},
                          Case{64, 0}, Case{-8, 0}, Case{4, 0}}) {
        EXPECT_EQ(testing::makeFormatter({.inchFractions = c.given}).inchFractions(), c.decimals)
            << c.given;
    }
}

} // namespace
} // namespace devev
