#pragma once

#include "money/RatesTable.h"
#include "platform/Calendar.h"
#include "values/Instant.h"

#include <optional>
#include <string_view>

namespace devev {

// Everything a calculation takes from outside: the calendar (with its zone and locale), the only
// clock, the rate tables, the em size for CSS units and the reading order of numeric dates.
struct EvalContext
{
    platform::Calendar calendar;
    Instant now;
    std::optional<RatesTable> rates;
    std::optional<CryptoTable> crypto;
    double emBasePixels = 16;
    bool monthFirstDates = true;

    // Without `monthFirstDates`, the reading order follows the calendar's locale, or the
    // process's locale when the calendar has none.
    EvalContext(platform::Calendar calendar, Instant now, std::optional<RatesTable> rates = {},
                std::optional<CryptoTable> crypto = {}, double emBasePixels = 16,
                std::optional<bool> monthFirstDates = std::nullopt);

    // Whether the locale writes a numeric day and month with the month first (en_US: true;
    // en_GB, de: false), from the locale's pattern for month and day.
    static bool localeIsMonthFirst(const platform::Locale &locale);
    // The same rule on a pattern: true when the first "M" comes before the first "d", or when
    // either letter is missing.
    static bool patternIsMonthFirst(std::string_view pattern);
};

} // namespace devev
