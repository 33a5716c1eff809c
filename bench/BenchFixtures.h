#pragma once

// The benchmark sheet, read once: the mixed 1,000-line sheet of the kinds of lines people type.

#include "support/Text.h"
#include "values/EvalContext.h"

#include <cstddef>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

namespace devev::bench {

// The whole sheet as one text, or empty when the fixture cannot be read.
inline const std::string &sheetText()
{
    static const std::string content = [] {
        std::string text;
        std::FILE *file = std::fopen(DEVEV_BENCH_FIXTURES "/mixed-1000.txt", "rb");
        if (!file)
            return text;
        char buffer[4096];
        for (std::size_t read; (read = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            text.append(buffer, read);
        std::fclose(file);
        return text;
    }();
    return content;
}

// The sheet cut to its first `lines` lines, or repeated until it has that many.
inline std::string sheetText(std::size_t lines)
{
    const std::string &content = sheetText();
    if (content.empty())
        return content;
    std::string text;
    std::size_t count = 0;
    for (std::size_t start = 0; count < lines; ++count) {
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos)
            end = content.size();
        if (count > 0)
            text += '\n';
        text.append(content, start, end - start);
        start = end + 1;
        if (start > content.size())
            start = 0;
    }
    return text;
}

// The distinct non-blank lines of the sheet, in order of first appearance.
inline const std::vector<std::u16string> &distinctLines()
{
    static const std::vector<std::u16string> lines = [] {
        std::vector<std::u16string> result;
        const std::string &content = sheetText();
        std::unordered_set<std::string> seen;
        std::size_t start = 0;
        while (start < content.size()) {
            std::size_t end = content.find('\n', start);
            if (end == std::string::npos)
                end = content.size();
            std::string line = content.substr(start, end - start);
            if (!line.empty() && seen.insert(line).second)
                result.push_back(text::toUtf16(line));
            start = end + 1;
        }
        return result;
    }();
    return lines;
}

// The fixed context of the benchmarks: now 2024-06-05T10:00:00Z; Gregorian, UTC, en_US with
// month-first dates; an em of 16 px; the fiat table (EUR 0.92, GBP 0.8, JPY 150, CHF 0.88,
// CAD 1.36 per dollar, and more codes to pass the 20-rate minimum) and crypto prices (BTC 50000,
// ETH 2500).
inline EvalContext context()
{
    RatesTable rates{"USD", {}, Instant(1717500000), Instant(1717580000), "Coinbase"};
    const std::pair<const char *, double> table[]
        = {{"USD", 1},    {"EUR", 0.92}, {"GBP", 0.8}, {"JPY", 150},  {"CHF", 0.88},
           {"CAD", 1.36}, {"AUD", 1.5},  {"NZD", 1.6}, {"SEK", 10.5}, {"NOK", 10.6},
           {"DKK", 6.9},  {"PLN", 4.0},  {"CZK", 23},  {"HUF", 360},  {"INR", 83},
           {"CNY", 7.2},  {"MXN", 17},   {"BRL", 5},   {"ZAR", 18.5}, {"SGD", 1.35}};
    for (const auto &[code, rate] : table)
        rates.rates[code] = rate;
    CryptoTable crypto{
        {{"BTC", 50000}, {"ETH", 2500}}, Instant(1717500000), Instant(1717580000), "CoinGecko"};
    return EvalContext(platform::Calendar(platform::TimeZone::utc(), platform::Locale("en_US")),
                       Instant(1717581600), rates, crypto, 16, true);
}

} // namespace devev::bench
