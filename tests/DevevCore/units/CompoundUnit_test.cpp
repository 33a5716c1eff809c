/*
 * Checks the arithmetic, display and storage of compound units, which are ordered lists of units
 * with integer powers. Construction drops zero powers and keeps the rest as given; multiplication
 * is what merges equal units. Copies share one block of parts, so the storage tests count the
 * holders of a unit made for the test and expect the count to return to where it began. The last
 * tests cover dimension names and the factors of currencies, which depend on the rates and prices
 * held in the context.
 */
#include "testsupport/TestContext.h"
#include "units/CompoundUnit.h"
#include "units/Units.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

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

    // The constructor keeps both parts, yet the dimension adds their powers, 1 + 1 = 2, and so is
    // an area.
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
    // The powers of s add to -1 + 1 = 0, so that part goes and only m is left.
    EXPECT_EQ(speed.multipliedBy(CompoundUnit(Units::unit("s"), 1)),
              CompoundUnit(Units::unit("m"), 1));
    // A unit the left side lacks goes to the end, which gives m before s and so equals speed,
    // parts in order.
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
    // Both factors are dereferenced without a check, which holds because metres and seconds need
    // no rates.
    EXPECT_EQ(*ms.factor(ctx), *sm.factor(ctx));
}

TEST(CompoundUnit, PowerZeroIsTheEmptyUnit)
{
    const auto ctx = testing::makeContext();
    CompoundUnit none = CompoundUnit({part("km", 1), part("h", -2)}).power(0);
    EXPECT_TRUE(none.isNone());
    EXPECT_TRUE(none.dim().isNone());
    // With no parts, the factor is the empty product, 1.
    EXPECT_EQ(*none.factor(ctx), 1);
    EXPECT_EQ(none.display(true), "");
}

TEST(CompoundUnit, SingleOnlyForOnePartToThePowerOne)
{
    // A null result is the answer for everything but one part to the power 1, so callers must test
    // it before use.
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
    // Positive powers go before the slash and negative ones after it without their sign, whatever
    // the stored order: m to the -10 followed by s gives s/m¹⁰. With nothing above the slash a 1
    // stands there. The plural flag matters just for a lone unit to the power 1, which shows its
    // name.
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
    // This value does not fit in 32 bits, and it uses each digit once.
    EXPECT_EQ(superscript(9876543210), "⁹⁸⁷⁶⁵⁴³²¹⁰");
}

TEST(CompoundUnit, CurrencyAndTemperatureFlags)
{
    // One currency or offset temperature among several parts is enough to set the flag, even
    // beside a part with a negative power.
    EXPECT_TRUE(CompoundUnit({part("USD", 1), part("m", -1)}).containsCurrency());
    EXPECT_FALSE(CompoundUnit({part("m", 1)}).containsCurrency());
    EXPECT_TRUE(CompoundUnit({part("°C", 1), part("s", -1)}).containsOffsetTemperature());
    EXPECT_FALSE(CompoundUnit({part("K", 1)}).containsOffsetTemperature());
}

// A unit of the test's own, so that its holders are the test's alone: every part that holds it
// adds one to its count, and the count falls back when the last unit holding the part goes.
UnitRef ownUnit(const std::string &id)
{
    // Each call makes a new object, even for an id used before, so tests can compare units that
    // are equal by id but kept apart.
    return std::make_shared<const UnitDef>(id, id, id, id + "s", Dimension::length,
                                           UnitKind::linear(1));
}

// Odd positions hold the given unit with power i and even ones hold seconds with power -i. A count
// of 5 gives powers 1, -2, 3, -4, 5, and so three holders of the unit. No power is zero, so
// construction keeps every part.
std::vector<UnitPower> manyParts(const UnitRef &unit, int count)
{
    std::vector<UnitPower> parts;
    for (int i = 1; i <= count; ++i)
        parts.push_back(UnitPower{i % 2 ? unit : Units::unit("s"), i % 2 ? i : -i});
    return parts;
}

