/*
 * Checks, filters and looks up the rate tables, words the refusal errors and builds the request
 * addresses. Two tests of differing strictness apply: isUsableRate() judges single values for the
 * filters, while isValid() judges a whole table by its required codes, its size and finite
 * positive values. The filters return a changed copy and can remove required entries, so validity
 * has to be tested again after filtering.
 */
#include "money/RatesTable.h"

#include "money/Currencies.h"
#include "money/RateHosts.h"

#include <cmath>

namespace devev {

namespace {

// An empty map passes; the callers test the size themselves. The finiteness test is needed because
// infinity is greater than 0.
bool allFinitePositive(const RateMap &values)
{
    for (const auto &[code, value] : values) {
        if (!std::isfinite(value) || !(value > 0))
            return false;
    }
    return true;
}

std::optional<double> lookup(const RateMap &values, std::string_view code)
{
    auto found = values.find(code);
    if (found == values.end())
        return std::nullopt;
    return found->second;
}

template<class Keep>
RateMap keptEntries(const RateMap &values, Keep keepCode)
{
    RateMap kept;
    for (const auto &[code, value] : values) {
        if (keepCode(code) && isUsableRate(value))
            kept.emplace(code, value);
    }
    return kept;
}

} // namespace

bool isUsableRate(double value)
{
    // isnormal() rules out zero, infinity, NaN and subnormal numbers, but not negative ones. The
    // reciprocal has its own test because 1e308 is normal while 1e-308 is not.
    return value > 0 && std::isnormal(value) && std::isnormal(1 / value);
}

RatesTable RatesTable::withUsableRates() const
{
    RatesTable usable = *this;
    usable.rates = keptEntries(rates, Currencies::isFiatCodeForm);
    return usable;
}

CryptoTable CryptoTable::withUsablePrices() const
{
    CryptoTable usable = *this;
    usable.pricesUSD = keptEntries(pricesUSD, [](const std::string &code) {
        return Currencies::cryptoCodes().contains(code);
    });
    return usable;
}

std::string RatesValidationError::description() const
{
    switch (kind) {
    case Case::notSuccess:
        return "Provider error (" + payload + ")";
    case Case::wrongBase:
        return "Unexpected base " + payload;
    case Case::malformed:
        return "Unreadable response";
    case Case::badRates:
        return "Invalid rate values";
    case Case::badTimestamp:
        return "Missing data timestamp";
    }
    return "Unreadable response";
}

std::optional<double> RatesTable::rate(std::string_view code) const
{
    return lookup(rates, code);
}

bool RatesTable::isValid() const
{
    // The comparison with 1.0 is exact, which works because finishFiatRates() stores the dollar as
    // exactly 1.
    auto usd = rates.find("USD");
    return base == "USD" && usd != rates.end() && usd->second == 1.0 && rates.size() >= 20
           && allFinitePositive(rates);
}

const std::string &RatesTable::coinbaseURL()
{
    static const std::string url
        = "https://" + std::string(ratehosts::coinbase) + "/v2/exchange-rates?currency=USD";
    return url;
}

std::optional<double> CryptoTable::price(std::string_view code) const
{
    return lookup(pricesUSD, code);
}

bool CryptoTable::isValid() const
{
    return pricesUSD.size() >= 5 && pricesUSD.contains("BTC") && allFinitePositive(pricesUSD);
}

const std::string &CryptoTable::coinbaseURL()
{
    // One address serves both tables: the same response can be read for fiat rates by
    // parseProvider() and for coin prices by parse().
    return RatesTable::coinbaseURL();
}

const std::string &CryptoTable::coinGeckoURL()
{
    static const std::string url = [] {
        // Joins the ids as "bitcoin,ethereum,tether,...". The request must also ask for the update
        // times, since coinGecko() refuses a response without any.
        std::string ids;
        for (const auto &coin : Currencies::crypto()) {
            if (!ids.empty())
                ids += ",";
            ids += coin.geckoId;
        }
        return "https://" + std::string(ratehosts::coinGecko) + "/api/v3/simple/price?ids=" + ids
               + "&vs_currencies=usd&include_last_updated_at=true";
    }();
    return url;
}

} // namespace devev
