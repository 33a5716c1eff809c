/*
 * Checks how a RatesService loads, filters and rewrites its cache file, with an OfflineFetcher so
 * that tables can come from disk alone. Most tests write JSON or damaged bytes to rates.json in a
 * temporary folder, call loadCache, then look at the tables, the status text and the count of
 * change notices. storedFiat and storedCrypto build the stored tables, which the tests then trim
 * or spoil. The saving tests look at the folder afterwards, since a save must leave one whole file
 * and no helpers. Two tests go below the service, to the removal of leftover files and to the
 * encoder.
 */
#include "RatesTestSupport.h"
#include "platform/FileBytes.h"
#include "rates/OfflineFetcher.h"
#include "rates/RatesCacheFile.h"
#include "rates/RatesService.h"
#include "testsupport/BytesRead.h"
#include "testsupport/net/TestMainQueue.h"
#include "units/Units.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

namespace devev {
namespace {

using testing::TemporaryFolder;

// A fiat table of `count` rates (the US dollar among them) in the stored form.
nlohmann::json storedFiat(std::size_t count, const char *base = "USD")
{
    nlohmann::json rates = nlohmann::json::object();
    const auto sample = testing::sampleFiatRates();
    // The sample is indexed without a check, so count must not exceed its length; 24 is the
    // largest count used here.
    for (std::size_t index = 0; index < count; ++index)
        rates[sample[index].first] = sample[index].second;
    return {{"base", base},
            {"rates", rates},
            {"providerTimestamp", 1717545601},
            {"fetchedAt", 1717581600.5},
            {"source", "open.er-api.com"}};
}

// A crypto table in the stored form, with prices falling as 1000 / (index + 1): BTC 1000, ETH 500,
// SOL 333.3, ADA 250 and so on. count may be at most 6, the length of the coin list.
nlohmann::json storedCrypto(std::size_t count)
{
    nlohmann::json prices = nlohmann::json::object();
    const char *coins[] = {"BTC", "ETH", "SOL", "ADA", "DOT", "XRP"};
    for (std::size_t index = 0; index < count; ++index)
        prices[coins[index]] = 1000.0 / static_cast<double>(index + 1);
    return {{"pricesUSD", prices},
            {"providerTimestamp", 1717495000},
            {"fetchedAt", 1717581600.5},
            {"source", "CoinGecko"}};
}

class RatesCacheTest : public ::testing::Test
{
protected:
    TemporaryFolder folder;
    std::shared_ptr<testing::TestMainQueue> queue = std::make_shared<testing::TestMainQueue>();
    // Seconds as the service sees them. The service asks for the time through a callback, so a
    // test can move this value after the service was built.
    double clock = 1717581600.5;
    int changes = 0;
    // Declared last because its initializer calls makeService, which uses the folder, the queue
    // and the clock; members are initialized in the order of declaration. It is also destroyed
    // first, while what its callbacks point to still exists.
    std::unique_ptr<RatesService> service = makeService();

    std::filesystem::path cachePath() const { return folder.path() / "rates.json"; }

    // Builds a service on the same path with nothing loaded, as at a new launch. The callbacks
    // capture the fixture, so services made here share its clock and add to the same change count.
    std::unique_ptr<RatesService> makeService()
    {
        auto made
            = std::make_unique<RatesService>(cachePath(), std::make_shared<OfflineFetcher>(),
                                             nullptr, queue, [this] { return Instant(clock); });
        made->onChange = [this] { ++changes; };
        return made;
    }