TEST(CompoundUnit, NoneHasNoPartsHoweverMade)
{
    const CompoundUnit made[] = {
        CompoundUnit(),
        CompoundUnit::none,
        CompoundUnit(std::vector<UnitPower>{}),
        CompoundUnit({part("m", 0), part("s", 0)}),
        CompoundUnit(Units::unit("m"), 0),
        CompoundUnit(Units::unit("m"), 3).power(0),
        CompoundUnit(Units::unit("m"), 1).multipliedBy(CompoundUnit(Units::unit("m"), -1)),
    };
    for (const CompoundUnit &unit : made) {
        EXPECT_TRUE(unit.isNone());
        EXPECT_TRUE(unit.parts().empty());
        EXPECT_EQ(unit, CompoundUnit::none);
        EXPECT_NE(unit, CompoundUnit(Units::unit("m"), 1));
        EXPECT_EQ(unit.single(), nullptr);
    }
}

TEST(CompoundUnit, ManyPartsKeptInOrder)
{
    const UnitRef metre = ownUnit("metre");
    const std::vector<UnitPower> parts = manyParts(metre, 40);
    const CompoundUnit unit(parts);
    ASSERT_EQ(unit.parts().size(), parts.size());
    for (std::size_t i = 0; i < parts.size(); ++i) {
        EXPECT_EQ(unit.parts()[i].unit, parts[i].unit) << i;
        EXPECT_EQ(unit.parts()[i].power, parts[i].power) << i;
    }
    EXPECT_EQ(unit, CompoundUnit(parts));
    std::vector<UnitPower> lastDiffers = parts;
    // The last power goes from -40 to -39, which is not zero, so the lists still have equal length
    // and differ in that one power.
    lastDiffers.back().power += 1;
    EXPECT_NE(unit, CompoundUnit(lastDiffers));
    // A list that is a mere prefix of the other must differ whichever side it stands on.
    EXPECT_NE(unit, CompoundUnit(std::vector<UnitPower>(parts.begin(), parts.end() - 1)));
    EXPECT_NE(CompoundUnit(std::vector<UnitPower>(parts.begin(), parts.end() - 1)), unit);
}

TEST(CompoundUnit, EqualityComparesPartsNotWhereTheyAreKept)
{
    // Units of the same id are the same unit, as parts compare them.
    const CompoundUnit mine(ownUnit("m"), 2);
    const CompoundUnit table(Units::unit("m"), 2);
    EXPECT_EQ(mine, table);
    EXPECT_EQ(table, mine);
    EXPECT_NE(mine, CompoundUnit(Units::unit("m"), 1));
    // The yard made here has the same dimension and factor as the metre, so the id alone tells
    // them apart.
    EXPECT_NE(mine, CompoundUnit(ownUnit("yard"), 2));
    const CompoundUnit copy = mine;
    EXPECT_EQ(copy, mine);
}

// Copies share one block of parts: each copy, assignment and move leaves every unit with the
// parts it should have, and the parts go when the last unit holding them goes, not before.
TEST(CompoundUnit, CopiesKeepTheirPartsAndTheLastOneFreesThem)
{
    const UnitRef metre = ownUnit("metre");
    // Later counts are taken relative to this one. With five parts the vector adds 3 holders, the
    // original unit 3 and the expected one 3.
    const long alone = metre.use_count();
    {
        const std::vector<UnitPower> parts = manyParts(metre, 5);
        const long inParts = metre.use_count() - alone;
        // An optional lets the original be destroyed while its copies live on.
        std::optional<CompoundUnit> original(std::in_place, parts);
        const long inUnit = metre.use_count() - alone - inParts;
        EXPECT_EQ(inUnit, inParts);
        const CompoundUnit expected(parts);

        CompoundUnit copied(*original);
        // One target starts with parts of its own and the other with none, so assignment is tried
        // both over a block it must let go and over nothing.
        CompoundUnit assigned(Units::unit("s"), 1);
        assigned = *original;
        CompoundUnit overNone;
        overNone = copied;
        // Copies share the parts: the unit's holders do not grow with them.
        EXPECT_EQ(metre.use_count(), alone + inParts + 2 * inUnit);
        original.reset();
        // The copies still hold the block, so destroying the original frees no part.
        EXPECT_EQ(metre.use_count(), alone + inParts + 2 * inUnit);

        CompoundUnit &self = copied;
        // Assigning a unit to itself must not release the block it is about to keep.
        copied = self;
        CompoundUnit moved(std::move(assigned));
        EXPECT_TRUE(assigned.isNone()); // NOLINT(bugprone-use-after-move): a move empties it
        CompoundUnit movedOver(Units::unit("m"), 1);
        movedOver = std::move(overNone);
        EXPECT_TRUE(overNone.isNone()); // NOLINT(bugprone-use-after-move)
        for (const CompoundUnit *unit : {&copied, &moved, &movedOver})
            EXPECT_EQ(*unit, expected);
        EXPECT_EQ(copied.dim(), expected.dim());
        EXPECT_EQ(moved.display(true), expected.display(true));

        // Two of the three holders let go here. The block must stay whole for the third, so the
        // count of the metre's holders is unchanged.
        copied = CompoundUnit::none;
        moved = CompoundUnit();
        EXPECT_EQ(movedOver, expected);
        EXPECT_EQ(metre.use_count(), alone + inParts + 2 * inUnit);
        // The last holder lets go, so the block's three references to the metre fall away and
        // those of the vector and the expected unit remain.
        movedOver = CompoundUnit(Units::unit("s"), 1);
        EXPECT_EQ(metre.use_count(), alone + inParts + inUnit);
    }
    EXPECT_EQ(metre.use_count(), alone);
}

