#pragma once

#include "money/RatesTable.h"

#include <optional>

namespace devev {

// What a unit's factor reads from outside the unit table: the rate tables for currencies and
// coins, and the em size for CSS units. The evaluation context carries them.
struct ConversionTables
{
    std::optional<RatesTable> rates;
    std::optional<CryptoTable> crypto;
    double emBasePixels = 16;
};

} // namespace devev
