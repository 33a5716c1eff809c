#pragma once

#include <string_view>

// The hosts of the rate services: one place for them, settings rather than logic.
namespace devev::ratehosts {

// Coinbase's exchange-rates API: fiat rates first, crypto prices second.
inline constexpr std::string_view coinbase = "api.coinbase.com";
// CoinGecko's simple-price API: crypto prices first.
inline constexpr std::string_view coinGecko = "api.coingecko.com";
// The daily open exchange-rate service: the fiat fallback. Its tables carry this host as source.
inline constexpr std::string_view dailyFiat = "open.er-api.com";

} // namespace devev::ratehosts
