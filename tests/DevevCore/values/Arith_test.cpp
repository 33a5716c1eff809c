/*
 * Checks arithmetic on quantities that carry units: adding, converting, multiplying, taking one
 * quantity of another and raising to powers. Money needs the exchange rates and crypto prices held
 * in the context that is passed to each call, while powers take no context. Results arrive as a
 * Calc, which holds either a quantity or a CalcError, so a test reads the value and unit of a
 * success or compares the error of a refusal. The expected sums rest on test prices of 50,000 USD
 * for 1 BTC, 2,500 USD for 1 ETH and 0.92 EUR for 1 USD.
 */
#include "testsupport/CalendarTestSupport.h"
#include "testsupport/TestContext.h"
#include "units/Units.h"
#include "values/Arith.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace devev {
namespace {

using calendartest::q;

// Comparing the displayed text checks unit symbols and exponents together, as in "km²" or "kW·h".
std::string unitText(const Quantity &quantity)
{
    return quantity.unit.display(true);
}

// The leading :: picks Google Test's namespace, because plain testing inside devev names the
// project's own helpers.
class ArithTest : public ::testing::Test
{
protected:
    // A context from makeContext has no rates or prices, so both are filled in here.
    // MoneyOfOneCurrencyNeedsNoRates builds its own bare context to see what happens without them.
    ArithTest()
        : ctx(testing::makeContext())
    {
        ctx.rates = testing::makeRates();
        ctx.crypto = testing::makeCrypto();
    }
    EvalContext ctx;
};

TEST_F(ArithTest, AdditionConvertsTheRightSideIntoTheLeftUnit)
{
    // The left operand decides the unit: 500 m becomes 0.5 km and the sum is 1.5 km. With the
    // operands swapped, the same length comes out as 1500 m.
    auto sum = Arith::add(q(1, "km"), q(500, "m"), ctx, false);
    EXPECT_DOUBLE_EQ(sum->value, 1.5);
    EXPECT_EQ(unitText(*sum), "km");

    sum = Arith::add(q(500, "m"), q(1, "km"), ctx, false);
    EXPECT_DOUBLE_EQ(sum->value, 1500);
    EXPECT_EQ(unitText(*sum), "m");

    // A plain number takes on the unit of the other side, whichever side it stands on. The last
    // argument selects subtraction, so this is 10 − 3 = 7 in metres.
    auto difference = Arith::add(q(10), q(3, "m"), ctx, true);
    EXPECT_EQ(difference->value, 7);
    EXPECT_EQ(unitText(*difference), "m");
    EXPECT_EQ(Arith::add(q(3, "m"), q(5), ctx, false)->value, 8);
}

TEST_F(ArithTest, AdditionOfMismatchedDimensionsIsADimensionError)
{
    // The message names the dimensions in operand order, and the verb follows the subtract flag.
    EXPECT_EQ(Arith::add(q(5, "m"), q(3, "s"), ctx, false).error(),
              CalcError("Can't add length and time", false, true));
    EXPECT_EQ(Arith::add(q(5, "kg"), q(2, "m"), ctx, true).error(),
              CalcError("Can't subtract mass and length", false, true));
}

TEST_F(ArithTest, CryptoPlusFiatIsCountedInTheFiatCurrency)
{
    // Fiat wins over crypto on either side, an exception to the rule that the left unit is kept: 1
    // × 50,000 + 100 = 50,100 USD both ways round.
    auto dollars = Arith::add(q(1, "BTC"), q(100, "USD"), ctx, false);
    EXPECT_EQ(dollars->value, 50100);
    EXPECT_EQ(unitText(*dollars), "USD");

    dollars = Arith::add(q(100, "USD"), q(1, "BTC"), ctx, false);
    EXPECT_EQ(dollars->value, 50100);
    EXPECT_EQ(unitText(*dollars), "USD");

    // Between two cryptocurrencies the left unit is kept again: 1 BTC is worth 50,000 / 2,500 = 20
    // ETH, which makes 21.
    auto ether = Arith::add(q(1, "ETH"), q(1, "BTC"), ctx, false);
    EXPECT_EQ(ether->value, 21);
    EXPECT_EQ(unitText(*ether), "ETH");

    // A sat is a hundred-millionth of a bitcoin, so 1000 sat add 0.00001 BTC.
    auto bitcoin = Arith::add(q(1, "BTC"), q(1000, "sat"), ctx, false);
    EXPECT_DOUBLE_EQ(bitcoin->value, 1.00001);
    EXPECT_EQ(unitText(*bitcoin), "BTC");

    // The fiat currency need not be USD: 0.5 ETH is 1250 USD or 1150 EUR, and taking off 20 leaves
    // 1130 EUR.
    auto euros = Arith::add(q(0.5, "ETH"), q(20, "EUR"), ctx, true);
    EXPECT_DOUBLE_EQ(euros->value, 0.5 * 2500 * 0.92 - 20);
    EXPECT_EQ(unitText(*euros), "EUR");
}

TEST_F(ArithTest, MoneyOfOneCurrencyNeedsNoRates)
{
    auto bare = testing::makeContext();
    // Equal currencies add without a lookup, so missing rates must not turn this into an error.
    EXPECT_EQ(Arith::add(q(5, "USD"), q(3, "USD"), bare, false)->value, 8);
    // Without rates, the side whose factor is computed first names the missing code.
    EXPECT_EQ(Arith::add(q(5, "USD"), q(3, "EUR"), bare, false).error().message,
              "No exchange rate for EUR yet. Click Rates to refresh");
    // Neither currency has a rate here, and the right one is reported, so the right side's factor
    // is looked up first.
    EXPECT_EQ(Arith::add(q(1, "EUR"), q(1, "GBP"), bare, false).error().message,
              "No exchange rate for GBP yet. Click Rates to refresh");
    EXPECT_EQ(Arith::add(q(1, "BTC"), q(100, "USD"), bare, false).error().message,
              "No price for BTC yet. Click Rates to refresh");
}

TEST_F(ArithTest, TemperaturesConvertWithTheirOffsets)
{
    struct Case
    {
        double value;
        const char *from;
        const char *to;
        double expected;
    };
    // Each case needs an offset, not just a factor: 20 °C is 20 × 9/5 + 32 = 68 °F. At −40 both
    // scales meet, which catches an offset applied in the wrong order.
    const Case cases[] = {
        {20, "°C", "°F", 68},    {68, "°F", "°C", 20},   {0, "K", "°C", -273.15},
        {300, "K", "°C", 26.85}, {-40, "°F", "°C", -40},
    };
    for (const auto &c : cases) {
        auto converted
            = Arith::convert(q(c.value, c.from), CompoundUnit(Units::unit(c.to), 1), ctx);
        ASSERT_TRUE(converted) << c.from << " to " << c.to;
        // The offsets, such as 273.15, have no exact binary form, so the result is compared within
        // a tolerance.
        EXPECT_NEAR(converted->value, c.expected, 1e-9) << c.from << " to " << c.to;
        EXPECT_EQ(converted->unit.single()->id, c.to);
    }
    // An offset has no meaning inside a compound unit such as °C per second, so the conversion is
    // refused rather than done with the factor alone.
    Quantity perSecond(1, CompoundUnit({{Units::unit("°C"), 1}, {Units::unit("s"), -1}}));
    auto refused = Arith::convert(
        perSecond, CompoundUnit({{Units::unit("K"), 1}, {Units::unit("s"), -1}}), ctx);
    EXPECT_EQ(refused.error(), CalcError("°C and °F can only be converted on their own"));
}

TEST_F(ArithTest, ConversionBetweenDimensionsExplainsItself)
{
    struct Case
    {
        Quantity from;
        const char *to;
        const char *message;
    };
    // The hint about fl oz appears when oz meets a volume, in either direction. The last case
    // differs from addition: a plain number takes on a unit when added, but cannot be converted to
    // one.
    const Case cases[] = {
        {q(1, "cup"), "g", "Can't convert volume to mass (no density assumed)"},
        {q(1, "l"), "kg", "Can't convert volume to mass (no density assumed)"},
        {q(1, "cup"), "oz", "Can't convert volume to mass. Use fl oz"},
        {q(8, "oz"), "ml", "Can't convert mass to volume. Use fl oz"},
        {q(5, "m"), "s", "Can't convert length to time"},
        {q(5), "m", "Can't convert a plain number to length"},
    };
    for (const auto &c : cases) {
        auto result = Arith::convert(c.from, CompoundUnit(Units::unit(c.to), 1), ctx);
        EXPECT_EQ(result.error(), CalcError(c.message, false, true)) << c.message;
    }
}

TEST_F(ArithTest, ConversionToTheSameUnitKeepsStyleAndTerms)
{
    // Converting to the unit a quantity already has returns it unchanged, with its hms style. A
    // real change of unit resets the style to plain, here with 90 s becoming 1.5 min.
    Quantity hms(90, CompoundUnit(Units::unit("s"), 1), DisplayStyle::Case::hms);
    EXPECT_EQ(*Arith::convert(hms, hms.unit, ctx), hms);
    auto minutes = Arith::convert(hms, CompoundUnit(Units::unit("min"), 1), ctx);
    EXPECT_EQ(minutes->value, 1.5);
    EXPECT_EQ(minutes->style, DisplayStyle::Case::plain);

    auto miles = Arith::convert(q(750, "g"), CompoundUnit(Units::unit("lb"), 1), ctx);
    EXPECT_NEAR(miles->value, 1.65346696, 1e-8);
    // 30 USD × 0.92 is 27.6 EUR.
    auto euros = Arith::convert(q(30, "USD"), CompoundUnit(Units::unit("EUR"), 1), ctx);
    EXPECT_DOUBLE_EQ(euros->value, 27.6);
}

TEST_F(ArithTest, MultiplicationCancelsDecomposedUnits)
{
    // mph is broken up into miles and hours, so the hours cancel and 60 × 2 leaves 120 mi.
    auto distance = Arith::multiply(q(60, "mph"), q(2, "h"), ctx);
    EXPECT_EQ(distance->value, 120);
    EXPECT_EQ(unitText(*distance), "mi");

    auto kWh = q(3, "kWh");
    // Division is written as multiplication by a reciprocal: 3 kWh times 1/1.5 per hour is 2 kW,
    // since the hour inside kWh cancels.
    auto perHour = Quantity(1 / 1.5, CompoundUnit(Units::unit("h"), -1));
    auto power = Arith::multiply(kWh, perHour, ctx);
    EXPECT_DOUBLE_EQ(power->value, 2);
    EXPECT_EQ(unitText(*power), "kW");

    // Units of the same dimension merge into the left one: 1 m is 0.001 km, which gives 0.001 km².
    auto area = Arith::multiply(q(1, "km"), q(1, "m"), ctx);
    EXPECT_DOUBLE_EQ(area->value, 0.001);
    EXPECT_EQ(unitText(*area), "km²");

    // Units of different dimensions stay side by side, so the product reads kW·h and is not folded
    // into kWh.
    auto energy = Arith::multiply(q(2, "kW"), q(3, "h"), ctx);
    EXPECT_EQ(energy->value, 6);
    EXPECT_EQ(unitText(*energy), "kW·h");

    // Scaling by a plain number is allowed for °C, whereas a product with another unit is refused
    // in the next test.
    auto scaled = Arith::multiply(q(2, "°C"), q(3), ctx);
    EXPECT_EQ(scaled->value, 6);
    EXPECT_EQ(unitText(*scaled), "°C");
}

TEST_F(ArithTest, MultiplicationRefusesCurrencyProductsAndAbsoluteTemperatures)
{
    EXPECT_EQ(Arith::multiply(q(5, "USD"), q(3, "EUR"), ctx).error(),
              CalcError("Can't multiply currencies together"));
    EXPECT_EQ(Arith::multiply(q(5, "USD"), q(3, "USD"), ctx).error(),
              CalcError("Can't multiply currencies together"));
    EXPECT_EQ(Arith::multiply(q(2, "°C"), q(3, "m"), ctx).error(),
              CalcError("Can't multiply absolute temperatures (°C, °F). Use K"));

    auto dollars = Arith::multiply(q(5, "USD"), q(3), ctx);
    EXPECT_EQ(dollars->value, 15);
    EXPECT_EQ(unitText(*dollars), "USD");

    // A currency may be multiplied by a unit that is not money. What is refused is a product of
    // two currencies, even when both are the same.
    auto perMetre = Arith::multiply(q(5, "USD"), q(3, "m"), ctx);
    EXPECT_EQ(unitText(*perMetre), "USD·m");

    // A ratio of two currencies converts and cancels to a plain number.
    auto ratio = Arith::multiply(q(10, "USD"),
                                 Quantity(1.0 / 8, CompoundUnit(Units::unit("EUR"), -1)), ctx);
    ASSERT_TRUE(ratio);
    EXPECT_TRUE(ratio->unit.isNone());
    // 8 EUR are 8 / 0.92 ≈ 8.70 USD, so 10 USD per 8 EUR is about 1.15.
    EXPECT_DOUBLE_EQ(ratio->value, 10 / (8 / 0.92));
}

TEST_F(ArithTest, OfTakesPercentagesAndRatiosOfMatchingQuantities)
{
    // With a plain number on the left, of multiplies and keeps the right side's unit: 0.15 × 80 =
    // 12 USD.
    auto share = Arith::of(q(0.15), q(80, "USD"), ctx);
    EXPECT_EQ(share->value, 12);
    EXPECT_EQ(unitText(*share), "USD");
    EXPECT_EQ(Arith::of(q(0.15), q(200), ctx)->value, 30);

    // With two matching quantities, of divides left by right and the unit drops out. Units are
    // converted first, so 50 cm of 2 m is 0.5 / 2 = 0.25.
    auto ratio = Arith::of(q(20, "USD"), q(80, "USD"), ctx);
    EXPECT_EQ(*ratio, Quantity::number(0.25));
    EXPECT_EQ(Arith::of(q(50, "cm"), q(2, "m"), ctx)->value, 0.25);

    EXPECT_EQ(Arith::of(q(5, "m"), q(3, "s"), ctx).error(),
              CalcError("'of' needs a percentage or two matching quantities", false, true));
    EXPECT_EQ(Arith::of(q(5, "m"), q(3), ctx).error().message,
              "'of' needs a percentage or two matching quantities");
    // The divisor is zero although its currency differs from the left one, and the reported error
    // is the division, not a mismatch.
    EXPECT_EQ(Arith::of(q(5, "USD"), q(0, "EUR"), ctx).error(), CalcError("Division by zero"));
}

TEST_F(ArithTest, PowersOfUnitsAreWholeAndBounded)
{
    auto cube = Arith::power(q(2, "m"), q(3));
    EXPECT_EQ(cube->value, 8);
    EXPECT_EQ(unitText(*cube), "m³");
    EXPECT_EQ(*Arith::power(q(2, "USD"), q(1)), q(2, "USD"));
    // 12 is accepted and 13 is refused below, which pins the upper bound for the exponent of a
    // unit.
    EXPECT_TRUE(Arith::power(q(2, "m"), q(12)).hasValue());
    // A zeroth power of metres is a plain number, while a currency refuses the exponent 0 and
    // accepts just 1.
    EXPECT_TRUE(Arith::power(q(2, "m"), q(0))->unit.isNone());
    EXPECT_NEAR(Arith::power(q(2), q(0.5))->value, std::sqrt(2.0), 1e-15);

    struct Case
    {
        Quantity base;
        Quantity exponent;
        const char *message;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN must fail the whole-number check instead of slipping past a range comparison, which is
    // false for NaN. 10 to the 400th exceeds the range of a double, about 1.8e308.
    const Case failures[] = {
        {q(2, "m"), q(0.5), "Units can only be raised to whole-number powers"},
        {q(2, "m"), q(13), "Units can only be raised to whole-number powers"},
        {q(2, "m"), q(nan), "Units can only be raised to whole-number powers"},
        {q(2), q(3, "m"), "Exponent must be a plain number"},
        {q(10), q(400), "Result is too large"},
        {q(2, "°C"), q(2), "Can't raise °C or °F to a power"},
        {q(2, "USD"), q(0), "Can't raise a currency to a power"},
        {q(2, "USD"), q(2), "Can't raise a currency to a power"},
    };
    for (const auto &c : failures)
        EXPECT_EQ(Arith::power(c.base, c.exponent).error(), CalcError(c.message)) << c.message;
}

TEST_F(ArithTest, RepeatedPowersStopBeforeExponentsOverflow)
{
    // The value stays 1 however often it is raised, so the unit's exponent is what grows: 12, 144,
    // 1728 and so on.
    Quantity value = q(1, "m");
    Calc<Quantity> result = value;
    int steps = 0;
    // The limit of 40 ends the loop should no call fail, and the assertion below then reports it.
    while (result && steps < 40) {
        value = *result;
        result = Arith::power(value, q(12));
        ++steps;
    }
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "Result is too large");
    // The ninth call would need the exponent 12^9 = 5,159,780,352, which no longer fits in 32
    // bits, so the refusal has to come by then.
    EXPECT_LT(steps, 10);
}

} // namespace
} // namespace devev
