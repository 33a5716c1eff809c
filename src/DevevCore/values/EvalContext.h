#pragma once

#include <optional>

#include "money/RatesTable.h"
#include "platform/Calendar.h"
#include "values/Instant.h"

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
};

} // namespace devev
