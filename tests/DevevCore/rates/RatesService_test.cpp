/*
 * Follows a RatesService through its refreshes: the states of its fiat and crypto lines, the
 * change notices, and what a reply does to the tables and the cache. ManualFetcher keeps the
 * completion of each fetch, so a test decides when, how often and from which thread a reply
 * arrives. Replies on the main thread act at once; those from other threads wait until the test
 * drains the queue. The last test swaps in real fetchers and a local HTTPS server.
 */
#include "RatesTestSupport.h"
#include "money/Currencies.h"
#include "platform/FileBytes.h"
#include "rates/OfflineFetcher.h"
#include "rates/RatesService.h"
#include "rates/URLSessionRatesFetcher.h"
#include "testsupport/net/TestMainQueue.h"
#include "units/Units.h"

#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace devev {
namespace {

using namespace std::chrono_literals;
using State = RatesService::State;
using testing::ManualFetcher;
using testing::TemporaryFolder;

FetchResult body(std::string bytes)
{
    return FetchResult(std::move(bytes));
}

FetchResult failure(FetchError error)
{
    return Unexpected(std::move(error));
}

// The fetch lies 35999.5 seconds, just under ten hours, after the daily table's own time, so a
// test can tell which of the two a result was based on.
constexpr double fetchTime = 1717581600.5;
constexpr double dailyTime = 1717545601;

class RatesServiceTest : public ::testing::Test
{
protected:
    TemporaryFolder folder;
    std::shared_ptr<testing::TestMainQueue> queue = std::make_shared<testing::TestMainQueue>();
    // completions[n] answers the fetch started as number n, counted from 0, so an old reply can
    // still be delivered after a newer fetch has begun.
    std::shared_ptr<ManualFetcher> fiatSource = std::make_shared<ManualFetcher>();
    std::shared_ptr<ManualFetcher> cryptoSource = std::make_shared<ManualFetcher>();
    double clock = fetchTime;
    int changes = 0;

    // The cache lies in a data folder that nobody has created, so the first save has to make it.
    // The callbacks capture the fixture, so services made here share one clock and one change
    // count.
    std::unique_ptr<RatesService> makeService(std::shared_ptr<RatesFetching> fiat,
                                              std::shared_ptr<RatesFetching> crypto)
    {
        auto service = std::make_unique<RatesService>(folder.path() / "data" / "rates.json",
                                                      std::move(fiat), std::move(crypto), queue,
                                                      [this] { return Instant(clock); });
        service->onChange = [this] { ++changes; };
        return service;
    }
    std::unique_ptr<RatesService> makeService() { return makeService(fiatSource, cryptoSource); }

