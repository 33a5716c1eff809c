// Reading the rate services' responses into rate tables. Bodies come from the network: anything
// malformed becomes a validation error, never an exception.

#include "money/Currencies.h"
#include "money/RateHosts.h"
#include "money/RatesTable.h"
#include "support/NumberText.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace devev {

namespace {

using Json = nlohmann::json;
using Error = RatesValidationError;

// JSON true and false count as the numbers 1 and 0.
std::optional<double> number(const Json &value)
{
    // The type is tested before get(), which throws on a value of an unsuitable type.
    if (value.is_number())
        return value.get<double>();
    if (value.is_boolean())
        return value.get<bool>() ? 1.0 : 0.0;
    return std::nullopt;
}

// A number, or a text that reads whole as a C-locale double.
std::optional<double> numberOrNumericText(const Json &value)
{
    if (value.is_string())
        return numbertext::parseCDouble(value.get_ref<const std::string &>());
    return number(value);
}

// Takes the optional itself, so a missing number and an unusable one fail the same test. Once this
// returns true the caller may dereference the optional.
bool usableRate(std::optional<double> value)
{
    return value && isUsableRate(*value);
}

// Data times before 2001-09-09 (10⁹ s) count as missing.
std::optional<double> dataTime(const Json &object, const char *key)
{
    auto found = object.find(key);
    if (found == object.end())
        return std::nullopt;
    auto seconds = number(*found);
    // Exactly 10⁹ is refused too, and so is JSON true, which number() reads as 1.
    if (!seconds || !(*seconds > 1e9))
        return std::nullopt;
    return seconds;
}

// A missing key and a value that is not text both give the fallback. The callers put it into the
// error, so a response without a base reads "Unexpected base ?".
std::string textOr(const Json &object, const char *key, const char *fallback)
{
    auto found = object.find(key);
    if (found != object.end() && found->is_string())
        return found->get<std::string>();
    return fallback;
}

// The pointer leads into `object`, which must outlive it. Null means that the key is absent; a key
// holding JSON null still gives a pointer, so callers test the type as well.
const Json *member(const Json &object, const char *key)
{
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

std::optional<Json> readObject(std::string_view body)
{
    // The last argument turns parse exceptions off; a malformed body then comes back as a
    // discarded value. A well-formed array or bare number is refused as well, because the readers
    // look up keys.
    Json document = Json::parse(body.begin(), body.end(), nullptr, false);
    if (document.is_discarded() || !document.is_object())
        return std::nullopt;
    return document;
}

// The US dollar must be 1 within 10⁻⁹, and at least 20 rates must be usable. The dollar is then
// stored as exactly 1: a stored table is only valid with exactly 1, so a table kept within the
// tolerance would be refused when read back from the cache.
bool finishFiatRates(RateMap &rates)
{
    // Expects a map that already holds usable rates only, since the count of 20 is taken from its
    // size, the dollar included. A dollar of 1.0000000005 passes and becomes 1; one of 1.00001
    // refuses the whole table.
    auto usd = rates.find("USD");
    if (usd == rates.end() || !(std::fabs(usd->second - 1.0) < 1e-9) || rates.size() < 20)
        return false;
    usd->second = 1.0;
    return true;
}

Expected<RatesTable, Error> coinbaseFiat(const Json &data, Instant fetchedAt)
{
    const std::string currency = textOr(data, "currency", "?");
    if (currency != "USD")
        return fail(Error::wrongBase(currency));
    const Json *ratesObject = member(data, "rates");
    if (!ratesObject || !ratesObject->is_object())
        return fail(Error::badRates());

    RateMap rates;
    // Goes through the catalogue instead of the response, so coins and unlisted codes among the
    // rates are passed over.
    for (const auto &code : Currencies::codes()) {
        const Json *value = member(*ratesObject, code.c_str());
        if (!value)
            continue;
        // An unusable rate costs only its own currency; finishFiatRates() decides whether enough
        // are left.
        if (auto rate = numberOrNumericText(*value); usableRate(rate))
            rates.emplace(code, *rate);
    }
    if (!finishFiatRates(rates))
        return fail(Error::badRates());
    // This response carries no data time, so the fetch time fills both fields.
    // RatesTable::ageIsFetchTime() recognises such a table by this exact source text, so the two
    // must change together.
    return RatesTable{"USD", std::move(rates), fetchedAt, fetchedAt, "Coinbase"};
}

Expected<RatesTable, Error> dailyFiat(const Json &document, Instant fetchedAt)
{
    const std::string result = textOr(document, "result", "missing");
    // Tested before the base, so that a failure the service reports itself is shown as "Provider
    // error" and not as a wrong base.
    if (result != "success")
        return fail(Error::notSuccess(result));
    const std::string base = textOr(document, "base_code", "?");
    if (base != "USD")
        return fail(Error::wrongBase(base));
    const auto updated = dataTime(document, "time_last_update_unix");
    if (!updated)
        return fail(Error::badTimestamp());
    const Json *ratesObject = member(document, "rates");
    if (!ratesObject || !ratesObject->is_object())
        return fail(Error::badRates());

    RateMap rates;
    // Goes through the response instead of the catalogue, so a well-formed code that the catalogue
    // lacks is kept in the table.
    for (const auto &[code, value] : ratesObject->items()) {
        if (!Currencies::isFiatCodeForm(code))
            continue;
        // Only JSON numbers and booleans count here; a rate written as text is skipped, unlike in
        // coinbaseFiat().
        if (auto rate = number(value); usableRate(rate))
            rates.emplace(code, *rate);
    }
    if (!finishFiatRates(rates))
        return fail(Error::badRates());
    return RatesTable{"USD", std::move(rates), Instant(*updated), fetchedAt,
                      std::string(ratehosts::dailyFiat)};
}

Expected<CryptoTable, Error> coinbaseCrypto(const Json &data, Instant fetchedAt)
{
    const Json *ratesObject = member(data, "rates");
    const std::string currency = textOr(data, "currency", "?");
    if (currency != "USD" || !ratesObject || !ratesObject->is_object())
        return fail(Error::wrongBase(currency));

    RateMap prices;
    for (const auto &coin : Currencies::crypto()) {
        const Json *value = member(*ratesObject, coin.code.c_str());
        if (!value)
            continue;
        // The response says how many coins one dollar buys, and the table wants dollars per coin:
        // 0.00002 BTC per dollar becomes a price of 50,000. isUsableRate() has already made sure
        // that the reciprocal is a normal number.
        if (auto coinsPerDollar = numberOrNumericText(*value); usableRate(coinsPerDollar))
            prices.emplace(coin.code, 1 / *coinsPerDollar);
    }
    CryptoTable table{std::move(prices), fetchedAt, fetchedAt, "Coinbase"};
    if (!table.isValid())
        return fail(Error::badRates());
    return table;
}

Expected<CryptoTable, Error> coinGecko(const Json &document, Instant fetchedAt)
{
    RateMap prices;
    std::optional<double> bitcoinTime;
    std::optional<double> earliestTime;
    for (const auto &coin : Currencies::crypto()) {
        // The response is keyed by the coin's id ("bitcoin"), the table by its code ("BTC").
        const Json *entry = member(document, coin.geckoId.c_str());
        if (!entry || !entry->is_object())
            continue;
        const Json *usd = member(*entry, "usd");
        if (!usd)
            continue;
        auto price = number(*usd);
        if (!usableRate(price))
            continue;
        prices.emplace(coin.code, *price);
        // A price without a usable time is still kept, and the time of a coin whose price was
        // skipped does not count.
        if (auto updated = dataTime(*entry, "last_updated_at")) {
            if (!earliestTime || *updated < *earliestTime)
                earliestTime = updated;
            if (coin.code == "BTC")
                bitcoinTime = updated;
        }
    }
    // Bitcoin's time stands for the whole table. Without it the earliest time is taken, so the
    // data is not made to look fresher than its oldest dated price: with ETH at 1700000300 and SOL
    // at 1700000100, the table gets 1700000100.
    const auto time = bitcoinTime ? bitcoinTime : earliestTime;
    if (!time)
        return fail(Error::badTimestamp());
    CryptoTable table{std::move(prices), Instant(*time), fetchedAt, "CoinGecko"};
    if (!table.isValid())
        return fail(Error::badRates());
    return table;
}

} // namespace

Expected<RatesTable, RatesValidationError> RatesTable::parseProvider(std::string_view body,
                                                                     Instant fetchedAt)
{
    auto document = readObject(body);
    if (!document)
        return fail(Error::malformed());
    // A "data" object marks the Coinbase form; the daily service keeps its fields at the top
    // level. Any other object goes to dailyFiat(), whose checks refuse it if the fields are not
    // there.
    if (const Json *data = member(*document, "data"); data && data->is_object())
        return coinbaseFiat(*data, fetchedAt);
    return dailyFiat(*document, fetchedAt);
}

Expected<CryptoTable, RatesValidationError> CryptoTable::parse(std::string_view body,
                                                               Instant fetchedAt)
{
    auto document = readObject(body);
    if (!document)
        return fail(Error::malformed());
    // The same "data" test tells the two crypto forms apart. An empty object goes to coinGecko()
    // and ends as a missing timestamp.
    if (const Json *data = member(*document, "data"); data && data->is_object())
        return coinbaseCrypto(*data, fetchedAt);
    return coinGecko(*document, fetchedAt);
}

} // namespace devev
