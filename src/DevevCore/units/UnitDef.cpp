#include "units/UnitDef.h"

#include "money/Currencies.h"
#include "units/Units.h"

namespace devev {

namespace {

// Money is measured in US dollars: a coin's factor is its price, a fiat unit's is 1 / (units per
// dollar), a satoshi is 10⁻⁸ of the bitcoin price.
Calc<double> currencyFactor(const std::string &id, const ConversionTables &tables)
{
    if (id == "USD")
        return 1.0;
    if (id == "sat") {
        if (tables.crypto) {
            if (auto price = tables.crypto->price("BTC"))
                return *price * 1e-8;
        }
        return fail("No price for BTC yet. Click Rates to refresh");
    }
    if (Currencies::cryptoCodes().contains(id)) {
        if (tables.crypto) {
            if (auto price = tables.crypto->price(id); price && *price > 0)
                return *price;
        }
        return fail("No price for " + id + " yet. Click Rates to refresh");
    }
    if (tables.rates) {
        if (auto rate = tables.rates->rate(id); rate && *rate > 0)
            return 1 / *rate;
    }
    return fail("No exchange rate for " + id + " yet. Click Rates to refresh");
}

} // namespace

Calc<double> UnitDef::factor(const ConversionTables &tables) const
{
    switch (kind.kind) {
    case UnitKind::Case::linear:
    case UnitKind::Case::affine:
        return kind.factor;
    case UnitKind::Case::cssEm:
        return tables.emBasePixels * Units::pixel;
    case UnitKind::Case::currency:
        return currencyFactor(id, tables);
    }
    return kind.factor;
}

} // namespace devev
