/*
 * Checks the fiat and crypto rate tables: when they count as valid, how lookups and the age rule
 * answer, which service addresses they give, and how they survive encoding to JSON and back. Each
 * test starts from the tables built by testing::makeRates and testing::makeCrypto and alters one
 * thing at a time, so a failure points at a single rule. The stored form tests feed the output of
 * ratesstore::encode to the decoders, which return no value for input they refuse.
 */
#include "money/RatesStoredForm.h"
#include "testsupport/TestContext.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>

namespace devev {
namespace {

TEST(RatesTable, ValidityRules)
{
    EXPECT_TRUE(testing::makeRates().isValid());

    auto lowerBase = testing::makeRates();
    lowerBase.base = "usd";
    EXPECT_FALSE(lowerBase.isValid());

    // The rate of the base itself gets no tolerance: being off by 0.0000001 is enough to fail the
    // table.
    auto nearlyOne = testing::makeRates({{"USD", 1.0000001}});
    EXPECT_FALSE(nearlyOne.isValid());

    auto nineteen = testing::makeRates();
    nineteen.rates.erase("EUR");
    EXPECT_FALSE(nineteen.isValid());

    // NaN compares false with everything, so a check such as rate <= 0 would let it through;
    // infinity passes a plain test for being positive.
    const double bad[] = {0.0, -0.0, -1.0, std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::quiet_NaN()};
    for (double rate : bad)
        EXPECT_FALSE(testing::makeRates({{"EUR", rate}}).isValid()) << rate;
}

TEST(CryptoTable, ValidityRules)
{
    EXPECT_TRUE(testing::makeCrypto().isValid());
    auto four = testing::makeCrypto();
    four.pricesUSD.erase("DOT");
    EXPECT_FALSE(four.isValid());
    auto noBitcoin = testing::makeCrypto();
    noBitcoin.pricesUSD.erase("BTC");
    // XMR comes in as BTC goes out, so the rejection is tied to the missing BTC and not just to a
    // shorter table.
    noBitcoin.pricesUSD["XMR"] = 150;
    EXPECT_FALSE(noBitcoin.isValid());
    auto negative = testing::makeCrypto();
    negative.pricesUSD["ETH"] = -1;
    EXPECT_FALSE(negative.isValid());
}

TEST(RatesTable, LookupsAndAge)
{
    auto table = testing::makeRates();
    EXPECT_EQ(table.rate("EUR"), 0.92);
    EXPECT_FALSE(table.rate("eur").has_value());
    EXPECT_TRUE(table.ageIsFetchTime());
    // The source is compared with case: "Coinbase" gives true, "coinbase" and no source at all
    // give false.
    table.source = "coinbase";
    EXPECT_FALSE(table.ageIsFetchTime());
    table.source.reset();
    EXPECT_FALSE(table.ageIsFetchTime());
    EXPECT_EQ(testing::makeCrypto().price("BTC"), 50000);
}

TEST(RatesTable, ServiceAddresses)
{
    EXPECT_EQ(RatesTable::coinbaseURL(), "https://api.coinbase.com/v2/exchange-rates?currency=USD");
    EXPECT_EQ(CryptoTable::coinbaseURL(), RatesTable::coinbaseURL());
    EXPECT_EQ(CryptoTable::coinGeckoURL(),
              "https://api.coingecko.com/api/v3/simple/price?ids=bitcoin,ethereum,tether,"
              "binancecoin,solana,ripple,usd-coin,dogecoin,cardano,tron,avalanche-2,chainlink,"
              "polkadot,litecoin,bitcoin-cash,stellar,shiba-inu,the-open-network,cosmos,monero,"
              "ethereum-classic,uniswap&vs_currencies=usd&include_last_updated_at=true");
}

TEST(RatesStoredForm, BothTablesRoundTrip)
{
    auto rates = testing::makeRates();
    // A quarter of a second is exact in a double, so the stored number can be compared with plain
    // equality.
    rates.providerTimestamp = Instant(1717500000.25);
    auto stored = ratesstore::encode(rates);
    EXPECT_EQ(stored["providerTimestamp"], 1717500000.25);
    EXPECT_EQ(stored["source"], "Coinbase");
    EXPECT_EQ(ratesstore::decodeRates(nlohmann::json::parse(stored.dump())), rates);

    auto crypto = testing::makeCrypto();
    EXPECT_EQ(ratesstore::decodeCrypto(nlohmann::json::parse(ratesstore::encode(crypto).dump())),
              crypto);
}

TEST(RatesStoredForm, FiatSourceIsOptionalButEverythingElseIsRequired)
{
    auto rates = testing::makeRates();
    rates.source.reset();
    auto stored = ratesstore::encode(rates);
    EXPECT_FALSE(stored.contains("source"));
    auto decoded = ratesstore::decodeRates(stored);
    ASSERT_TRUE(decoded);
    EXPECT_FALSE(decoded->source.has_value());
    EXPECT_FALSE(ratesstore::encode(*decoded).contains("source"));

    stored["extra"] = "ignored";
    EXPECT_TRUE(ratesstore::decodeRates(stored));

    // Each pass encodes a new table, so exactly one key is missing at a time.
    for (const char *key : {"base", "rates", "providerTimestamp", "fetchedAt"}) {
        auto missing = ratesstore::encode(testing::makeRates());
        missing.erase(key);
        EXPECT_FALSE(ratesstore::decodeRates(missing)) << key;
    }
    auto wrongType = ratesstore::encode(testing::makeRates());
    wrongType["fetchedAt"] = "yesterday";
    EXPECT_FALSE(ratesstore::decodeRates(wrongType));
    wrongType = ratesstore::encode(testing::makeRates());
    // Numbers written as strings are refused, not converted.
    wrongType["rates"]["EUR"] = "0.92";
    EXPECT_FALSE(ratesstore::decodeRates(wrongType));
    wrongType = ratesstore::encode(testing::makeRates());
    wrongType["source"] = 7;
    EXPECT_FALSE(ratesstore::decodeRates(wrongType));

    // Unlike the fiat table, the crypto table can't be decoded without its source.
    auto crypto = ratesstore::encode(testing::makeCrypto());
    crypto.erase("source");
    EXPECT_FALSE(ratesstore::decodeCrypto(crypto));
    EXPECT_FALSE(ratesstore::decodeCrypto(nlohmann::json::array()));
}

} // namespace
} // namespace devev
