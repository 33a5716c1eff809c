#pragma once

#include "support/Expected.h"
#include "support/Instant.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace devev {

// Codes to rates or prices. The transparent comparator lets lookups take a string_view.
using RateMap = std::map<std::string, double, std::less<>>;

// Why a rate service's response was refused; its description is the failure the rates line shows.
struct RatesValidationError
{
    enum class Case { notSuccess, wrongBase, malformed, badRates, badTimestamp };

    Case kind = Case::malformed;
    std::string payload; // the provider's result text (notSuccess) or base (wrongBase)

    static RatesValidationError notSuccess(std::string result)
    {
        return {Case::notSuccess, std::move(result)};
    }
    static RatesValidationError wrongBase(std::string base)
    {
        return {Case::wrongBase, std::move(base)};
    }
    static RatesValidationError malformed() { return {Case::malformed, {}}; }
    static RatesValidationError badRates() { return {Case::badRates, {}}; }
    static RatesValidationError badTimestamp() { return {Case::badTimestamp, {}}; }

    std::string description() const;

    bool operator==(const RatesValidationError &) const = default;
};

// Whether a rate or a price can stand in a table: a normal positive number whose reciprocal is one
// too, so that amounts convert both ways between the currency and the US dollar without running
// into infinity, zero or a number that has lost its precision.
bool isUsableRate(double value);

// Fiat exchange rates: how many units of each currency one US dollar buys.
struct RatesTable
{
    using ValidationError = RatesValidationError;

    std::string base;
    RateMap rates;
    Instant providerTimestamp;
    Instant fetchedAt;
    std::optional<std::string> source;

    std::optional<double> rate(std::string_view code) const;
    // The provider gives no data time, so the table's age is its fetch time.
    bool ageIsFetchTime() const { return source == "Coinbase"; }
    bool isValid() const;
    // The table without the entries no fetched table holds: codes not of the fiat form
    // (`Currencies::isFiatCodeForm`) and rates that are not usable.
    RatesTable withUsableRates() const;

    // Reads a fiat response of either service: the Coinbase exchange rates or the daily service.
    static Expected<RatesTable, ValidationError> parseProvider(std::string_view body,
                                                               Instant fetchedAt);

    static const std::string &coinbaseURL();

    bool operator==(const RatesTable &) const = default;
};

// Crypto prices in US dollars.
struct CryptoTable
{
    RateMap pricesUSD;
    Instant providerTimestamp;
    Instant fetchedAt;
    std::string source;

    std::optional<double> price(std::string_view code) const;
    bool isValid() const;
    // The table without the entries no fetched table holds: codes of no catalogue coin and prices
    // that are not usable.
    CryptoTable withUsablePrices() const;

    // Reads a crypto response of either service: CoinGecko's simple prices or Coinbase's rates.
    static Expected<CryptoTable, RatesValidationError> parse(std::string_view body,
                                                             Instant fetchedAt);

    static const std::string &coinbaseURL();
    static const std::string &coinGeckoURL();

    bool operator==(const CryptoTable &) const = default;
};

} // namespace devev
