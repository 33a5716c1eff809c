#pragma once

#include "units/CompoundUnit.h"
#include "values/Value.h"

#include <cstddef>
#include <unordered_set>

namespace devev {

// The compound units of a sheet's answers, each kept once. A line's answer makes its unit afresh
// (every "5 km" and "3 km" a block of its own), and a long sheet keeps an answer a line: the
// 10 MiB sheet holds some 250,000 answers with a unit, in 44 different units. Given the pool's
// block of the same unit, a value lets go of its own.
//
// A unit is the same as a pooled one only when its parts are the very units, to the same powers:
// units defined in the sheet may share a name and differ.
class UnitPool
{
public:
    // The value, when a quantity with a unit, takes the pool's block of that unit (which the pool
    // keeps from then on).
    void share(OptionalValue &value);
    void clear() { units_.clear(); }
    std::size_t size() const { return units_.size(); }

private:
    struct Hash
    {
        std::size_t operator()(const CompoundUnit &unit) const;
    };
    struct SameParts
    {
        bool operator()(const CompoundUnit &a, const CompoundUnit &b) const;
    };

    std::unordered_set<CompoundUnit, Hash, SameParts> units_;
};

} // namespace devev
