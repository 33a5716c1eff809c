/*
 * Pins the exact text that ResultFormatter produces. Tables of QuantityCase rows, grouped by kind
 * of display, all feed one parameterised test, which builds a formatter from the row's settings
 * and compares the result with the expected string. Three plain tests at the end call the
 * day-shift and inch-fraction helpers directly and format values that are not quantities. Negative
 * results are expected with the Unicode minus sign, not the ASCII hyphen.
 */
#include "DevevCore/formatting/FormatterSupport.h"
#include "formatting/ResultFormatter.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace devev {
namespace {

using testing::amount;
using testing::FormatterSettings;
using testing::makeFormatter;
using testing::unit;
using Style = DisplayStyle::Case;

using testing::inf;
using testing::nan;

struct QuantityCase
{
    const char *name;
    Quantity quantity;
    const char *expected;
    // A row that leaves this out runs with 8 decimals, 2 for currency, 8 for crypto, and inch
    // fractions off.
    FormatterSettings settings = {};
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// QuantityCase; without it a failing row would be printed as raw bytes instead of its name.
void PrintTo(const QuantityCase &c, std::ostream *os)
{
    *os << c.name;
}

class QuantityText : public ::testing::TestWithParam<QuantityCase>
{ };

TEST_P(QuantityText, IsShownByItsStyle)
{
    const auto &c = GetParam();
    const auto formatter = makeFormatter(c.settings);
    EXPECT_EQ(formatter.format(c.quantity), c.expected);
    // Wrapping the quantity in a Value must not change its text, so every row checks both
    // overloads.
    EXPECT_EQ(formatter.format(Value(c.quantity)), c.expected);
}

// The denominator enters as a second unit with power −1, and the style stays at its default.
Quantity per(double value, const char *numerator, const char *denominator)
{
    return Quantity(
        value, CompoundUnit({UnitPower{unit(numerator), 1}, UnitPower{unit(denominator), -1}}));
}

Quantity styled(double value, Style style)
{
    return Quantity::number(value, style);
}

// Builds a quantity shown as several amounts side by side. The list must not be empty, because
// front() is called on it.
Quantity withTerms(std::vector<Quantity::Term> terms)
{
    // The first term supplies the main value and unit, and has to be read before the move below
    // takes the vector's contents.
    Quantity q(terms.front().value, CompoundUnit(terms.front().unit, 1));
    q.terms = std::move(terms);
    return q;
}

// The singular depends on the number as shown, not as stored: 0.999999999 at 2 decimals rounds to
// 1 and gives "1 hour", while −1, 0 and 1.5 take the plural. In a quotient, negative powers go
// after the slash, and a 1 stands in when there is no numerator, as in "1/s".
INSTANTIATE_TEST_SUITE_P(
    Plain, QuantityText,
    ::testing::Values(
        QuantityCase{"bare number", Quantity::number(1234.5), "1,234.5"},
        QuantityCase{"one takes the singular", amount(1, "h"), "1 hour"},
        QuantityCase{"one point nought is one", amount(1.0, "min"), "1 minute"},
        QuantityCase{
            "what shows as one is one", amount(0.999999999, "h"), "1 hour", {.maxDecimals = 2}},
        QuantityCase{"minus one takes the plural", amount(-1, "h"), "−1 hours"},
        QuantityCase{"zero takes the plural", amount(0, "h"), "0 hours"},
        QuantityCase{"a fraction takes the plural", amount(1.5, "h"), "1.5 hours"},
        QuantityCase{"symbols of a quotient", per(3, "m", "s"), "3 m/s"},
        QuantityCase{"power in superscript", Quantity(4, CompoundUnit(unit("m"), 2)), "4 m²"},
        QuantityCase{"only a negative power", Quantity(2, CompoundUnit(unit("s"), -1)), "2 1/s"},
        QuantityCase{"large amounts are grouped", amount(1234567, "kg"), "1,234,567 kg"},
        QuantityCase{"exponent form keeps the unit", amount(2e20, "m"), "2e20 m"}));

INSTANTIATE_TEST_SUITE_P(
    Money, QuantityText,
    ::testing::Values(
        QuantityCase{"fiat decimals", amount(27.4512, "EUR"), "27.45 EUR"},
        QuantityCase{"no trailing zeros", amount(27.5, "EUR"), "27.5 EUR"},
        QuantityCase{"one unit of money", amount(1, "USD"), "1 USD"},
        QuantityCase{"grouped money", amount(1234567.891, "USD"), "1,234,567.89 USD"},
        QuantityCase{"fiat decimals win over max decimals",
                     amount(2.75, "GBP"),
                     "2.75 GBP",
                     {.maxDecimals = 0}},
        QuantityCase{"fiat with no decimals", amount(2.5, "JPY"), "3 JPY", {.currencyDecimals = 0}},
        QuantityCase{"a cent below the decimals", amount(0.001, "EUR"), "0 EUR"},
        QuantityCase{"crypto decimals", amount(0.0015, "BTC"), "0.0015 BTC", {.maxDecimals = 2}},
        QuantityCase{"crypto rounds at its decimals",
                     amount(0.123456789, "ETH"),
                     "0.12345679 ETH",
                     {.maxDecimals = 2}},
        QuantityCase{"satoshis use crypto decimals",
                     amount(1500.123456789, "sat"),
                     "1,500.12345679 sats",
                     {.cryptoDecimals = 8}},
        QuantityCase{"one satoshi", amount(1, "sat"), "1 sat"},
        QuantityCase{"tiny crypto in exponent form",
                     amount(2e-12, "BTC"),
                     "2e−12 BTC",
                     {.maxDecimals = 0, .cryptoDecimals = 8}},
        QuantityCase{"exponent digits follow the money decimals",
                     amount(1.23456789e16, "EUR"),
                     "1.23e16 EUR",
                     {.maxDecimals = 12, .currencyDecimals = 2}},
        QuantityCase{"money per hour is not money",
                     per(12.3456, "EUR", "h"),
                     "12.35 EUR/h",
                     {.maxDecimals = 2, .currencyDecimals = 0}}));

INSTANTIATE_TEST_SUITE_P(
    PercentAndFactor, QuantityText,
    ::testing::Values(
        QuantityCase{"percent", styled(0.125, Style::percent), "12.5%"},
        QuantityCase{"negative percent", styled(-0.5, Style::percent), "−50%"},
        QuantityCase{"percent of an inexact product", styled(0.07, Style::percent), "7%"},
        QuantityCase{"large percent", styled(123.456, Style::percent), "12,345.6%"},
        QuantityCase{"factor", styled(2.5, Style::factor), "2.5×"},
        QuantityCase{
            "factor below one", styled(0.3333333333, Style::factor), "0.33×", {.maxDecimals = 2}}));

// The fraction is cut off, not rounded, and the sign goes before the prefix: −2.9 becomes −0o2.
// The limits are those of a signed 64-bit integer. −2^63 still fits, but its magnitude does not,
// so negating it as a signed value would overflow. +2^63 is one past the largest value and falls
// back to the plain number, as do NaN and infinity.
INSTANTIATE_TEST_SUITE_P(
    Bases, QuantityText,
    ::testing::Values(
        QuantityCase{"hex upper case", styled(255, Style::hex), "0xFF"},
        QuantityCase{"negative binary", styled(-10, Style::binary), "−0b1010"},
        QuantityCase{"octal", styled(8, Style::octal), "0o10"},
        QuantityCase{"zero", styled(0, Style::hex), "0x0"},
        QuantityCase{"truncated toward zero", styled(2.9, Style::hex), "0x2"},
        QuantityCase{"negative truncated toward zero", styled(-2.9, Style::octal), "−0o2"},
        QuantityCase{"largest whole number the parser gives", styled(8999999999999999, Style::hex),
                     "0x1FF973CAFA7FFF"},
        QuantityCase{"most negative 64-bit integer", styled(-9223372036854775808.0, Style::hex),
                     "−0x8000000000000000"},
        QuantityCase{"beyond 64 bits shows the plain number",
                     styled(9223372036854775808.0, Style::hex), "9.223372e18"},
        QuantityCase{"far beyond 64 bits", styled(-1e300, Style::binary), "−1e300"},
        QuantityCase{"NaN shows the plain number", styled(nan, Style::hex), "not a number"},
        QuantityCase{"infinity shows the plain number", styled(inf, Style::octal), "∞"}));

// Values become seconds first, then split from the largest unit down, leaving out zero parts:
// 90061 = 86400 + 3600 + 60 + 1. A total of zero still shows "0 s". Weeks are the top unit; a
// count of weeks beyond 64 bits falls back to plain seconds. The clock form pads hours to two
// digits without capping them, so 360000 s is 100:00:00. Its fraction has at most three decimals:
// for 59.9996 the .9996 would round to a full second, and it is dropped instead of carried,
// leaving 00:00:59.
INSTANTIATE_TEST_SUITE_P(
    Durations, QuantityText,
    ::testing::Values(
        QuantityCase{"breakdown of seconds", amount(90061, "s", Style::breakdown),
                     "1 day 1 hour 1 min 1 s"},
        QuantityCase{"breakdown with a fraction", amount(694861.5, "s", Style::breakdown),
                     "1 week 1 day 1 hour 1 min 1.5 s"},
        QuantityCase{"whole hours", amount(7200, "s", Style::breakdown), "2 hours"},
        QuantityCase{"nothing", amount(0, "s", Style::breakdown), "0 s"},
        QuantityCase{"negative", amount(-3600, "s", Style::breakdown), "−1 hour"},
        QuantityCase{"below a minute", amount(59.5, "s", Style::breakdown), "59.5 s"},
        QuantityCase{"minutes keep their name", amount(2, "min", Style::breakdown), "2 min"},
        QuantityCase{"hours in their unit", amount(1.5, "h", Style::breakdown), "1 hour 30 min"},
        QuantityCase{"weeks in their unit", amount(3, "wk", Style::breakdown), "3 weeks"},
        QuantityCase{"large but countable", amount(1e18, "s", Style::breakdown),
                     "1653439153439 weeks 1 day 1 hour 46 min 40 s"},
        QuantityCase{"beyond 64-bit weeks shows seconds", amount(1e300, "s", Style::breakdown),
                     "1e300 s"},
        QuantityCase{"huge unit shows seconds", amount(1e290, "yr", Style::breakdown),
                     "3.155695e297 s"},
        QuantityCase{"infinite breakdown", amount(-inf, "s", Style::breakdown), "−∞ s"},
        QuantityCase{"NaN breakdown", amount(nan, "s", Style::breakdown), "not a number s"},
        QuantityCase{"h:mm:ss with a fraction", amount(3725.5, "s", Style::hms), "01:02:05.5"},
        QuantityCase{"h:mm:ss seconds only", amount(45, "s", Style::hms), "00:00:45"},
        QuantityCase{"h:mm:ss negative", amount(-90, "s", Style::hms), "−00:01:30"},
        QuantityCase{"hours beyond two digits", amount(360000, "s", Style::hms), "100:00:00"},
        QuantityCase{"h:mm:ss of hours", amount(0.25, "h", Style::hms), "00:15:00"},
        QuantityCase{"fraction rounding up to a second is dropped",
                     amount(59.9996, "s", Style::hms), "00:00:59"},
        QuantityCase{"fraction of two digits", amount(1.25, "s", Style::hms), "00:00:01.25"},
        QuantityCase{"fraction too small to show", amount(1.0004, "s", Style::hms), "00:00:01"},
        QuantityCase{"h:mm:ss beyond 9e15", amount(1e16, "s", Style::hms), "1e16 s"},
        QuantityCase{"h:mm:ss NaN", amount(nan, "s", Style::hms), "not a number s"},
        QuantityCase{"money has no duration factor: taken as 1", amount(90, "EUR", Style::hms),
                     "00:01:30"}));

// Decimals are the smaller of 3 and maxDecimals, so the default of 8 gives three and a setting of
// 2 gives two. Exponent form still applies to large numbers such as 1e15.
INSTANTIATE_TEST_SUITE_P(
    Ungrouped, QuantityText,
    ::testing::Values(QuantityCase{"three decimals at most",
                                   styled(1700000000.12345, Style::ungrouped), "1700000000.123"},
                      QuantityCase{"fewer decimals kept",
                                   styled(1700000000.12345, Style::ungrouped),
                                   "1700000000.12",
                                   {.maxDecimals = 2}},
                      QuantityCase{"negative", styled(-1234567, Style::ungrouped), "−1234567"},
                      QuantityCase{"exponent form", styled(1e15, Style::ungrouped), "1e15"}));

// inchFractions is the largest denominator. The value is rounded to whole steps of that size and
// the fraction reduced: 2.03125 is 65 steps of 1/32, hence 2 1/32, but 16.25 steps of 1/8, which
// round to 16 and give 2. A non-zero value that would round to no steps, such as 0.01 at
// sixteenths, keeps its decimals so that it does not read as zero. Very large values and NaN also
// keep the ordinary number form.
INSTANTIATE_TEST_SUITE_P(
    Inches, QuantityText,
    ::testing::Values(
        QuantityCase{"halves", amount(2.5, "in"), "2 1/2 in", {.inchFractions = 16}},
        QuantityCase{"whole inch", amount(1, "in"), "1 in", {.inchFractions = 16}},
        QuantityCase{"below one step", amount(0.01, "in"), "0.01 in", {.inchFractions = 16}},
        QuantityCase{"negative", amount(-2.5, "in"), "−2 1/2 in", {.inchFractions = 16}},
        QuantityCase{
            "below an inch keeps its zero", amount(0.375, "in"), "0 3/8 in", {.inchFractions = 16}},
        QuantityCase{"zero", amount(0, "in"), "0 in", {.inchFractions = 16}},
        QuantityCase{"thirty-seconds", amount(2.03125, "in"), "2 1/32 in", {.inchFractions = 32}},
        QuantityCase{"rounded to eighths", amount(2.03125, "in"), "2 in", {.inchFractions = 8}},
        QuantityCase{
            "rounded up to the next inch", amount(2.99, "in"), "3 in", {.inchFractions = 16}},
        QuantityCase{
            "grouped whole inches", amount(1234.5, "in"), "1,234 1/2 in", {.inchFractions = 8}},
        QuantityCase{"fractions off", amount(2.5, "in"), "2.5 in"},
        QuantityCase{"too large for fractions",
                     amount(1e12, "in"),
                     "1,000,000,000,000 in",
                     {.inchFractions = 16}},
        QuantityCase{"NaN inches", amount(nan, "in"), "not a number in", {.inchFractions = 16}}));

// Each term gets its own number and its own singular or plural. Only a leading inch term writes
// the zero before a bare fraction: "0 3/8 in" at the start, but "5 ft 3/8 in" after feet.
INSTANTIATE_TEST_SUITE_P(
    Terms, QuantityText,
    ::testing::Values(
        QuantityCase{"feet and a fraction of an inch",
                     withTerms({{5, unit("ft")}, {3.5, unit("in")}}),
                     "5 ft 3 1/2 in",
                     {.inchFractions = 16}},
        QuantityCase{"fractions off", withTerms({{5, unit("ft")}, {3.5, unit("in")}}),
                     "5 ft 3.5 in"},
        QuantityCase{"later inches drop the zero",
                     withTerms({{5, unit("ft")}, {0.375, unit("in")}}),
                     "5 ft 3/8 in",
                     {.inchFractions = 16}},
        QuantityCase{"first inches keep the zero",
                     withTerms({{0.375, unit("in")}, {1, unit("cm")}}),
                     "0 3/8 in 1 cm",
                     {.inchFractions = 16}},
        QuantityCase{"each term its own number", withTerms({{1, unit("h")}, {30, unit("min")}}),
                     "1 hour 30 minutes"},
        QuantityCase{"singular per term", withTerms({{2, unit("h")}, {1, unit("min")}}),
                     "2 hours 1 minute"},
        QuantityCase{"one term alone is a plain amount", withTerms({{2, unit("h")}}), "2 hours"}));

// The value is split into whole first units and a remainder in the second. For 5.3 ft the
// remainder is 0.3 × 12 = 3.6 in; at sixteenths that is 57.6 steps, rounded to 58, or 3 5/8. A
// remainder that rounds up to a full first unit carries over: 5.9999 ft leaves 11.9988 in, which
// becomes 12 at two decimals but stays at four. Fraction mode drops a zero remainder, decimal mode
// shows it. A unit list that cannot be used gives the bare number without a unit.
INSTANTIATE_TEST_SUITE_P(
    Mixed, QuantityText,
    ::testing::Values(
        QuantityCase{"feet and inches",
                     amount(5.25, "ft", DisplayStyle::mixed({"ft", "in"})),
                     "5 ft 3 in",
                     {.inchFractions = 16}},
        QuantityCase{"sixteenths",
                     amount(5.3, "ft", DisplayStyle::mixed({"ft", "in"})),
                     "5 ft 3 5/8 in",
                     {.inchFractions = 16}},
        QuantityCase{"whole feet show no inches",
                     amount(6, "ft", DisplayStyle::mixed({"ft", "in"})),
                     "6 ft",
                     {.inchFractions = 16}},
        QuantityCase{"fraction steps roll over to a foot",
                     amount(5.9999, "ft", DisplayStyle::mixed({"ft", "in"})),
                     "6 ft",
                     {.inchFractions = 16}},
        QuantityCase{"negative",
                     amount(-5.25, "ft", DisplayStyle::mixed({"ft", "in"})),
                     "−5 ft 3 in",
                     {.inchFractions = 16}},
        QuantityCase{"less than a foot",
                     amount(0.5, "ft", DisplayStyle::mixed({"ft", "in"})),
                     "0 ft 6 in",
                     {.inchFractions = 16}},
        QuantityCase{"yards and inches",
                     amount(1.5, "yd", DisplayStyle::mixed({"yd", "in"})),
                     "1 yd 18 in",
                     {.inchFractions = 8}},
        QuantityCase{"decimal remainder rolls over to a foot",
                     amount(5.9999, "ft", DisplayStyle::mixed({"ft", "in"})),
                     "6 ft 0 in",
                     {.maxDecimals = 2}},
        QuantityCase{"decimal remainder that stays",
                     amount(5.9999, "ft", DisplayStyle::mixed({"ft", "in"})),
                     "5 ft 11.9988 in",
                     {.maxDecimals = 4}},
        QuantityCase{"decimal inches",
                     amount(5.3, "ft", DisplayStyle::mixed({"ft", "in"})),
                     "5 ft 3.6 in",
                     {.maxDecimals = 2}},
        QuantityCase{"zero remainder shown", amount(6, "ft", DisplayStyle::mixed({"ft", "in"})),
                     "6 ft 0 in"},
        QuantityCase{"metres and centimetres", amount(1.75, "m", DisplayStyle::mixed({"m", "cm"})),
                     "1 m 75 cm"},
        QuantityCase{"grouped remainder", amount(1.5, "mi", DisplayStyle::mixed({"mi", "ft"})),
                     "1 mi 2,640 ft"},
        QuantityCase{"hours and minutes", amount(1.5, "h", DisplayStyle::mixed({"h", "min"})),
                     "1 hour 30 minutes"},
        QuantityCase{"one of each", amount(61, "min", DisplayStyle::mixed({"h", "min"})),
                     "61 hours 0 minutes"}, // the value is read in the first unit
        QuantityCase{"unknown unit", amount(5.25, "ft", DisplayStyle::mixed({"ft", "zz"})), "5.25"},
        QuantityCase{"one unit only", amount(5.25, "ft", DisplayStyle::mixed({"ft"})), "5.25"},
        QuantityCase{"not linear", amount(5.25, "EUR", DisplayStyle::mixed({"EUR", "USD"})),
                     "5.25"}));

TEST(DayShift, SignDigitsAndPlural)
{
    // No shift gives an empty text, and the others start with a space, so the result can be
    // appended directly to a time.
    EXPECT_EQ(ResultFormatter::dayShift(0), "");
    EXPECT_EQ(ResultFormatter::dayShift(1), " (+1 day)");
    EXPECT_EQ(ResultFormatter::dayShift(2), " (+2 days)");
    EXPECT_EQ(ResultFormatter::dayShift(-1), " (−1 day)");
    EXPECT_EQ(ResultFormatter::dayShift(-2), " (−2 days)");
    // Digits are not grouped here, unlike in ordinary amounts.
    EXPECT_EQ(ResultFormatter::dayShift(12345), " (+12345 days)");
    // The magnitude of this value does not fit in a signed 64-bit integer, so the digits cannot
    // come from simply negating it.
    EXPECT_EQ(ResultFormatter::dayShift(std::numeric_limits<std::int64_t>::min()),
              " (−9223372036854775808 days)");
}

TEST(InchFraction, StepsAndReducedFractions)
{
    // With sixteenths, the first argument of fractionText counts steps of 1/16 inch; the flag says
    // whether a fraction below one inch is written with a leading zero.
    const auto sixteenths = makeFormatter({.inchFractions = 16});
    EXPECT_EQ(sixteenths.fractionText(8, false), "1/2");
    EXPECT_EQ(sixteenths.fractionText(8, true), "0 1/2");
    EXPECT_EQ(sixteenths.fractionText(15, false), "15/16");
    // Sixteen steps make a whole inch, so no fraction is left to write.
    EXPECT_EQ(sixteenths.fractionText(16, false), "1");
    EXPECT_EQ(sixteenths.fractionText(0, false), "0");
    // The whole part is 1234 and is grouped; the remaining 6/16 reduces to 3/8.
    EXPECT_EQ(sixteenths.fractionText(16 * 1234 + 6, false), "1,234 3/8");
    EXPECT_EQ(sixteenths.inchFraction(0.375, false), "3/8");
    EXPECT_EQ(sixteenths.inchFraction(-0.375, false), "−3/8");
    // 0.01 × 16 = 0.16 rounds to no steps. An empty result means that the value has no usable
    // fraction form, as also for infinity and for amounts that are too large.
    EXPECT_EQ(sixteenths.inchFraction(0.01, true), std::nullopt);
    EXPECT_EQ(sixteenths.inchFraction(inf, true), std::nullopt);
    EXPECT_EQ(sixteenths.inchFraction(-1e12, true), std::nullopt);
    EXPECT_EQ(sixteenths.inchFraction(1.0 / 32, true), "0 1/16"); // half a step rounds away
    // The default inchFractions of 0 turns fractions off, even for a value that would divide
    // evenly.
    EXPECT_EQ(makeFormatter().inchFraction(2.5, true), std::nullopt);
}

TEST(ValueText, TruthAndTextPassThrough)
{
    const auto formatter = makeFormatter();
    EXPECT_EQ(formatter.format(Value::fromBool(true)), "true");
    EXPECT_EQ(formatter.format(Value::fromBool(false)), "false");
    // The text holds a grouped number and a minus sign to show that text values are not parsed or
    // reformatted on the way through.
    EXPECT_EQ(formatter.format(Value::fromText("Hello, 1,000 − x")), "Hello, 1,000 − x");
}

} // namespace
} // namespace devev
