/*
 * Checks the wording users see about exchange rates: the age of a table, the text for a failed
 * fetch, the short status and the tooltip. The first two are static functions run over tables of
 * cases. For the others a fixture builds a RatesService on two hand-driven sources and a settable
 * clock; a test refreshes, answers the stored completions in the order it wants, and reads the
 * text back. Refreshes build on one another within a test, because tables from earlier answers
 * still count after a later failure.
 */
#include "RatesTestSupport.h"
#include "rates/RatesService.h"
#include "testsupport/net/TestMainQueue.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <unicode/timezone.h>

namespace devev {
namespace {

using platform::HttpFailure;
using testing::ManualFetcher;

// Ages are cut down to whole units, not rounded, so the cases sit in pairs on either side of a
// limit: 7199 s is still "1 hour ago", 7200 s is "2 hours ago". Days are the largest unit, hence
// "400 days ago". The singular is used just for a count of one.
TEST(FriendlyAge, CountsWholeUnitsDown)
{
    const struct
    {
        double age;
        const char *text;
    } cases[] = {
        {0, "just now"},       {59, "just now"},        {59.999, "just now"},
        {60, "1 min ago"},     {119.9, "1 min ago"},    {120, "2 mins ago"},
        {3599, "59 mins ago"}, {3600, "1 hour ago"},    {7199, "1 hour ago"},
        {7200, "2 hours ago"}, {86399, "23 hours ago"}, {86400, "1 day ago"},
        {172799, "1 day ago"}, {172800, "2 days ago"},  {400 * 86400.0, "400 days ago"},
        {-5, "just now"}, // a clock running behind the provider's
        {-1e9, "just now"},
    };
    const Instant now(1717581600);
    for (const auto &testCase : cases) {
        EXPECT_EQ(RatesService::friendlyAge(Instant(now.secondsSince1970 - testCase.age), now),
                  testCase.text)
            << testCase.age;
    }
    // A NaN time gives a NaN age, for which every ordered comparison is false, so this pins down
    // which text is left when no limit matches.
    EXPECT_EQ(RatesService::friendlyAge(Instant(std::nan("")), now), "just now");
}

// For a transport failure the kind alone picks the text: "no route" and "reset" both give way to
// "Offline". Errors without a transport kind show their own description, and status 0 gets no
// special treatment.
TEST(DescribeFetchError, WordsNetworkFailuresAndPassesOtherDescriptionsOn)
{
    const struct
    {
        FetchError error;
        const char *text;
    } cases[] = {
        {{HttpFailure::notConnectedToInternet, 0, "no route"}, "Offline"},
        {{HttpFailure::networkConnectionLost, 0, "reset"}, "Offline"},
        {{HttpFailure::dnsLookupFailed, 0, ""}, "Can't reach server"},
        {{HttpFailure::cannotFindHost, 0, ""}, "Can't reach server"},
        {{HttpFailure::timedOut, 0, ""}, "Timed out"},
        {{HttpFailure::cannotConnectToHost, 0, ""}, "Network error"},
        {{HttpFailure::secureConnectionFailed, 0, ""}, "Network error"},
        {{HttpFailure::insecureAddress, 0, ""}, "Network error"},
        {{HttpFailure::cancelled, 0, ""}, "Network error"},
        {FetchError::httpStatus(503), "HTTP 503"},
        {FetchError::httpStatus(0), "HTTP 0"},
        {FetchError::rates(0, "Offline mode"), "Offline mode"},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(RatesService::describe(testCase.error), testCase.text);
}

class RatesStatusTest : public ::testing::Test
{
protected:
    testing::TemporaryFolder folder;
    std::shared_ptr<testing::TestMainQueue> queue = std::make_shared<testing::TestMainQueue>();
    std::shared_ptr<ManualFetcher> fiatSource = std::make_shared<ManualFetcher>();
    std::shared_ptr<ManualFetcher> cryptoSource = std::make_shared<ManualFetcher>();
    // In seconds since 1970: 2024-06-05 10:00 UTC. The service reads this through a callback that
    // holds the fixture's address, so changing it moves the service's time at once, and the
    // service must not outlive the fixture.
    double clock = 1717581600;

    // Without a crypto source the service gets a null pointer in its place, which is how the
    // tooltip tests get a text without the crypto line.
    std::unique_ptr<RatesService> makeService(bool withCryptoSource)
    {
        auto service = std::make_unique<RatesService>(folder.path() / "rates.json", fiatSource,
                                                      withCryptoSource ? cryptoSource : nullptr,
                                                      queue, [this] { return Instant(clock); });
        // Fixed locale and zone keep the expected dates independent of the machine that runs the
        // tests.
        service->setDateDisplay(platform::Locale("en_US"), platform::TimeZone::utc());
        return service;
    }

    static FetchResult fail() { return Unexpected(FetchError::httpStatus(500)); }
};

// Each refresh adds one completion to each source, so the index in completions is the number of
// the refresh, counted from 0.
TEST_F(RatesStatusTest, ShortStatusFollowsTheLinesAndTheNewestTable)
{
    auto service = makeService(true);
    EXPECT_EQ(service->shortStatus(), "Rates not loaded, click to load");

    service->refresh();
    EXPECT_EQ(service->shortStatus(), "Updating rates\u2026");
    fiatSource->completions[0](fail());
    EXPECT_EQ(service->shortStatus(), "Updating rates\u2026"); // crypto still running
    cryptoSource->completions[0](fail());
    EXPECT_EQ(service->shortStatus(), "Rates unavailable, click to retry");

    // A week-old fiat table...
    service->refresh();
    // The table's age is 7 days and 30 s, which is cut down to 7 days; the 30 s keep it clear of
    // the limit.
    fiatSource->completions[1](
        FetchResult(testing::dailyBody(testing::sampleFiatRates(), clock - 7 * 86400 - 30)));
    // The crypto failure must not hide the age of the fiat table that did arrive.
    cryptoSource->completions[1](fail());
    EXPECT_EQ(service->shortStatus(), "Rates updated 7 days ago");

    // ...and a fresh crypto table: the newer time counts.
    service->refresh();
    fiatSource->completions[2](fail());
    cryptoSource->completions[2](FetchResult(testing::coinGeckoBody(5, clock - 10)));
    // The last fiat fetch failed, so the state is failed, yet the short status gives the age of
    // the newest table and not "Rates unavailable", which is for having no table.
    EXPECT_EQ(service->state().kind, RatesService::State::Kind::failed);
    EXPECT_EQ(service->shortStatus(), "Rates updated just now");

    // No refresh follows: the text is worked out anew from the clock at each call. The crypto
    // table is now 3 * 3600 + 10 s old, so 3 hours.
    clock += 3 * 3600;
    EXPECT_EQ(service->shortStatus(), "Rates updated 3 hours ago");
}

TEST_F(RatesStatusTest, TooltipWithoutAnyCryptoHasThreeLines)
{
    auto service = makeService(false);
    EXPECT_EQ(service->tooltip(),
              "Indicative rates. Not for accounting or trading.\n"
              "Fiat: Coinbase (near real-time), open.er-api.com (daily) as fallback\n"
              "Refreshes on launch, hourly, and when clicked. Only plain requests for USD "
              "prices are sent.");
}

TEST_F(RatesStatusTest, TooltipNamesWhereEachTableCameFromAndWhen)
{
    auto service = makeService(true);
    EXPECT_EQ(service->tooltip(),
              "Indicative rates. Not for accounting or trading.\n"
              "Fiat: Coinbase (near real-time), open.er-api.com (daily) as fallback\n"
              "Crypto (22 coins): CoinGecko, Coinbase as fallback\n"
              "Refreshes on launch, hourly, and when clicked. Only plain requests for USD "
              "prices are sent.");

    // 2024-06-04 15:05 UTC, fetched at 2024-06-05 10:00 UTC.
    clock = 1717581600;
    service->refresh();
    fiatSource->completions[0](
        FetchResult(testing::dailyBody(testing::sampleFiatRates(), 1717513500)));
    cryptoSource->completions[0](FetchResult(testing::coinGeckoBody(5, 1717513500)));
    // The character before PM is U+202F, a narrow no-break space, as ICU formats en_US times; an
    // ordinary space would not match.
    const std::string at = "Jun 4, 2024, 3:05\u202fPM";
    EXPECT_EQ(service->tooltip(),
              "Indicative rates. Not for accounting or trading.\n"
              "Fiat: Coinbase (near real-time), open.er-api.com (daily) as fallback. From "
              "open.er-api.com, data time "
                  + at
                  + "\n"
                    "Crypto (22 coins): CoinGecko, Coinbase as fallback. From CoinGecko, data "
                    "time "
                  + at
                  + "\n"
                    "Refreshes on launch, hourly, and when clicked. Only plain requests for "
                    "USD prices are sent.");

    // Coinbase gives no data time: the fetch time is shown and said to be one.
    nlohmann::json coins
        = {{"BTC", "0.00002"}, {"ETH", "0.0004"}, {"SOL", "0.006"}, {"ADA", "2"}, {"DOGE", "8"}};
    // One body serves both sources, as it holds currencies and coins together. Its rates are units
    // per dollar, so BTC at 0.00002 means 50000 dollars a coin.
    const std::string coinbase = testing::coinbaseBody(testing::sampleFiatRates(), coins);
    service->refresh();
    // The same source object delivered an open.er-api.com body before. The completion is handed
    // just a body, so the name shown must come from what that body contains.
    fiatSource->completions[1](FetchResult(coinbase));
    cryptoSource->completions[1](FetchResult(coinbase));
    const std::string fetched = "Jun 5, 2024, 10:00\u202fAM";
    const std::string tooltip = service->tooltip();
    // The fiat and crypto lines word the missing data time differently, so they are searched for
    // separately. Both must show the service's clock, 10:00.
    EXPECT_NE(tooltip.find("as fallback. From Coinbase, fetched " + fetched
                           + " (Coinbase gives no data time)\n"),
              std::string::npos)
        << tooltip;
    EXPECT_NE(tooltip.find("Coinbase as fallback. From Coinbase, data time " + fetched
                           + " (Coinbase gives no data time; fetch time shown)\n"),
              std::string::npos)
        << tooltip;
}

TEST_F(RatesStatusTest, TooltipDatesFollowTheLocaleAndZone)
{
    auto service = makeService(false);
    // Replaces the en_US and UTC setting made by makeService. createTimeZone hands its object to
    // the caller, so the unique_ptr takes ownership of it.
    service->setDateDisplay(platform::Locale("de_DE"),
                            platform::TimeZone(std::unique_ptr<icu::TimeZone>(
                                icu::TimeZone::createTimeZone("Europe/Berlin"))));
    service->refresh();
    fiatSource->completions[0](
        FetchResult(testing::dailyBody(testing::sampleFiatRates(), 1717513500)));

    // Berlin is two hours ahead of UTC in June, so 15:05 UTC becomes 17:05, in the German order of
    // day, month and year.
    EXPECT_NE(service->tooltip().find(", data time 04.06.2024, 17:05\n"), std::string::npos)
        << service->tooltip();
}

} // namespace
} // namespace devev
