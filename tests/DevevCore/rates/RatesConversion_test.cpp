/*
 * Checks that rates loaded from the cache reach currency arithmetic and the lookup of words as
 * units. The fixture writes a fiat table to disk and has a RatesService load it; context() then
 * hands the service's tables to Arith::convert. The order matters: before the load a conversion
 * fails and a code outside the catalogue is no unit.
 */
#include "RatesTestSupport.h"
#include "rates/OfflineFetcher.h"
#include "rates/RatesService.h"
#include "testsupport/net/TestMainQueue.h"
#include "units/Units.h"
#include "values/Arith.h"
#include "values/EvalContext.h"

#include <gtest/gtest.h>
#include <memory>

namespace devev {
namespace {

// The unit of a currency code. An unknown code fails the test through EXPECT and yields an empty
// unit, because ASSERT cannot be used in a function that returns a value. A learned code must be
// loaded before it is asked for here.
CompoundUnit currency(const char *code)
{
    const auto word = Units::lookupWord(code, false, true);
    EXPECT_TRUE(word) << code;
    return word ? CompoundUnit({*word}) : CompoundUnit();
}

class RatesConversionTest : public ::testing::Test
{
protected:
    testing::TemporaryFolder folder;
    std::shared_ptr<testing::TestMainQueue> queue = std::make_shared<testing::TestMainQueue>();
    // Declared after the folder and the queue, which its initializer uses.
    RatesService service{folder.path() / "rates.json", std::make_shared<OfflineFetcher>(), nullptr,
                         queue, [] { return Instant(1717581600); }};

    // Takes the service's tables as they are at the call, so it has to be called again after a
    // load.
    EvalContext context() const
    {
        return EvalContext{platform::Calendar(platform::TimeZone::utc(), platform::Locale("en_US")),
                           Instant(1717581600),
                           service.table(),
                           service.crypto(),
                           16,
                           true};
    }

    // Stores the sample rates plus the extra ones and loads them. An extra rate for a sample code
    // would win, since it is written later. The ASSERT at the end leaves only this helper, not the
    // test that called it.
    void loadDailyTable(std::vector<std::pair<std::string, double>> extra)
    {
        auto rates = testing::sampleFiatRates();
        rates.insert(rates.end(), extra.begin(), extra.end());
        nlohmann::json stored = nlohmann::json::object();
        for (const auto &[code, rate] : rates)
            stored[code] = rate;
        folder.write("rates.json", nlohmann::json{{"fiat",
                                                   {{"base", "USD"},
                                                    {"rates", stored},
                                                    {"providerTimestamp", 1717545601},
                                                    {"fetchedAt", 1717581600},
                                                    {"source", "open.er-api.com"}}}}
                                       .dump());
        ASSERT_TRUE(service.loadCache());
    }
};

// "$30 to EUR" with the rates of the loaded cache.
TEST_F(RatesConversionTest, DollarsConvertToEurosAtTheLoadedRate)
{
    const Quantity thirtyDollars(30, currency("USD"));
    // No table is loaded yet, so the conversion gives an error instead of an invented value.
    EXPECT_FALSE(Arith::convert(thirtyDollars, currency("EUR"), context()).hasValue());

    loadDailyTable({});
    const auto euros = Arith::convert(thirtyDollars, currency("EUR"), context());

    ASSERT_TRUE(euros.hasValue()) << euros.error().message;
    // 30 dollars at 0.92 euros each give 27.6.
    EXPECT_DOUBLE_EQ(euros->value, 27.6);
    EXPECT_EQ(euros->unit, currency("EUR"));
}

// A learned code is a currency as written in capitals only: in other cases it is prose.
TEST_F(RatesConversionTest, LearnedCodesAreCurrenciesOnlyInCapitals)
{
    // Lookup goes through static functions, not through the service, so this holds only while no
    // earlier test in the process has learned KID.
    for (const char *word : {"KID", "kid", "Kid"})
        EXPECT_FALSE(Units::lookupWord(word, false, true)) << word;

    loadDailyTable({{"KID", 1.52}});

    const auto capitals = Units::lookupWord("KID", false, false);
    ASSERT_TRUE(capitals);
    EXPECT_EQ(capitals->unit->id, "KID");
    for (const char *word : {"kid", "Kid", "kID"}) {
        EXPECT_FALSE(Units::lookupWord(word, false, false)) << word;
        EXPECT_FALSE(Units::lookupWord(word, false, true)) << word;
    }
    // Catalogue codes keep every case.
    for (const char *word : {"EUR", "eur", "Eur"}) {
        const auto euro = Units::lookupWord(word, false, false);
        ASSERT_TRUE(euro) << word;
        EXPECT_EQ(euro->unit->id, "EUR");
    }

    // Rates are units per dollar, so the way back divides: 15.2 / 1.52 = 10.
    const auto dollars
        = Arith::convert(Quantity(15.2, currency("KID")), currency("USD"), context());
    ASSERT_TRUE(dollars.hasValue()) << dollars.error().message;
    EXPECT_DOUBLE_EQ(dollars->value, 10);
}

} // namespace
} // namespace devev
