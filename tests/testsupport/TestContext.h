#pragma once

#include "platform/Calendar.h"
#include "values/EvalContext.h"

namespace devev::testing {

// A context fixed for tests: UTC, en_US, month-first dates, 16 px em, no rate tables, now at
// 2024-06-05T10:00:00Z. Tests add tables as they need them.
inline EvalContext makeContext()
{
    return EvalContext{platform::Calendar(platform::TimeZone::utc(), platform::Locale("en_US")),
                       Instant(1717581600),
                       std::nullopt,
                       std::nullopt,
                       16,
                       true};
}

// A valid fiat table: the US dollar at 1 and enough other codes to pass the 20-entry rule.
inline RatesTable makeRates(std::initializer_list<std::pair<const std::string, double>> extra = {})
{
    RatesTable table;
    table.base = "USD";
    table.rates = {{"USD", 1},    {"EUR", 0.92}, {"GBP", 0.8}, {"JPY", 150},  {"CHF", 0.88},
                   {"CAD", 1.36}, {"AUD", 1.5},  {"NZD", 1.6}, {"SEK", 10.5}, {"NOK", 10.6},
                   {"DKK", 6.9},  {"PLN", 4.0},  {"CZK", 23},  {"HUF", 360},  {"INR", 83},
                   {"CNY", 7.2},  {"MXN", 17},   {"BRL", 5},   {"ZAR", 18.5}, {"SGD", 1.35}};
    for (const auto &[code, rate] : extra)
        table.rates[code] = rate;
    table.providerTimestamp = Instant(1717500000);
    table.fetchedAt = Instant(1717580000);
    table.source = "Coinbase";
    return table;
}

inline CryptoTable makeCrypto()
{
    return CryptoTable{{{"BTC", 50000}, {"ETH", 2500}, {"SOL", 150}, {"ADA", 0.5}, {"DOT", 7}},
                       Instant(1717500000),
                       Instant(1717580000),
                       "CoinGecko"};
}

} // namespace devev::testing
