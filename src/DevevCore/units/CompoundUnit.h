#pragma once

#include "units/UnitDef.h"

#include <string>
#include <vector>

namespace devev {

// A product of unit powers in the order they were formed; the unit of every quantity. Plain
// numbers have no parts. m·s and s·m are different compound units of one dimension.
class CompoundUnit
{
public:
    CompoundUnit() = default;
    // Keeps the parts whose power is not 0, in order; neither merges nor sorts.
    explicit CompoundUnit(std::vector<UnitPower> parts);
    CompoundUnit(UnitRef unit, std::int64_t power);

    static const CompoundUnit none;

    const std::vector<UnitPower> &parts() const { return parts_; }
    bool isNone() const { return parts_.empty(); }
    // The unit when there is exactly one part with power 1.
    const UnitDef *single() const;
    UnitRef singleRef() const;
    Dimension dim() const;
    Calc<double> factor(const ConversionTables &tables) const;
    CompoundUnit power(std::int64_t n) const;
    // Adds each part of `other` to the part of the same unit, or appends it; drops zero powers.
    CompoundUnit multipliedBy(const CompoundUnit &other) const;
    bool containsCurrency() const;
    bool containsOffsetTemperature() const;
    std::string display(bool plural) const;
    std::string description() const { return display(true); }

    bool operator==(const CompoundUnit &other) const { return parts_ == other.parts_; }

private:
    std::vector<UnitPower> parts_;
};

inline const CompoundUnit CompoundUnit::none{};

// The decimal text of n in superscript digits: 12 → "¹²", −2 → "⁻²".
std::string superscript(std::int64_t n);

} // namespace devev
