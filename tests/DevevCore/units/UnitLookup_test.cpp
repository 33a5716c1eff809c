#include "units/Units.h"

#include <gtest/gtest.h>

namespace devev {
namespace {

struct LookupCase
{
    const char *word;
    bool ptAsPint;
    bool afterAmount;
    const char *id; // null: no unit
    std::int64_t power;
};

std::string describe(const LookupCase &c)
{
    return std::string(c.word) + (c.ptAsPint ? " (pt as pint)" : "")
           + (c.afterAmount ? " (after amount)" : "");
}

TEST(UnitLookup, WordsToUnits)
{
    const LookupCase cases[] = {
        // Names as written, then folded.
        {"m", false, false, "m", 1},
        {"meter", false, false, "m", 1},
        {"Meters", false, false, "m", 1},
        {"METRES", false, false, "m", 1},
        // Collisions: found only as written.
        {"Cal", false, false, "kcal", 1},
        {"cal", false, false, "cal", 1},
        {"CAL", false, false, nullptr, 0},
        {"Calories", false, false, "kcal", 1},
        {"calories", false, false, "cal", 1},
        {"mW", false, false, "mW", 1},
        {"MW", false, false, "MW", 1},
        {"mw", false, false, nullptr, 0},
        {"kN", false, false, "kN", 1},
        {"kn", false, false, "kn", 1},
        {"KN", false, false, nullptr, 0},
        {"Kn", false, false, nullptr, 0},
        {"kt", false, false, "kn", 1},
        {"KNOTS", false, false, "kn", 1},
        // Power suffixes on lengths and times only.
        {"m2", false, false, "m", 2},
        {"m²", false, false, "m", 2},
        {"cm³", false, false, "cm", 3},
        {"km3", false, false, "km", 3},
        {"ft2", false, false, "ft", 2},
        {"h2", false, false, "h", 2},
        {"s2", false, false, "s", 2},
        {"kg2", false, false, nullptr, 0},
        {"l2", false, false, nullptr, 0},
        {"Meters2", false, false, "m", 2},
        // pt: the point, or the pint on the retry; PT skips the rule and folds to the point.
        {"pt", false, false, "pt", 1},
        {"pt", true, false, "pint", 1},
        {"PT", true, false, "pt", 1},
        {"points", false, false, "pt", 1},
        // Currency codes.
        {"EUR", false, false, "EUR", 1},
        {"eur", false, false, "EUR", 1},
        {"Eur", false, false, "EUR", 1},
        {"usd", false, false, "USD", 1},
        {"usd", false, true, "USD", 1},
        {"ALL", false, false, "ALL", 1},
        {"all", false, true, nullptr, 0},
        {"All", false, false, nullptr, 0},
        {"SOL", false, false, "SOL", 1},
        {"sol", false, false, nullptr, 0},
        {"sol", false, true, "SOL", 1},
        {"dot", false, false, nullptr, 0},
        {"dot", false, true, "DOT", 1},
        {"TRY", false, false, "TRY", 1},
        {"try", false, true, nullptr, 0},
        {"cup", false, false, "cup", 1},
        {"CUP", false, false, "CUP", 1},
        {"ton", false, false, "ton", 1},
        {"TON", false, false, "TON", 1},
        {"tons", false, false, "ton", 1},
        {"btc", false, false, "BTC", 1},
        {"USDT", false, false, "USDT", 1},
        // Currency words and the satoshi.
        {"dollars", false, false, "USD", 1},
        {"Euro", false, false, "EUR", 1},
        {"bitcoin", false, false, "BTC", 1},
        {"sats", false, false, "sat", 1},
        // Single letters only as written.
        {"K", false, false, "K", 1},
        {"B", false, false, "B", 1},
        {"N", false, false, "N", 1},
        {"L", false, false, "l", 1},
        {"k", false, false, nullptr, 0},
        {"b", false, false, nullptr, 0},
        // Symbols and spellings.
        {"°", false, false, "deg", 1},
        {"°C", false, false, "°C", 1},
        {"°c", false, false, "°C", 1},
        {"℃", false, false, "°C", 1},
        {"degC", false, false, "°C", 1},
        {"deg", false, false, "deg", 1},
        {"μm", false, false, "µm", 1},
        {"µL", false, false, "µl", 1},
        {"KB", false, false, "kB", 1},
        {"kb", false, false, "kB", 1},
        {"psi", false, false, "psi", 1},
        {"kph", false, false, "km/h", 1},
        {"km/h", false, false, nullptr, 0},
        // Words that are no unit.
        {"hello", false, false, nullptr, 0},
        {"lunch", false, true, nullptr, 0},
        {"abcdef", false, false, nullptr, 0},
        {"", false, false, nullptr, 0},
    };
    for (const auto &c : cases) {
        auto found = Units::lookupWord(c.word, c.ptAsPint, c.afterAmount);
        if (!c.id) {
            EXPECT_FALSE(found.has_value()) << describe(c) << " gave " << found->unit->id;
            continue;
        }
        ASSERT_TRUE(found.has_value()) << describe(c);
        EXPECT_EQ(found->unit->id, c.id) << describe(c);
        EXPECT_EQ(found->power, c.power) << describe(c);
    }
}

TEST(UnitLookup, CurrencyUnitCreatesOnceAndKeepsTheCatalogueUnits)
{
    // Asked before the table is built, a catalogue code gets a unit of its own, which the table
    // then replaces by one that is the same unit (units are equal by id).
    auto euro = Units::currencyUnit("EUR");
    EXPECT_TRUE(sameUnit(euro, Units::unit("EUR")));
    EXPECT_EQ(Units::currencyUnit("EUR"), Units::unit("EUR"));
    auto made = Units::currencyUnit("QQQ");
    EXPECT_EQ(made->id, "QQQ");
    EXPECT_EQ(made->plural, "QQQ");
    EXPECT_TRUE(made->isCurrency());
    EXPECT_EQ(made->dim, Dimension::money);
    EXPECT_EQ(Units::currencyUnit("QQQ"), made);
    // A code that is merely registered is not a word: only learned codes are.
    EXPECT_FALSE(Units::lookupWord("QQQ", false, true).has_value());
}

TEST(UnitLookup, WordsHelperAppendsPlurals)
{
    EXPECT_EQ(Units::words({"meter", "metre"}),
              (std::vector<std::string>{"meter", "meters", "metre", "metres"}));
}

} // namespace
} // namespace devev