    // Empty as long as no cache file exists, which is how tests see that nothing was saved.
    std::optional<std::string> cacheBytes() const
    {
        return platform::readFileBytes(folder.path() / "data" / "rates.json",
                                       RatesService::largestCacheSize);
    }
};

TEST_F(RatesServiceTest, StartsIdleEmptyAndQuiet)
{
    auto service = makeService();
    EXPECT_EQ(service->state(), State::idle());
    EXPECT_EQ(service->cryptoState(), State::idle());
    EXPECT_FALSE(service->table());
    EXPECT_FALSE(service->crypto());
    // Building a service fetches nothing; only a refresh does.
    EXPECT_TRUE(fiatSource->completions.empty());
    EXPECT_FALSE(cacheBytes());
}

TEST_F(RatesServiceTest, RefreshStartsOnlyTheLinesThatAreNotRefreshing)
{
    auto service = makeService();

    EXPECT_TRUE(service->refresh());
    // Both lines start, yet observers are told once.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(service->state(), State::refreshing());
    EXPECT_EQ(service->cryptoState(), State::refreshing());
    EXPECT_TRUE(service->isRefreshing());
    EXPECT_EQ(fiatSource->completions.size(), 1u);
    EXPECT_EQ(cryptoSource->completions.size(), 1u);

    // Both lines busy: nothing starts and nobody is told.
    EXPECT_FALSE(service->refresh());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(fiatSource->completions.size(), 1u);

    // The crypto line fails; a refresh now starts only the crypto line again.
    cryptoSource->completions[0](failure(FetchError::httpStatus(503)));
    EXPECT_EQ(service->cryptoState(), State::failed("HTTP 503"));
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(service->refresh());
    EXPECT_EQ(changes, 3);
    // Still one fiat fetch: a line that is busy is not asked twice.
    EXPECT_EQ(fiatSource->completions.size(), 1u);
    EXPECT_EQ(cryptoSource->completions.size(), 2u);
}

TEST_F(RatesServiceTest, WithoutACryptoSourceTheCryptoLineStaysIdle)
{
    auto service = makeService(fiatSource, nullptr);

    EXPECT_TRUE(service->refresh());
    // A line without a source must not enter the refreshing state, since no reply would ever end
    // it.
    EXPECT_EQ(service->cryptoState(), State::idle());
    EXPECT_FALSE(service->refresh()); // the fiat line alone is busy
    EXPECT_EQ(changes, 1);
    fiatSource->completions[0](failure(FetchError::httpStatus(500)));
    // The end of the fiat line leaves the other one untouched.
    EXPECT_EQ(service->cryptoState(), State::idle());
}

TEST_F(RatesServiceTest, TheOfflineSourceFailsAtOnceWithOfflineMode)
{
    auto service = makeService(std::make_shared<OfflineFetcher>(), nullptr);

    EXPECT_TRUE(service->refresh());

    // The source answers inside the call to refresh, so the state is already final when refresh
    // returns, and refresh must not set it back to refreshing afterwards.
    EXPECT_EQ(service->state(), State::failed("Offline mode"));
    EXPECT_EQ(service->state().text(), "failed(\"Offline mode\")");
    EXPECT_FALSE(service->isRefreshing());
    EXPECT_EQ(changes, 2); // once from the reply, once from refresh itself
    EXPECT_EQ(service->shortStatus(), "Rates unavailable, click to retry");
    // The reply came on the main thread, so it was handled in place and nothing was queued.
    EXPECT_EQ(queue->drainPosted(), 0);
}

TEST_F(RatesServiceTest, AFetchedTableIsInstalledDatedAndSaved)
{
    auto service = makeService(fiatSource, nullptr);
    service->refresh();

    fiatSource->completions[0](body(testing::coinbaseBody(testing::sampleFiatRates())));

    ASSERT_TRUE(service->table());
    // A reply is bare bytes, so the source's name has to come from the form of the body.
    EXPECT_EQ(service->table()->source, "Coinbase");
    EXPECT_EQ(service->table()->fetchedAt, Instant(fetchTime));
    EXPECT_EQ(service->table()->rate("EUR"), 0.92);
    EXPECT_EQ(service->state(), State::idle());
    EXPECT_EQ(changes, 2);
    const auto saved = cacheBytes();
    ASSERT_TRUE(saved);
    // The table is saved as part of handling the reply, without a call to saveCache, and with the
    // time of the fetch.
    EXPECT_TRUE(saved->starts_with(R"({"fiat":{"base":"USD","fetchedAt":1717581600.5,)"));
}

TEST_F(RatesServiceTest, AnUnreadableBodyFailsWithTheParsersWordsAndKeepsTheOldTable)
{
    auto service = makeService(fiatSource, nullptr);
    service->refresh();
    fiatSource->completions[0](body(testing::dailyBody(testing::sampleFiatRates(), dailyTime)));
    ASSERT_TRUE(service->table());
    // A copy, so that the later comparison is against the table as it was and not the service's
    // current one.
    const RatesTable before = *service->table();
    const auto savedBefore = cacheBytes();

    // Two hours on, the provider's time lies 35999.5 + 7200 = 43199.5 seconds back. That is half a
    // second short of 12 hours, and the age below is rounded down to 11.
    clock += 7200;
    service->refresh();
    fiatSource->completions[1](body("hello"));

    EXPECT_EQ(service->state(), State::failed("Unreadable response"));
    EXPECT_EQ(service->table(), before);
    EXPECT_EQ(cacheBytes(), savedBefore);
    // While an older table is held, the status shows its age and not the failure.
    EXPECT_EQ(service->shortStatus(), "Rates updated 11 hours ago");

    service->refresh();
    fiatSource->completions[2](body(R"({"result":"error"})"));
    // The provider's own error word is carried into the message, unlike a body that is not JSON at
    // all.
    EXPECT_EQ(service->state(), State::failed("Provider error (error)"));
    EXPECT_EQ(service->table(), before);
}

TEST_F(RatesServiceTest, ACoinbaseTableKeepsTheCodesOnlyThePreviousTableHad)
{
    auto service = makeService(fiatSource, nullptr);
    auto daily = testing::sampleFiatRates();
    // Two codes that the Coinbase body below will lack.
    daily.emplace_back("AED", 3.6725);
    daily.emplace_back("FOK", 6.9);
    service->refresh();
    fiatSource->completions[0](body(testing::dailyBody(daily, dailyTime)));

    service->refresh();
    auto coinbase = testing::sampleFiatRates();
    // The second sample entry is EUR. Its new rate must win over the old one, while AED and FOK
    // are carried over.
    coinbase[1].second = 0.93; // EUR moved
    fiatSource->completions[1](body(testing::coinbaseBody(coinbase)));

    ASSERT_TRUE(service->table());
    EXPECT_EQ(service->table()->source, "Coinbase");
    EXPECT_EQ(service->table()->rate("EUR"), 0.93);
    EXPECT_EQ(service->table()->rate("AED"), 3.6725);
    EXPECT_EQ(service->table()->rate("FOK"), 6.9);
    // The merged table holds the sample codes plus the two carried over, and nothing twice.
    EXPECT_EQ(service->table()->rates.size(), daily.size());

    // A daily table is taken as it comes: what it lacks is gone.
    service->refresh();
    fiatSource->completions[2](body(testing::dailyBody(testing::sampleFiatRates(), dailyTime)));
    // FOK had survived one table without it, but a daily table replaces everything, so old codes
    // do not pile up for good.
    EXPECT_FALSE(service->table()->rate("FOK"));
}

TEST_F(RatesServiceTest, NewCurrencyCodesAreLearnedOnce)
{
    // Learned codes are reached through static functions and outlast a service, so this test needs
    // a code that no other test has taught the process.
    ASSERT_FALSE(Currencies::dynamicCodes().contains("GGP"));
    auto service = makeService(fiatSource, nullptr);
    auto daily = testing::sampleFiatRates();
    daily.emplace_back("GGP", 0.79);

    // The same table arrives twice; the second round must not add the code again. back() is the
    // completion of the fetch just started.
    for (int round = 0; round < 2; ++round) {
        service->refresh();
        fiatSource->completions.back()(body(testing::dailyBody(daily, dailyTime)));
    }

    EXPECT_EQ(
        std::count(Currencies::dynamicCodes().begin(), Currencies::dynamicCodes().end(), "GGP"), 1);
    // EUR is in the catalogue already, so it does not count as learned although the table contains
    // it.
    EXPECT_FALSE(Currencies::dynamicCodes().contains("EUR"));
    // Learning also has to enter the code among the units, or it could not be found as a word.
    const auto unit = Units::byId().find("GGP");
    ASSERT_NE(unit, Units::byId().end());
    EXPECT_TRUE(unit->second->isCurrency());
    const auto word = Units::lookupWord("GGP", false, true);
    ASSERT_TRUE(word);
    EXPECT_EQ(word->unit->id, "GGP");
}

TEST_F(RatesServiceTest, RepliesOfAnOlderGenerationOrOutsideARefreshChangeNothing)
{
    auto service = makeService(fiatSource, nullptr);
    const std::string good = testing::coinbaseBody(testing::sampleFiatRates());

    service->refresh();
    // A copy of the completion, because the next refresh appends to the vector and may move its
    // elements.
    auto firstReply = fiatSource->completions[0];
    firstReply(failure(FetchError::httpStatus(500)));
    EXPECT_EQ(service->state(), State::failed("HTTP 500"));
    const int afterFirst = changes;

    // Delivered again while nothing is outstanding: dropped.
    firstReply(body(good));
    EXPECT_EQ(service->state(), State::failed("HTTP 500"));
    EXPECT_FALSE(service->table());
    EXPECT_EQ(changes, afterFirst);

    // A new refresh is outstanding; the first generation's reply still counts for nothing.
    service->refresh();
    const int afterRefresh = changes;
    // The line is refreshing again, so the state alone would let this reply in; it must be told
    // apart by the fetch it belongs to.
    firstReply(body(good));
    EXPECT_EQ(service->state(), State::refreshing());
    EXPECT_FALSE(service->table());
    EXPECT_EQ(changes, afterRefresh);

    // The current generation's reply counts once; a faulty second delivery does not.
    fiatSource->completions[1](body(good));
    EXPECT_EQ(service->state(), State::idle());
    EXPECT_EQ(changes, afterRefresh + 1);
    // Had this counted, the state would turn to failed although the table had just arrived.
    fiatSource->completions[1](failure(FetchError::httpStatus(502)));
    EXPECT_EQ(service->state(), State::idle());
    EXPECT_TRUE(service->table());
    EXPECT_EQ(changes, afterRefresh + 1);
}

TEST_F(RatesServiceTest, RepliesFromOtherThreadsWaitForTheMainQueue)
{
    auto service = makeService(fiatSource, nullptr);
    service->refresh();

    // The join makes sure the reply has been delivered before the checks, so the unchanged state
    // below is no matter of timing.
    std::thread([&] {
        fiatSource->completions[0](body(testing::coinbaseBody(testing::sampleFiatRates())));
    }).join();

    EXPECT_EQ(service->state(), State::refreshing());
    EXPECT_FALSE(service->table());
    // The one queued task does all the work of the reply; until it runs, the main thread sees the
    // old state.
    EXPECT_EQ(queue->drainPosted(), 1);
    EXPECT_EQ(service->state(), State::idle());
    EXPECT_TRUE(service->table());
}

TEST_F(RatesServiceTest, AReplyAfterTheServiceIsGoneDoesNothing)
{
    auto service = makeService(fiatSource, nullptr);
    service->refresh();
    // The copy outlives the service, as a completion held by a slow network request would.
    auto reply = fiatSource->completions[0];
    service.reset();
    const int before = changes;

    std::thread([&] { reply(body(testing::coinbaseBody(testing::sampleFiatRates()))); }).join();
    // The task is still queued and run, but must find the service gone and touch nothing of it.
    EXPECT_EQ(queue->drainPosted(), 1);
    reply(failure(FetchError::httpStatus(500))); // on the main thread, too

    EXPECT_EQ(changes, before);
    // No file appears either, so the late reply did not reach the saving step.
    EXPECT_FALSE(cacheBytes());
}

TEST_F(RatesServiceTest, ACryptoReplyIsParsedDatedAndSavedBesideTheFiatTable)
{
    auto service = makeService();
    service->refresh();
    fiatSource->completions[0](body(testing::coinbaseBody(testing::sampleFiatRates())));
    // The bytes with the fiat table alone, to compare with the file once crypto joins it.
    const auto fiatOnly = cacheBytes();

    cryptoSource->completions[0](body(testing::coinGeckoBody(6, 1717495000)));

    ASSERT_TRUE(service->crypto());
    EXPECT_EQ(service->crypto()->source, "CoinGecko");
    EXPECT_EQ(service->crypto()->providerTimestamp, Instant(1717495000));
    EXPECT_EQ(service->crypto()->fetchedAt, Instant(fetchTime));
    EXPECT_EQ(service->crypto()->price("BTC"), 1000);
    EXPECT_EQ(service->cryptoState(), State::idle());
    const auto both = cacheBytes();
    ASSERT_TRUE(both && fiatOnly);
    EXPECT_TRUE(both->starts_with(R"({"crypto":{"fetchedAt":1717581600.5,"pricesUSD":{)"));
    // Keys are in alphabetical order, so crypto goes in front of fiat. Without its opening brace,
    // the old file must therefore be the exact end of the new one.
    EXPECT_TRUE(both->ends_with(fiatOnly->substr(1))) << *both;

    service->refresh();
    // Four prices are too few, so the reply is refused and the earlier crypto table stays.
    cryptoSource->completions[1](body(testing::coinGeckoBody(4, 1717495000)));
    EXPECT_EQ(service->cryptoState(), State::failed("Invalid rate values"));
    EXPECT_EQ(service->crypto()->price("BTC"), 1000);
}

// The whole road over real HTTPS: the fiat primary fails, its fallback answers; the crypto
// primary answers; both tables land in the cache, which a new service reads back.
TEST_F(RatesServiceTest, RefreshOverHttpsFallsBackCachesAndReloads)
{
    testing::TestHttpsServer server(testing::serverCertificate());
    // The server presents a test certificate, so the client has to be given that certificate as a
    // file to trust.
    const auto trusted = folder.write("server.pem", testing::serverCertificate().certificatePem);
    server.route("/v2/exchange-rates?currency=USD", testing::Reply::with(500));
    // 21 rates, so the fallback's table is long enough to be taken.
    server.route(
        "/v6/latest/USD",
        testing::Reply::with(
            200, testing::dailyBody({{"USD", 1},    {"EUR", 0.92}, {"GBP", 0.79}, {"JPY", 156.5},
                                     {"CHF", 0.89}, {"CAD", 1.37}, {"AUD", 1.51}, {"NZD", 1.63},
                                     {"SEK", 10.5}, {"NOK", 10.6}, {"DKK", 6.87}, {"PLN", 3.95},
                                     {"CZK", 22.8}, {"HUF", 358},  {"INR", 83.4}, {"CNY", 7.24},
                                     {"MXN", 17.1}, {"BRL", 5.15}, {"ZAR", 18.6}, {"SGD", 1.35},
                                     {"JEP", 0.79}},
                                    dailyTime)));
    server.route("/api/v3/simple/price",
                 testing::Reply::with(200, testing::coinGeckoBody(5, 1717495000)));
    const platform::HttpSession::Configuration configuration{2, 4, trusted.string()};
    // The addresses are tried in order: the first answers with status 500, so the second is asked
    // within the same refresh and the line does not fail.
    auto fiat = std::make_shared<URLSessionRatesFetcher>(
        std::vector<std::string>{server.url("/v2/exchange-rates?currency=USD"),
                                 server.url("/v6/latest/USD")},
        configuration);
    auto crypto = std::make_shared<URLSessionRatesFetcher>(
        std::vector<std::string>{server.url("/api/v3/simple/price")}, configuration);
    auto service = makeService(fiat, crypto);

    ASSERT_TRUE(service->refresh());
    EXPECT_EQ(service->shortStatus(), "Updating rates\u2026");
    // Replies arrive from the network's threads and take effect only when the queue is drained, so
    // the test keeps draining until both lines are done.
    ASSERT_TRUE(queue->drainUntil([&] { return !service->isRefreshing(); }));

    EXPECT_EQ(service->state(), State::idle());
    EXPECT_EQ(service->cryptoState(), State::idle());
    ASSERT_TRUE(service->table());
    EXPECT_EQ(service->table()->source, "open.er-api.com");
    // The file is compared byte for byte: keys in alphabetical order, whole numbers such as 358
    // without a fraction, and no change to the provider's times.
    const std::string expected
        = R"({"crypto":{"fetchedAt":1717581600.5,"pricesUSD":{"BNB":1,"BTC":1000,"ETH":100,)"
          R"("SOL":0.1,"USDT":10},"providerTimestamp":1717495000,)"
          R"("source":"CoinGecko"},"fiat":{"base":"USD","fetchedAt":1717581600.5,)"
          R"("providerTimestamp":1717545601,"rates":{"AUD":1.51,"BRL":5.15,"CAD":1.37,)"
          R"("CHF":0.89,"CNY":7.24,"CZK":22.8,"DKK":6.87,"EUR":0.92,"GBP":0.79,"HUF":358,)"
          R"("INR":83.4,"JEP":0.79,"JPY":156.5,"MXN":17.1,"NOK":10.6,"NZD":1.63,"PLN":3.95,)"
          R"("SEK":10.5,"SGD":1.35,"USD":1,"ZAR":18.6},"source":"open.er-api.com"}})";
    EXPECT_EQ(cacheBytes(), expected);

    // The first service shares this counter, so it is cleared to count just the notice of the
    // reload.
    changes = 0;
    auto reloaded = makeService(std::make_shared<OfflineFetcher>(), nullptr);
    EXPECT_TRUE(reloaded->loadCache());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(reloaded->table(), service->table());
    EXPECT_EQ(reloaded->crypto(), service->crypto());
    EXPECT_EQ(reloaded->state(), State::idle());
    // Saving what was loaded must give the same bytes, so repeated launches do not slowly alter
    // the cache.
    reloaded->saveCache();
    EXPECT_EQ(cacheBytes(), expected);
}

} // namespace
} // namespace devev
