#pragma once

#include "platform/Calendar.h"
#include "support/Instant.h"
#include "units/ConversionTables.h"

#include <optional>
#include <string_view>

namespace devev {

// Everything a calculation takes from outside: the calendar (with its zone and locale), the only
// clock, the rate tables and the em size for CSS units (what a unit's factor reads), and the
// reading order of numeric dates.
struct EvalContext : ConversionTables
{
    platform::Calendar calendar;
    Instant now;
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
    // Whether everything but the clock is the same: a line that reads no clock reads the same in
    // both.
    static bool sameApartFromClock(const EvalContext &a, const EvalContext &b);
};

} // namespace devev