// Values are made on the evaluation's thread and read, copied and dropped on the window's: copies
// of one unit on many threads at once leave it whole and free its parts once.
TEST(CompoundUnit, CopiesOnManyThreadsAtOnce)
{
    const UnitRef metre = ownUnit("metre");
    const long alone = metre.use_count();
    {
        std::optional<CompoundUnit> shared(std::in_place, manyParts(metre, 3));
        const CompoundUnit expected(manyParts(metre, 3));
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < 2000; ++i) {
                    // Four threads making 2000 rounds of three copies each take and drop the same
                    // block 24,000 times, besides the assignment and the move.
                    std::vector<CompoundUnit> copies(3, *shared);
                    copies[1] = copies[0];
                    CompoundUnit moved = std::move(copies[2]);
                    EXPECT_EQ(moved, expected);
                }
            });
        }
        // The threads read the shared unit by reference, so all must be joined before it is reset.
        for (std::thread &thread : threads)
            thread.join();
        shared.reset();
    }
    EXPECT_EQ(metre.use_count(), alone);
}

TEST(Dimension, NamesForMessages)
{
    // The first three exponents are length, mass and time: energy is length squared times mass
    // over time squared. Length times time has no name of its own and falls back to the general
    // wording.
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

    // The dollar is the base of the currencies and needs no rates, while the satoshi depends on
    // bitcoin's price and so names BTC in its error.
    EXPECT_EQ(*factorOf("USD"), 1);
    EXPECT_EQ(factorOf("sat").error().message, "No price for BTC yet. Click Rates to refresh");
    EXPECT_EQ(factorOf("ETH").error().message, "No price for ETH yet. Click Rates to refresh");
    auto euro = factorOf("EUR");
    EXPECT_EQ(euro.error(), CalcError("No exchange rate for EUR yet. Click Rates to refresh"));

    // Rates are units per dollar, so 0.8 euros to the dollar make a euro worth 1 / 0.8 = 1.25. A
    // rate of 0 counts as missing, which keeps it from being divided by.
    ctx.rates = testing::makeRates({{"EUR", 0.8}, {"GBP", 0}});
    ctx.crypto = testing::makeCrypto();
    EXPECT_EQ(*factorOf("EUR"), 1 / 0.8);
    EXPECT_EQ(factorOf("GBP").error().message,
              "No exchange rate for GBP yet. Click Rates to refresh");
    EXPECT_EQ(*factorOf("sat"), 50000 * 1e-8);
    EXPECT_EQ(*factorOf("ETH"), 2500);
    // Having prices for some coins is not enough: a coin absent from them still reports its own
    // error.
    EXPECT_EQ(factorOf("XMR").error().message, "No price for XMR yet. Click Rates to refresh");
}

} // namespace
} // namespace devev
