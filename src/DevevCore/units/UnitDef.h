#pragma once

#include "support/CalcError.h"
#include "units/ConversionTables.h"
#include "units/Dimension.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace devev {

class UnitDef;

// Units are shared by reference and never change once the unit table has made them ready.
using UnitRef = std::shared_ptr<const UnitDef>;

// A unit raised to a whole power.
struct UnitPower
{
    UnitRef unit;
    std::int64_t power = 1;

    bool operator==(const UnitPower &other) const;
};

// How a unit converts to the base unit of its dimension.
struct UnitKind
{
    enum class Case { linear, affine, currency, cssEm };

    Case kind = Case::linear;
    double factor = 1; // linear: base units per unit; affine: the scale
    double offset = 0; // affine only

    static constexpr UnitKind linear(double factor) { return {Case::linear, factor, 0}; }
    static constexpr UnitKind affine(double scale, double offset)
    {
        return {Case::affine, scale, offset};
    }
    static constexpr UnitKind currency() { return {Case::currency, 1, 0}; }
    static constexpr UnitKind cssEm() { return {Case::cssEm, 1, 0}; }

    constexpr double scale() const { return factor; }
};

// One named unit. Two units are the same unit when their ids are equal, whatever else they hold.
class UnitDef
{
public:
    UnitDef(std::string id, std::string symbol, std::string singular, std::string plural,
            Dimension dim, UnitKind kind)
        : id(std::move(id))
        , symbol(std::move(symbol))
        , singular(std::move(singular))
        , plural(std::move(plural))
        , dim(dim)
        , kind(kind)
    { }

    const std::string id;
    const std::string symbol;
    const std::string singular;
    const std::string plural;
    const Dimension dim;
    const UnitKind kind;
    // The unit in other units (mph = mi·h⁻¹, kWh = kW·h); only the unit table sets it, while it
    // builds, before any calculation sees the unit.
    std::optional<std::vector<UnitPower>> decomposition;

    bool isCurrency() const { return kind.kind == UnitKind::Case::currency; }
    bool isOffsetTemperature() const
    {
        return kind.kind == UnitKind::Case::affine && kind.offset != 0;
    }

    // Base units in one of this unit; currencies read the rate tables and fail without a usable
    // rate.
    Calc<double> factor(const ConversionTables &tables) const;

    const std::string &description() const { return symbol; }

    bool operator==(const UnitDef &other) const { return id == other.id; }
};

inline bool sameUnit(const UnitRef &a, const UnitRef &b)
{
    return a == b || (a && b && a->id == b->id);
}

inline bool UnitPower::operator==(const UnitPower &other) const
{
    return power == other.power && sameUnit(unit, other.unit);
}

} // namespace devev
