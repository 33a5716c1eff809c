/*
 * Feeds JSON bodies to RatesTable::parseProvider and CryptoTable::parse and checks the resulting
 * table or the error text. Both parsers take a body with a "data" object as Coinbase's; otherwise
 * the fiat parser expects the daily provider's layout and the crypto parser CoinGecko's. The
 * builder functions return small bodies that parse, and most tests then edit a field or two, so
 * that a changed outcome can be traced to that edit. The fetch time is passed in as a constant,
 * which keeps the results independent of the clock.
 */
#include "money/Currencies.h"
#include "money/RatesTable.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace devev {
namespace {

using Json = nlohmann::json;
// Later than the data times in the bodies below, so a test can tell which of the two ended up in a
// table.
const Instant fetched(1717581600);

// A Coinbase body whose rates hold the first `count` catalogue codes (USD among them) as texts.
Json coinbaseBody(std::size_t count = 30)
{
    Json rates = Json::object();
    rates["USD"] = "1";
    for (const auto &code : Currencies::codes()) {
        // The size includes USD, so a count of 30 means USD and 29 others. The count must be small
        // enough to stop the loop before it reaches USD in the catalogue, or the rate of "1" would
        // be overwritten with "2.5".
        if (rates.size() >= count)
            break;
        rates[code] = "2.5";
    }
    return Json{{"data", {{"currency", "USD"}, {"rates", rates}}}};
}

Json dailyBody()
{
    Json rates = Json::object();
    for (std::size_t i = 0; i < 25; ++i)
        rates[Currencies::codes()[i]] = 3.0;
    // Set after the loop, so the dollar is 1 whether or not it was among the codes above. Rates
    // are numbers here, not texts as in the Coinbase body.
    rates["USD"] = 1;
    return Json{{"result", "success"},
                {"base_code", "USD"},
                {"time_last_update_unix", 1717459201},
                {"rates", rates}};
}

// Five coins are just enough: the failure cases show that the same body with cardano removed is
// refused.
Json geckoBody()
{
    Json body = Json::object();
    const std::pair<const char *, double> coins[] = {
        {"bitcoin", 65000}, {"ethereum", 3500}, {"tether", 1}, {"solana", 150}, {"cardano", 0.45}};
    for (const auto &[id, price] : coins)
        body[id] = {{"usd", price}, {"last_updated_at", 1717495500}};
    return body;
}

std::string fiatFailure(const std::string &body)
{
    // A body that parses after all gives "no failure", so the mismatch shows up as readable text
    // in the comparison.
    auto result = RatesTable::parseProvider(body, fetched);
    return result ? "no failure" : result.error().description();
}

std::string cryptoFailure(const std::string &body)
{
    auto result = CryptoTable::parse(body, fetched);
    return result ? "no failure" : result.error().description();
}

TEST(FiatResponse, CoinbaseRatesAsTextsOrNumbers)
{
    Json body = coinbaseBody();
    body["data"]["rates"]["EUR"] = "0.92";
    body["data"]["rates"]["GBP"] = 0.8;
    body["data"]["rates"]["BTC"] = "0.0000153";
    auto table = RatesTable::parseProvider(body.dump(), fetched);
    ASSERT_TRUE(table) << table.error().description();
    EXPECT_EQ(table->rate("EUR"), 0.92);
    EXPECT_EQ(table->rate("GBP"), 0.8);
    EXPECT_FALSE(table->rate("BTC")) << "coins are not fiat rates";
    EXPECT_EQ(table->base, "USD");
    EXPECT_EQ(table->source, "Coinbase");
    // The Coinbase body carries no data time, so the fetch time stands in for it.
    EXPECT_EQ(table->providerTimestamp, fetched);
    EXPECT_EQ(table->fetchedAt, fetched);
    EXPECT_TRUE(table->isValid());
}

TEST(FiatResponse, CoinbaseSkipsTextsThatAreNotWholeNumbers)
{
    // A bad text costs only its own entry; the table itself still parses. The whole text has to be
    // a number, with no leading space or trailing letter, and the number must be positive. 1e308
    // and 5e-324 are finite and positive but are refused as well.
    for (const char *text :
         {" 0.92", "0.92x", "", "abc", "0", "-1", "nan", "inf", "1e999", "1e308", "5e-324"}) {
        Json body = coinbaseBody();
        body["data"]["rates"]["EUR"] = text;
        auto table = RatesTable::parseProvider(body.dump(), fetched);
        ASSERT_TRUE(table) << text;
        EXPECT_FALSE(table->rate("EUR")) << text;
    }
    Json body = coinbaseBody();
    // Hexadecimal notation with a plus sign is accepted: 0x1p-1 is 1 × 2^−1 = 0.5.
    body["data"]["rates"]["EUR"] = "+0x1p-1";
    EXPECT_EQ(RatesTable::parseProvider(body.dump(), fetched)->rate("EUR"), 0.5);
}

TEST(FiatResponse, TheDollarIsStoredAsExactlyOne)
{
    Json body = coinbaseBody();
    // Off by 5e-10, which is accepted and replaced by exactly 1. The failure cases refuse
    // 1.000000002, off by 2e-9, so the tolerance lies between the two.
    body["data"]["rates"]["USD"] = "1.0000000005";
    auto table = RatesTable::parseProvider(body.dump(), fetched);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->rate("USD"), 1.0);
    EXPECT_TRUE(table->isValid()) << "a fetched table must stay valid when cached and reloaded";

