/*
 * Pins down the contents of the unit table: how many units and names it holds, what each listed
 * unit is worth and how it is shown. The names live in separate maps, one for words as written,
 * one for folded words and one for phrases, and words that become ambiguous when folded are listed
 * apart. Factors are asked of a unit with a context, because some, such as em, depend on its
 * settings.
 */
#include "money/Currencies.h"
#include "testsupport/TestContext.h"
#include "units/Units.h"

#include <cmath>
#include <gtest/gtest.h>
#include <set>

namespace devev {
namespace {

TEST(UnitTable, RegistersTheStatedNumberOfUnitsAndNames)
{
    const auto &byId = Units::byId();
    int physical = 0;
    for (const auto &[id, unit] : byId) {
        if (!unit->isCurrency())
            ++physical;
    }
    // Currencies are left out of this number and checked by presence below.
    EXPECT_EQ(physical, 122);
    for (const auto &code : Currencies::codes())
        EXPECT_TRUE(byId.contains(code)) << code;
    for (const auto &coin : Currencies::crypto())
        EXPECT_TRUE(byId.contains(coin.code)) << coin.code;
    EXPECT_TRUE(byId.contains("sat"));

    // These sizes change with any name added or removed, so an edit to the table has to update
    // them too.
    EXPECT_EQ(Units::exact().size(), 418u);
    EXPECT_EQ(Units::folded().size(), 380u);
    EXPECT_EQ(Units::phrases().size(), 118u);
}

TEST(UnitTable, OnlyTheKnownNamesCollideWhenFolded)
{
    // Copying into a set makes the comparison independent of order.
    const std::set<std::string> collisions(Units::foldedCollisions().begin(),
                                           Units::foldedCollisions().end());
    EXPECT_EQ(collisions, (std::set<std::string>{"cal", "calorie", "calories", "mw", "kn"}));
    // An ambiguous key must be missing from the folded map: mW and MW both fold to "mw", and
    // choosing either would be wrong by a factor of a billion.
    for (const auto &key : collisions)
        EXPECT_FALSE(Units::folded().contains(key)) << key;
}

struct FactorCase
{
    const char *id;
    double factor;
};

TEST(UnitTable, FactorsAreTheExactStatedValues)
{
    const auto ctx = testing::makeContext();
    // Factors lead to the base unit of the dimension, such as metres, seconds or bits. A px is
    // 0.0254 / 96 and a pt 0.0254 / 72. A workday is 1.4 days of 86400 seconds, so that five make
    // a week, and a year is exactly twelve months. An rpm is 1 / 60, counting turns and not
    // radians.
    const FactorCase cases[] = {
        {"km", 1000},
        {"px", 0.0002645833333333333},
        {"pt", 0.00035277777777777776},
        {"em", 0.004233333333333333},
        {"rem", 0.004233333333333333},
        {"oz", 0.028349523125},
        {"ton", 907.18474},
        {"long ton", 1016.0469088},
        {"fl oz", 2.95735295625e-5},
        {"workday", 120960},
        {"mo", 2629746},
        {"yr", 31556952},
        {"km/h", 0.2777777777777778},
        {"kn", 0.5144444444444445},
        {"kB", 8000},
        {"KiB", 8192},
        {"torr", 133.32236842105263},
        {"deg", 0.017453292519943295},
        {"grad", 0.015707963267948967},
        {"arcmin", 0.0002908882086657216},
        {"arcsec", 4.84813681109536e-06},
        {"rpm", 0.016666666666666666},
        {"lbf", 4.4482216152605},
        {"°F", 5.0 / 9.0},
    };
    for (const auto &c : cases) {
        auto unit = Units::unit(c.id);
        ASSERT_TRUE(unit) << c.id;
        auto factor = unit->factor(ctx);
        ASSERT_TRUE(factor) << c.id;
        // The comparison is exact, so even a reordered calculation that rounds differently in the
        // last bit fails.
        EXPECT_EQ(*factor, c.factor) << c.id;
    }
}

TEST(UnitTable, EmFollowsTheContextsEmBase)
{
    auto ctx = testing::makeContext();
    ctx.emBasePixels = 20;
    // An em is the base in pixels times the size of a pixel; the plain context's 0.0042333 matches
    // a base of 16.
    EXPECT_DOUBLE_EQ(*Units::unit("em")->factor(ctx), 20 * 0.0254 / 96);
}

TEST(UnitTable, DisplayNamesAndSymbols)
{
    EXPECT_EQ(Units::unit("ton")->singular, "short ton");
    EXPECT_EQ(Units::unit("ton")->plural, "short tons");
    EXPECT_EQ(Units::unit("long ton")->singular, "long ton");
    EXPECT_EQ(Units::unit("long ton")->plural, "long tons");
    EXPECT_EQ(Units::unit("l")->symbol, "L");
    EXPECT_EQ(Units::unit("µl")->symbol, "µL");
    EXPECT_EQ(Units::unit("deg")->symbol, "°");
    EXPECT_EQ(Units::unit("s")->singular, "second");
    EXPECT_EQ(Units::unit("h")->plural, "hours");
    EXPECT_EQ(Units::unit("km")->plural, "km");
    EXPECT_EQ(Units::unit("sat")->plural, "sats");
    EXPECT_EQ(Units::unit("workday")->plural, "workdays");
}

TEST(UnitTable, TemperaturesAreAffineAndOnlyCelsiusAndFahrenheitHaveOffsets)
{
    EXPECT_TRUE(Units::unit("°C")->isOffsetTemperature());
    EXPECT_TRUE(Units::unit("°F")->isOffsetTemperature());
    EXPECT_FALSE(Units::unit("K")->isOffsetTemperature());
    // The offset is 459.67 times 5/9, in kelvins. With the factor 5/9, 32 °F gives 17.78 + 255.37
    // = 273.15 K.
    EXPECT_EQ(Units::unit("°F")->kind.offset, 255.3722222222222);
}

TEST(UnitTable, DecompositionsLetHoursCancel)
{
    // Reduces a decomposition to ids and powers for comparison. It dereferences the optional, so
    // it may be called just for units that have one.
    auto parts = [](const char *id) {
        std::vector<std::pair<std::string, std::int64_t>> result;
        for (const auto &part : *Units::unit(id)->decomposition)
            result.emplace_back(part.unit->id, part.power);
        return result;
    };
    using Parts = std::vector<std::pair<std::string, std::int64_t>>;
    // Keeping the hour as a part lets mph times h cancel to mi, and kWh over h to kW. The joule
    // has no such parts.
    EXPECT_EQ(parts("mph"), (Parts{{"mi", 1}, {"h", -1}}));
    EXPECT_EQ(parts("km/h"), (Parts{{"km", 1}, {"h", -1}}));
    EXPECT_EQ(parts("kn"), (Parts{{"nmi", 1}, {"h", -1}}));
    EXPECT_EQ(parts("kWh"), (Parts{{"kW", 1}, {"h", 1}}));
    EXPECT_FALSE(Units::unit("J")->decomposition.has_value());
}

TEST(UnitTable, PhrasesHoldMultiWordNamesAndCurrencyWords)
{
    const auto &phrases = Units::phrases();
    const std::pair<const char *, const char *> cases[] = {
        {"fluid ounce", "fl oz"},
        {"us fluid ounces", "fl oz"},
        {"nautical miles", "nmi"},
        {"degrees celsius", "°C"},
        {"deg f", "°F"},
        {"metric ton", "t"},
        {"long tons", "long ton"},
        {"short ton", "ton"},
        {"business days", "workday"},
        {"kilowatt hour", "kWh"},
        {"dollars", "USD"},
        {"bitcoin", "BTC"},
        {"sterling", "GBP"},
        {"uk pint", "imp pt"},
        {"us gal", "gal"},
    };
    for (const auto &[phrase, id] : cases) {
        auto found = phrases.find(phrase);
        // The assertion ends the test before a missing phrase could be dereferenced below.
        ASSERT_NE(found, phrases.end()) << phrase;
        EXPECT_EQ(found->second->id, id) << phrase;
    }
    // Keys are lower case and matched exactly, so text must be folded before it is looked up here.
    EXPECT_FALSE(phrases.contains("Fluid Ounce"));
}

} // namespace
} // namespace devev
