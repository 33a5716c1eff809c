#pragma once

// What the fuzz targets share: a fixed context with rate tables, and the decoding of the fuzzer's
// bytes into a line of text.

#include "parser/LineEnv.h"
#include "support/Text.h"
#include "units/Units.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace devev::fuzzing {

inline EvalContext makeContext()
{
    RatesTable rates{"USD", {}, Instant(1717500000), Instant(1717580000), "Coinbase"};
    const char *codes[] = {"USD", "EUR", "GBP", "JPY", "CHF", "CAD", "AUD", "NZD", "SEK", "NOK",
                           "DKK", "PLN", "CZK", "HUF", "INR", "CNY", "MXN", "BRL", "ZAR", "SGD"};
    double rate = 1;
    for (const char *code : codes) {
        rates.rates[code] = rate;
        rate *= 1.37;
    }
    CryptoTable crypto{{{"BTC", 50000}, {"ETH", 2500}, {"SOL", 150}, {"ADA", 0.5}, {"DOT", 7}},
                       Instant(1717500000),
                       Instant(1717580000),
                       "CoinGecko"};
    auto zone = platform::TimeZone::named("Europe/Berlin");
    return EvalContext{
        platform::Calendar(zone ? *zone : platform::TimeZone::utc(), platform::Locale("en_US")),
        Instant(1717581600),
        rates,
        crypto,
        16,
        true};
}

// The first byte chooses how the rest is read: as UTF-8 (invalid sequences replaced), or as raw
// UTF-16 code units, so that lone surrogates and every BMP character are reachable too.
inline std::u16string decodeLine(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return {};
    const std::string_view rest(reinterpret_cast<const char *>(data + 1), size - 1);
    if ((data[0] & 1) == 0)
        return text::toUtf16(rest);
    std::u16string units;
    for (std::size_t i = 0; i + 1 < rest.size(); i += 2) {
        units.push_back(static_cast<char16_t>(static_cast<unsigned char>(rest[i])
                                              | (static_cast<unsigned char>(rest[i + 1]) << 8)));
    }
    return units;
}

} // namespace devev::fuzzing