    Json daily = dailyBody();
    daily["rates"]["USD"] = 0.9999999995;
    auto dailyTable = RatesTable::parseProvider(daily.dump(), fetched);
    ASSERT_TRUE(dailyTable);
    EXPECT_EQ(dailyTable->rate("USD"), 1.0);
}

TEST(FiatResponse, Failures)
{
    struct Case
    {
        std::string body;
        const char *description;
    };
    // Each row gets a fresh valid body and breaks it through the edit it passes in, so rows cannot
    // affect one another.
    auto coinbaseWith = [](auto edit) {
        Json body = coinbaseBody();
        edit(body);
        return body.dump();
    };
    auto dailyWith = [](auto edit) {
        Json body = dailyBody();
        edit(body);
        return body.dump();
    };
    // Nineteen codes are too few, and the 300 made-up names must not help to reach the minimum,
    // however large the object grows.
    Json manyOthers = coinbaseBody(19);
    for (int i = 0; i < 300; ++i)
        manyOthers["data"]["rates"]["Z" + std::to_string(i)] = "1.5";

    // A base that is absent or not a string is reported as "?", and such a result field as
    // "missing". A data time that is a text, negative or as old as 1000000000 counts as missing.
    // The dollar must be present in both formats, but a text "1" is refused in the daily body. The
    // number 1e999 overflows while the JSON is read, so the whole body is unreadable, whereas the
    // same value as a Coinbase text only loses its entry.
    const Case cases[] = {
        {"[]", "Unreadable response"},
        {"hello", "Unreadable response"},
        {"", "Unreadable response"},
        {"{\"data\": ", "Unreadable response"},
        {"{\"rates\": {\"EUR\": NaN}}", "Unreadable response"},
        {"{\"rates\": {\"EUR\": Infinity}}", "Unreadable response"},
        {"\xff\xfe{}", "Unreadable response"},
        {coinbaseWith([](Json &b) { b["data"]["currency"] = "EUR"; }), "Unexpected base EUR"},
        {coinbaseWith([](Json &b) { b["data"].erase("currency"); }), "Unexpected base ?"},
        {coinbaseWith([](Json &b) { b["data"]["currency"] = 5; }), "Unexpected base ?"},
        {coinbaseWith([](Json &b) { b["data"].erase("rates"); }), "Invalid rate values"},
        {coinbaseWith([](Json &b) { b["data"]["rates"] = Json::array(); }), "Invalid rate values"},
        {coinbaseWith([](Json &b) { b["data"]["rates"].erase("USD"); }), "Invalid rate values"},
        {coinbaseWith([](Json &b) { b["data"]["rates"]["USD"] = "1.000000002"; }),
         "Invalid rate values"},
        {coinbaseBody(19).dump(), "Invalid rate values"},
        {manyOthers.dump(), "Invalid rate values"},
        {dailyWith([](Json &b) { b["result"] = "error"; }), "Provider error (error)"},
        {dailyWith([](Json &b) { b.erase("result"); }), "Provider error (missing)"},
        {dailyWith([](Json &b) { b["result"] = true; }), "Provider error (missing)"},
        {dailyWith([](Json &b) { b["base_code"] = "EUR"; }), "Unexpected base EUR"},
        {dailyWith([](Json &b) { b.erase("base_code"); }), "Unexpected base ?"},
        {dailyWith([](Json &b) { b["time_last_update_unix"] = 1000000000; }),
         "Missing data timestamp"},
        {dailyWith([](Json &b) { b["time_last_update_unix"] = "1717459201"; }),
         "Missing data timestamp"},
        {dailyWith([](Json &b) { b["time_last_update_unix"] = -5; }), "Missing data timestamp"},
        {dailyWith([](Json &b) { b.erase("time_last_update_unix"); }), "Missing data timestamp"},
        {dailyWith([](Json &b) { b.erase("rates"); }), "Invalid rate values"},
        {dailyWith([](Json &b) { b["rates"]["USD"] = 1.000000002; }), "Invalid rate values"},
        {dailyWith([](Json &b) { b["rates"]["USD"] = "1"; }), "Invalid rate values"},
        {dailyWith([](Json &b) { b["rates"]["USD"] = 0; }), "Invalid rate values"},
        {"{\"result\":\"success\",\"base_code\":\"USD\",\"time_last_update_unix\":1717459201,"
         "\"rates\":{\"USD\":1e999}}",
         "Unreadable response"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(fiatFailure(c.body), c.description) << c.body.substr(0, 200);
}

TEST(FiatResponse, DailyKeepsOnlyThreeCapitalFiatCodesGivenAsNumbers)
{
    // The edits cover each reason to drop an entry: lower case, four letters, a coin, a rate given
    // as text, and a negative rate. XAU and QQQ have the right form and stay.
    Json body = dailyBody();
    body["rates"]["usd"] = 1;
    body["rates"]["EURO"] = 0.9;
    body["rates"]["BTC"] = 0.00001;
    body["rates"]["EUR"] = "0.92";
    body["rates"]["GBP"] = -0.8;
    body["rates"]["XAU"] = 0.0004;
    body["rates"]["QQQ"] = 7;
    auto table = RatesTable::parseProvider(body.dump(), fetched);
    ASSERT_TRUE(table) << table.error().description();
    for (const char *skipped : {"usd", "EURO", "BTC", "EUR", "GBP"})
        EXPECT_FALSE(table->rate(skipped)) << skipped;
    EXPECT_EQ(table->rate("XAU"), 0.0004);
    EXPECT_EQ(table->rate("QQQ"), 7);
    EXPECT_EQ(table->providerTimestamp, Instant(1717459201));
    EXPECT_EQ(table->fetchedAt, fetched);
    EXPECT_EQ(table->source, "open.er-api.com");
    // The daily body brings its own data time, so the age of the rates is not measured from the
    // fetch.
    EXPECT_FALSE(table->ageIsFetchTime());
}

TEST(FiatResponse, HostileBodiesNeverCrash)
{
    // Deep nesting would exhaust the stack of a reader that recurses once per bracket. This text
    // is never closed, so it is not valid JSON.
    std::string deep(200000, '[');
    EXPECT_EQ(fiatFailure(deep), "Unreadable response");
    // Here the brackets are balanced, so reading succeeds and the failure comes from the absent
    // result field.
    EXPECT_EQ(fiatFailure("{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}"),
              "Provider error (missing)");

    Json huge = dailyBody();
    for (int i = 0; i < 200000; ++i)
        huge["rates"]["K" + std::to_string(i)] = i;
    EXPECT_TRUE(RatesTable::parseProvider(huge.dump(), fetched));

    // Duplicate keys: the reader keeps one value; either way no crash and a sound table.
    std::string duplicated = dailyBody().dump();
    // The searched text is 9 characters long, so the new keys land just inside the brace; their
    // trailing comma joins them to the existing entries.
    duplicated.insert(duplicated.find("\"rates\":{") + 9, "\"EUR\":0.5,\"EUR\":0.6,");
    auto table = RatesTable::parseProvider(duplicated, fetched);
    ASSERT_TRUE(table);
    EXPECT_TRUE(table->rate("EUR") == 0.5 || table->rate("EUR") == 0.6);
}

TEST(CryptoResponse, CoinGeckoPricesAndDataTime)
{
    Json body = geckoBody();
    // Bitcoin's time is neither the earliest nor the latest in the body (ethereum has 1717494000,
    // the others 1717495500), so the match below proves that bitcoin's own time is used.
    body["bitcoin"]["last_updated_at"] = 1717495000;
    body["ethereum"]["last_updated_at"] = 1717494000;
    auto table = CryptoTable::parse(body.dump(), fetched);
    ASSERT_TRUE(table) << table.error().description();
    EXPECT_EQ(table->price("BTC"), 65000);
    EXPECT_EQ(table->price("ADA"), 0.45);
    EXPECT_EQ(table->providerTimestamp, Instant(1717495000));
    EXPECT_EQ(table->fetchedAt, fetched);
    EXPECT_EQ(table->source, "CoinGecko");

    body["bitcoin"].erase("last_updated_at");
    table = CryptoTable::parse(body.dump(), fetched);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->providerTimestamp, Instant(1717494000)) << "the earliest of the others";
    EXPECT_EQ(table->price("BTC"), 65000) << "a coin without a time keeps its price";
}

TEST(CryptoResponse, CoinbaseFallbackInvertsCoinsPerDollar)
{
    Json body = coinbaseBody();
    const std::pair<const char *, const char *> coins[] = {
        {"BTC", "0.0000153"}, {"ETH", "0.0003"}, {"SOL", "0.007"}, {"ADA", "2"}, {"DOT", "0.15"}};
    // These rates are coins per dollar, so the price in dollars is the reciprocal.
    for (const auto &[code, perDollar] : coins)
        body["data"]["rates"][code] = perDollar;
    auto table = CryptoTable::parse(body.dump(), fetched);
    ASSERT_TRUE(table) << table.error().description();
    // 1 / 0.0000153 has no exact binary form, hence the tolerance; 1 / 2 does, so ADA is compared
    // exactly.
    EXPECT_NEAR(*table->price("BTC"), 65359.477124183, 1e-6);
    EXPECT_EQ(table->price("ADA"), 0.5);
    EXPECT_EQ(table->source, "Coinbase");
    EXPECT_EQ(table->providerTimestamp, fetched);
}

TEST(CryptoResponse, Failures)
{
    auto geckoWith = [](auto edit) {
        Json body = geckoBody();
        edit(body);
        return body.dump();
    };
    struct Case
    {
        std::string body;
        const char *description;
    };
    // The data time is checked before the prices, so an empty object reports a missing timestamp
    // and not invalid rates. Bitcoin needs a usable price: one given as text or as 0 fails the
    // whole body. A Coinbase body with the right currency but no rates is reported as an
    // unexpected base here, while the fiat parser calls it invalid rate values.
    const Case cases[] = {
        {"[]", "Unreadable response"},
        {"hello", "Unreadable response"},
        {"{}", "Missing data timestamp"},
        {geckoWith([](Json &b) { b.erase("cardano"); }), "Invalid rate values"},
        {geckoWith([](Json &b) {
             // Swapping bitcoin for monero keeps five coins, which shows that bitcoin itself is
             // required and not just the number of coins.
             b.erase("bitcoin");
             b["monero"] = {{"usd", 150}, {"last_updated_at", 1717495500}};
         }),
         "Invalid rate values"},
        {geckoWith([](Json &b) {
             // With the time gone from every coin there is nothing to fall back on, and the fetch
             // time is not used in its place.
             for (auto &[id, entry] : b.items())
                 entry.erase("last_updated_at");
         }),
         "Missing data timestamp"},
        {geckoWith([](Json &b) { b["bitcoin"]["usd"] = "65000"; }), "Invalid rate values"},
        {geckoWith([](Json &b) { b["bitcoin"]["usd"] = 0; }), "Invalid rate values"},
        {R"({"data":{"currency":"EUR","rates":{}}})", "Unexpected base EUR"},
        {R"({"data":{"rates":{}}})", "Unexpected base ?"},
        {R"({"data":{"currency":"USD"}})", "Unexpected base USD"},
        {R"({"data":{"currency":"USD","rates":{"BTC":"0.0000153"}}})", "Invalid rate values"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(cryptoFailure(c.body), c.description) << c.body.substr(0, 200);
}

} // namespace
} // namespace devev
