#include "testsupport/TestContext.h"
#include "units/CompoundUnit.h"
#include "units/Units.h"

#include <gtest/gtest.h>

namespace devev {
namespace {

UnitPower part(const char *id, std::int64_t power)
{
    return UnitPower{Units::unit(id), power};
}

TEST(CompoundUnit, DropsZeroPowersButNeverMergesOnItsOwn)
{
    CompoundUnit metre({part("m", 1), part("s", 0)});
    ASSERT_EQ(metre.parts().size(), 1u);
    EXPECT_EQ(metre.single()->id, "m");

    CompoundUnit twice({part("m", 1), part("m", 1)});
    EXPECT_EQ(twice.parts().size(), 2u);
    EXPECT_EQ(twice.dim(), Dimension::area);
    EXPECT_EQ(twice.display(true), "m·m");

    CompoundUnit merged
        = CompoundUnit(Units::unit("m"), 1).multipliedBy(CompoundUnit(Units::unit("m"), 1));
    ASSERT_EQ(merged.parts().size(), 1u);
    EXPECT_EQ(merged.parts()[0].power, 2);
}

TEST(CompoundUnit, MultiplicationCancelsAndAppendsInOrder)
{
    CompoundUnit speed({part("m", 1), part("s", -1)});
    EXPECT_EQ(speed.multipliedBy(CompoundUnit(Units::unit("s"), 1)),
              CompoundUnit(Units::unit("m"), 1));
    EXPECT_EQ(CompoundUnit(Units::unit("m"), 1).multipliedBy(CompoundUnit(Units::unit("s"), -1)),
              speed);
}

TEST(CompoundUnit, OrderMattersForEqualityButNotForDimensionOrFactor)
{
    const auto ctx = testing::makeContext();
    CompoundUnit ms({part("m", 1), part("s", -1)});
    CompoundUnit sm({part("s", -1), part("m", 1)});
    EXPECT_NE(ms, sm);
    EXPECT_EQ(ms.dim(), sm.dim());
    EXPECT_EQ(*ms.factor(ctx), *sm.factor(ctx));
}

TEST(CompoundUnit, PowerZeroIsTheEmptyUnit)
{
    const auto ctx = testing::makeContext();
    CompoundUnit none = CompoundUnit({part("km", 1), part("h", -2)}).power(0);
    EXPECT_TRUE(none.isNone());
    EXPECT_TRUE(none.dim().isNone());
    EXPECT_EQ(*none.factor(ctx), 1);
    EXPECT_EQ(none.display(true), "");
}

TEST(CompoundUnit, SingleOnlyForOnePartToThePowerOne)
{
    EXPECT_EQ(CompoundUnit({part("m", 2)}).single(), nullptr);
    EXPECT_EQ(CompoundUnit({part("m", 1), part("s", 1)}).single(), nullptr);
    EXPECT_EQ(CompoundUnit({part("s", -1)}).single(), nullptr);
    EXPECT_NE(CompoundUnit({part("m", 1)}).single(), nullptr);
}

TEST(CompoundUnit, DisplayUsesNamesForSingleUnitsAndSymbolsOtherwise)
{
    struct Case
    {
        std::vector<UnitPower> parts;
        bool plural;
        const char *text;
    };
    const Case cases[] = {
        {{part("m", 2)}, true, "m²"},
        {{part("m", 1), part("s", -2)}, true, "m/s²"},
        {{part("kg", 1), part("m", 1), part("s", -2)}, true, "kg·m/s²"},
        {{part("s", -1)}, true, "1/s"},
        {{part("m", -1), part("s", -1)}, true, "1/m·s"},
        {{part("km", 1)}, false, "km"},
        {{part("h", 1)}, true, "hours"},
        {{part("h", 1)}, false, "hour"},
        {{part("l", 3)}, true, "L³"},
        {{part("m", 12)}, true, "m¹²"},
        {{part("m", -10), part("s", 1)}, true, "s/m¹⁰"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CompoundUnit(c.parts).display(c.plural), c.text);
}

TEST(CompoundUnit, SuperscriptDigitsAndSign)
{
    EXPECT_EQ(superscript(12), "¹²");
    EXPECT_EQ(superscript(-2), "⁻²");
    EXPECT_EQ(superscript(0), "⁰");
    EXPECT_EQ(superscript(9876543210), "⁹⁸⁷⁶⁵⁴³²¹⁰");
}

TEST(CompoundUnit, CurrencyAndTemperatureFlags)
{
    EXPECT_TRUE(CompoundUnit({part("USD", 1), part("m", -1)}).containsCurrency());
    EXPECT_FALSE(CompoundUnit({part("m", 1)}).containsCurrency());
    EXPECT_TRUE(CompoundUnit({part("°C", 1), part("s", -1)}).containsOffsetTemperature());
    EXPECT_FALSE(CompoundUnit({part("K", 1)}).containsOffsetTemperature());
}

TEST(Dimension, NamesForMessages)
{
    EXPECT_EQ(Dimension({{2, 1, -2, 0, 0, 0, 0}}).name(), "energy");
    EXPECT_EQ(Dimension({{1, 0, 1, 0, 0, 0, 0}}).name(), "a compound unit");
    EXPECT_EQ(Dimension::none.name(), "a plain number");
    EXPECT_EQ(Dimension::data.name(), "data size");
    EXPECT_EQ(Dimension::money.name(), "currency");
    EXPECT_EQ(Dimension::pressure.name(), "pressure");
    EXPECT_EQ(Dimension::pressure, Dimension({{-1, 1, -2, 0, 0, 0, 0}}));
    EXPECT_EQ(Dimension::power, Dimension({{2, 1, -3, 0, 0, 0, 0}}));
}

TEST(UnitFactor, CurrenciesNeedTheirRatesOrPrices)
{
    auto ctx = testing::makeContext();
    auto factorOf = [&](const char *id) { return Units::unit(id)->factor(ctx); };

    EXPECT_EQ(*factorOf("USD"), 1);
    EXPECT_EQ(factorOf("sat").error().message, "No price for BTC yet. Click Rates to refresh");
    EXPECT_EQ(factorOf("ETH").error().message, "No price for ETH yet. Click Rates to refresh");
    auto euro = factorOf("EUR");
    EXPECT_EQ(euro.error(), CalcError("No exchange rate for EUR yet. Click Rates to refresh"));

    ctx.rates = testing::makeRates({{"EUR", 0.8}, {"GBP", 0}});
    ctx.crypto = testing::makeCrypto();
    EXPECT_EQ(*factorOf("EUR"), 1 / 0.8);
    EXPECT_EQ(factorOf("GBP").error().message,
              "No exchange rate for GBP yet. Click Rates to refresh");
    EXPECT_EQ(*factorOf("sat"), 50000 * 1e-8);
    EXPECT_EQ(*factorOf("ETH"), 2500);
    EXPECT_EQ(factorOf("XMR").error().message, "No price for XMR yet. Click Rates to refresh");
}

} // namespace
} // namespace devev