    void writeCache(const std::string &bytes) const { folder.write("rates.json", bytes); }
};

TEST_F(RatesCacheTest, NoFileLoadsNothingAndSaysNothing)
{
    EXPECT_FALSE(service->loadCache());
    EXPECT_EQ(changes, 0);
    // A missing file is the normal first launch: it shows as rates not yet loaded, not as a
    // failure.
    EXPECT_EQ(service->shortStatus(), "Rates not loaded, click to load");
}

TEST_F(RatesCacheTest, EachTableIsTakenOnlyWhenItIsValid)
{
    // One stored file and, for each table, whether the load should take it. The two are judged
    // apart, so a bad crypto table does not cost the fiat one.
    struct Case
    {
        const char *name;
        nlohmann::json file;
        bool fiat;
        bool crypto;
    };
    // The limits show in pairs: 20 fiat rates are taken and 19 are not, 5 prices are taken and 3
    // are not. A file with a fiat key is not tried again as the older form, in which the whole
    // file is the fiat table.
    const std::vector<Case> cases = {
        {"both valid", {{"fiat", storedFiat(20)}, {"crypto", storedCrypto(5)}}, true, true},
        {"crypto of three prices",
         {{"fiat", storedFiat(20)}, {"crypto", storedCrypto(3)}},
         true,
         false},
        {"crypto alone", {{"crypto", storedCrypto(6)}}, false, true},
        {"fiat of 19 rates, older form not tried", {{"fiat", storedFiat(19)}}, false, false},
        {"fiat on the euro", {{"fiat", storedFiat(24, "EUR")}}, false, false},
        {"null tables", {{"fiat", nullptr}, {"crypto", nullptr}}, false, false},
        {"empty object", nlohmann::json::object(), false, false},
        {"older form: a bare fiat table", storedFiat(24), true, false},
        {"older form that is invalid", storedFiat(19), false, false},
        {"a crypto key that is no table: the older form is tried",
         [] {
             // The lambda lets the case add a key to a finished table. A crypto entry that is a
             // string does not mark the newer form, so the bare fiat table around it is still
             // taken.
             auto file = storedFiat(22);
             file["crypto"] = "soon";
             return file;
         }(),
         true, false},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        writeCache(testCase.file.dump());
        // A new service for each case, or a table taken in the case before would still be there
        // and pass for one taken now.
        service = makeService();
        changes = 0;

        const bool took = service->loadCache();

        EXPECT_EQ(took, testCase.fiat || testCase.crypto);
        // Two tables taken in one load still give a single change notice; a load that takes
        // nothing gives none.
        EXPECT_EQ(changes, took ? 1 : 0);
        EXPECT_EQ(service->table().has_value(), testCase.fiat);
        EXPECT_EQ(service->crypto().has_value(), testCase.crypto);
        EXPECT_EQ(service->state(), RatesService::State::idle());
    }
}

// A file larger than any two tables could be is damaged: it is not read, and nothing is taken.
TEST_F(RatesCacheTest, ACacheLargerThanAnyTwoTablesIsNotRead)
{
    std::string bytes
        = nlohmann::json{{"fiat", storedFiat(24)}, {"crypto", storedCrypto(6)}}.dump();
    // The tables are valid and spaces after a JSON value are allowed, so the size alone can make
    // the load refuse this file: it is one byte over the limit.
    bytes.resize(RatesService::largestCacheSize + 1, ' ');
    writeCache(bytes);
    const auto before = testing::bytesReadSoFar();
    if (!before)
        GTEST_SKIP() << "the kernel does not count the bytes a process reads";

    EXPECT_FALSE(service->loadCache());
    // The refusal has to come before the contents are read, so the process's count of bytes read
    // may grow by less than 64 KiB during the load.
    EXPECT_LT(*testing::bytesReadSoFar() - *before, 64u * 1024);
    EXPECT_FALSE(service->table());
    EXPECT_FALSE(service->crypto());
    EXPECT_EQ(changes, 0);

    // One byte less is read as usual.
    bytes.resize(RatesService::largestCacheSize);
    writeCache(bytes);
    EXPECT_TRUE(service->loadCache());
}

// The file is read as strictly as a fetched table: anyone who could write to the data folder may
// have written it.
TEST_F(RatesCacheTest, EntriesNoServiceWouldSendAreDroppedAndTheRestKept)
{
    auto fiat = storedFiat(24);
    // A key of one mebibyte, to show that the length of a code does not get it through either.
    const std::string huge(1024 * 1024, 'Q');
    // The list mixes literals with huge, so huge goes in as a C string to give the elements one
    // type. None of these six codes may survive in a fiat table, whether for its form or, like
    // BTC, for being no fiat currency.
    for (const std::string code : {"TOTAL", "kg", "", "Eur", "BTC", huge.c_str()})
        fiat["rates"][code] = 2;
    // Both values are finite and positive, so a plain check of the sign would pass them. The
    // smallest normal double is about 2.2e-308: 1 / 1e308 gives 1e-308, just below it, and 5e-324
    // is far below it.
    fiat["rates"]["EUR"] = 1e308;  // its reciprocal is no normal number
    fiat["rates"]["GBP"] = 5e-324; // nor is the rate itself
    fiat["rates"]["TVD"] = 1.52;   // a code of the fiat form the catalogue lacks
    auto crypto = storedCrypto(6);
    crypto["pricesUSD"]["TOTAL"] = 3;
    crypto["pricesUSD"]["EUR"] = 1;
    // Below the smallest normal double, so ETH is dropped like the two fiat rates above.
    crypto["pricesUSD"]["ETH"] = 1e-310;
    writeCache(nlohmann::json{{"fiat", fiat}, {"crypto", crypto}}.dump());

    ASSERT_TRUE(service->loadCache());

    ASSERT_TRUE(service->table());
    // What should remain of the 24 sample rates: EUR and GBP fall out and TVD joins, which makes
    // 23, still enough for the table to be taken.
    RateMap expectedRates;
    for (const auto &[code, rate] : testing::sampleFiatRates()) {
        if (code != "EUR" && code != "GBP")
            expectedRates.emplace(code, rate);
    }
    expectedRates.emplace("TVD", 1.52);
    EXPECT_EQ(service->table()->rates, expectedRates);
    // A dropped entry must not be learned as a currency on the way, or an ordinary word such as
    // TOTAL would turn into a unit. The message shows at most eight characters, since one of the
    // codes is a mebibyte long.
    for (const std::string &code : {std::string("TOTAL"), std::string("kg"), std::string(), huge})
        EXPECT_FALSE(Currencies::isKnown(code)) << code.substr(0, 8);
    EXPECT_FALSE(Units::lookupWord("TOTAL", false, true));
    EXPECT_TRUE(Currencies::isKnown("TVD"));

    ASSERT_TRUE(service->crypto());
    // Five of the six prices are left, which is still enough. The thirds and sixths are computed
    // as in storedCrypto, so the exact comparison holds.
    EXPECT_EQ(
        service->crypto()->pricesUSD,
        (RateMap{
            {"BTC", 1000}, {"SOL", 1000.0 / 3}, {"ADA", 250}, {"DOT", 200}, {"XRP", 1000.0 / 6}}));

    // A table left with too few good rates is not taken; neither is the older form's.
    auto thin = storedFiat(20);
    // EUR is among the first 20 samples, so spoiling it leaves 19 good rates. The count is thus
    // taken after bad entries are dropped, not before.
    thin["rates"]["EUR"] = 5e-324;
    // The same thin table is tried under the fiat key and as a bare table of the older form.
    for (const nlohmann::json &file : {nlohmann::json{{"fiat", thin}}, thin}) {
        writeCache(file.dump());
        service = makeService();
        EXPECT_FALSE(service->loadCache());
        EXPECT_FALSE(service->table());
    }
}

TEST_F(RatesCacheTest, StoredFieldsComeBackAsWritten)
{
    auto fiat = storedFiat(20);
    // The source is optional: without it the table is still taken and the field stays empty, where
    // a made-up name would mislead.
    fiat.erase("source");
    fiat["note"] = "ignored";
    writeCache(nlohmann::json{{"fiat", fiat}, {"crypto", storedCrypto(5)}}.dump());

    ASSERT_TRUE(service->loadCache());

    ASSERT_TRUE(service->table());
    EXPECT_FALSE(service->table()->source.has_value());
    // The half second must survive, so the time may not be cut to whole seconds on loading.
    EXPECT_EQ(service->table()->fetchedAt, Instant(1717581600.5));
    EXPECT_EQ(service->table()->providerTimestamp, Instant(1717545601));
    EXPECT_EQ(service->crypto()->price("ETH"), 500);

    // Written back, the missing source stays missing and unknown keys are gone.
    service->saveCache();
    const auto bytes = platform::readFileBytes(cachePath(), RatesService::largestCacheSize);
    ASSERT_TRUE(bytes);
    // The search text includes the start of the fiat provider's name, because the crypto table
    // still has a source of its own and a search for the key alone would find that one.
    EXPECT_EQ(bytes->find("source\":\"open"), std::string::npos);
    EXPECT_EQ(bytes->find("note"), std::string::npos);
}

TEST_F(RatesCacheTest, AYearOldCacheStillLoadsAndShowsItsAge)
{
    writeCache(nlohmann::json{{"fiat", storedFiat(20)}}.dump());
    // The age counts from the provider's timestamp: 365 days and 100 seconds give 365 whole days.
    // Counted from fetchedAt, about ten hours later, it would be only 364.
    clock = 1717545601 + 365 * 86400.0 + 100;

    EXPECT_TRUE(service->loadCache());
    EXPECT_EQ(service->shortStatus(), "Rates updated 365 days ago");
}

TEST_F(RatesCacheTest, DamagedFilesLeaveAWorkingServiceWithoutTables)
{
    const std::string valid
        = nlohmann::json{{"fiat", storedFiat(24)}, {"crypto", storedCrypto(5)}}.dump();
    // Empty, cut off, of the wrong type, binary, and a rate stored as a string. The binary case
    // passes its length because it contains a zero byte, at which a plain C string would end.
    std::vector<std::string> damaged = {
        "",
        "{",
        "null",
        "[1,2,3]",
        std::string("\xff\xfe\x00\x01garbage", 12),
        "{\"fiat\":{\"base\":\"USD\",\"rates\":{\"USD\":\"1\"}}}",
    };
    // Cuts the valid file at several depths. The cap of size - 1 keeps a cut from ever yielding
    // the whole file, which would load.
    for (std::size_t cut : {1u, 10u, 57u, 150u, 300u})
        damaged.push_back(valid.substr(0, std::min(cut, valid.size() - 1)));
    // The hardest cut to notice: just the closing brace is missing.
    damaged.push_back(valid.substr(0, valid.size() - 1));

    for (const auto &bytes : damaged) {
        SCOPED_TRACE(bytes);
        writeCache(bytes);
        service = makeService();
        changes = 0;

        EXPECT_FALSE(service->loadCache());
        EXPECT_EQ(changes, 0);
        EXPECT_FALSE(service->table());
        EXPECT_FALSE(service->crypto());
        EXPECT_EQ(service->shortStatus(), "Rates not loaded, click to load");
        // And the service goes on working.
        EXPECT_TRUE(service->refresh());
        // The offline source answers with its own error, which shows that the refresh really ran
        // after the damaged load.
        EXPECT_EQ(service->state(), RatesService::State::failed("Offline mode"));
    }
}

TEST_F(RatesCacheTest, AFolderInPlaceOfTheFileIsUnreadable)
{
    // The path exists but cannot be read as a file; the load must report that nothing was taken
    // and not throw.
    std::filesystem::create_directory(cachePath());
    EXPECT_FALSE(service->loadCache());
    EXPECT_EQ(changes, 0);
}

TEST_F(RatesCacheTest, SavingCreatesTheFolderAndReplacesTheFileWhole)
{
    // Neither a nor b exists yet, so the save has to create both levels.
    auto nested = std::make_unique<RatesService>(folder.path() / "a" / "b" / "rates.json",
                                                 std::make_shared<OfflineFetcher>(), nullptr, queue,
                                                 [this] { return Instant(clock); });
    writeCache(nlohmann::json{{"fiat", storedFiat(20)}}.dump());
    ASSERT_TRUE(service->loadCache());

    service->saveCache();
    nested->saveCache(); // no tables: an empty object

    const auto bytes = platform::readFileBytes(folder.path() / "a" / "b" / "rates.json", 1024);
    EXPECT_EQ(bytes, "{}");
    // Nothing but the two cache files is left behind.
    std::vector<std::string> names;
    // Walks the subfolders too and counts regular files, so a temporary file left by either save
    // would make the count three.
    for (const auto &entry : std::filesystem::recursive_directory_iterator(folder.path()))
        if (entry.is_regular_file())
            names.push_back(entry.path().filename().string());
    EXPECT_EQ(names.size(), 2u) << ::testing::PrintToString(names);
}

// Another account may put a link in the cache's place: the save replaces the link with a file of
// its own, made inside the data folder, and leaves what the link led to as it was.
TEST_F(RatesCacheTest, ALinkInPlaceOfTheCacheIsReplacedAndNeverWrittenThrough)
{
    writeCache(nlohmann::json{{"fiat", storedFiat(20)}}.dump());
    ASSERT_TRUE(service->loadCache());
    // The link's target lies in a second folder, so a write through the link would show there.
    TemporaryFolder outside;
    const auto precious = outside.write("precious", "precious");
    // The table is already in memory; the file makes way so that the link can take its name.
    std::filesystem::remove(cachePath());
    std::filesystem::create_symlink(precious, cachePath());

    service->saveCache();

    EXPECT_EQ(platform::readFileBytes(precious, 1024), "precious");
    // symlink_status does not follow links, so a link still in place would show as one, even
    // though it leads to a regular file.
    EXPECT_EQ(std::filesystem::symlink_status(cachePath()).type(),
              std::filesystem::file_type::regular);
    // Only the owner may read and write the new file, whatever the usual mode of new files is.
    EXPECT_EQ(std::filesystem::status(cachePath()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_TRUE(makeService()->loadCache());
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder.path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"rates.json"});
}

TEST_F(RatesCacheTest, AFailedSaveIsIgnored)
{
    // The cache's folder cannot exist: a file stands where it should be.
    folder.write("blocked", "x");
    // The path runs through a regular file, so creating the folder has to fail.
    auto blocked = std::make_unique<RatesService>(folder.path() / "blocked" / "rates.json",
                                                  std::make_shared<OfflineFetcher>(), nullptr,
                                                  queue, [this] { return Instant(clock); });
    writeCache(nlohmann::json{{"fiat", storedFiat(20)}}.dump());
    ASSERT_TRUE(service->loadCache());

    // The save gives no result and must not throw: losing the cache should not disturb the running
    // program.
    blocked->saveCache();

    EXPECT_FALSE(blocked->loadCache());
    EXPECT_EQ(platform::readFileBytes(folder.path() / "blocked", 1024), "x");
}

// The new file of a cache write that the end of the process cut short is removed at the next
// launch, in the form written now and in the one earlier versions wrote; nothing else is.
TEST_F(RatesCacheTest, LeftoversOfCacheWritesCutShortAreRemovedAndNothingElse)
{
    writeCache(nlohmann::json{{"fiat", storedFiat(20)}}.dump());
    // Both names are the cache's name with a leading dot and six letters or digits after it, once
    // with .tmp at the end and once without.
    const std::vector<std::string> leftovers = {".rates.json.k3J4h5.tmp", ".rates.json.Ab12Cd"};
    // Near misses, each off by one thing: eight characters, three characters, a further ending,
    // another file's name, no leading dot, a hyphen among the six.
    const std::vector<std::string> others
        = {".rates.json.toolong1.tmp", ".rates.json.bak",       ".rates.json.k3j4h5.tmp.old",
           ".pages.json.k3j4h5.tmp",   "rates.json.k3j4h5.tmp", ".rates.json.k3-4h5.tmp"};
    for (const auto &name : leftovers)
        folder.write(name, "{\"fiat\"");
    for (const auto &name : others)
        folder.write(name, "someone else's");
    TemporaryFolder outside;
    const auto precious = outside.write("precious", "precious");
    // This name and the next fit the pattern exactly, but one is a link and the other a folder.
    // Both must stay, as only regular files may be removed.
    std::filesystem::create_symlink(precious, folder.path() / ".rates.json.zzzzzz.tmp");
    std::filesystem::create_directory(folder.path() / ".rates.json.yyyyyy.tmp");

    platform::removeLeftoversOfAtomicWrites(cachePath());

    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder.path()))
        names.push_back(entry.path().filename().string());
    // The order in which a folder is listed is unspecified, so both lists are sorted before they
    // are compared.
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected = others;
    expected.insert(expected.end(),
                    {"rates.json", ".rates.json.zzzzzz.tmp", ".rates.json.yyyyyy.tmp"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    EXPECT_EQ(platform::readFileBytes(precious, 1024), "precious");
    EXPECT_TRUE(service->loadCache());
}

TEST(RatesCacheForm, WritesWholeNumbersWithoutAFraction)
{
    RatesTable fiat;
    fiat.base = "USD";
    // VES is a whole number too, but at this size it is written with an exponent, not as 26
    // digits.
    fiat.rates = {{"USD", 1}, {"JPY", 156}, {"EUR", 0.92}, {"XAU", 1e-7}, {"VES", 3.6e25}};
    fiat.providerTimestamp = Instant(1717545601);
    fiat.fetchedAt = Instant(1717581600.25);

    // The absent crypto table and the unset source leave no key behind, not even a null. Keys come
    // out in alphabetical order, so equal tables give equal bytes.
    EXPECT_EQ(ratescache::encode({fiat, std::nullopt}),
              R"({"fiat":{"base":"USD","fetchedAt":1717581600.25,)"
              R"("providerTimestamp":1717545601,"rates":{"EUR":0.92,"JPY":156,"USD":1,)"
              R"("VES":3.6e+25,"XAU":1e-07}}})");

    // JSON has no notation for infinity, so one such rate makes the whole encoding fail and no
    // text is returned.
    fiat.rates["EUR"] = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(ratescache::encode({fiat, std::nullopt}));
}

} // namespace
} // namespace devev
