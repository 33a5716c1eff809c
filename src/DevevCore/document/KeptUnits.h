#pragma once

#include "units/CompoundUnit.h"

#include <cstddef>
#include <unordered_set>

namespace devev {

class Value;
struct LineOutcome;
struct LineEffects;

// The compound units of the lines a sheet keeps, one block for each: a long sheet keeps a value a
// line, hundreds of thousands of them with a unit, but only a few hundred different units. Each
// line's reading makes a block of its own; the lines kept share one block per unit instead.
//
// Two units are one here only when their parts are the very same units (the same UnitRef) to the
// same powers: a unit defined twice in a sheet is two units of one name, and a line keeps the one
// it read. The table holds its blocks, and the units in them, only until the lines that shared
// them are gone: every so often, as it grows, it lets go of the blocks nothing else holds.
class KeptUnits
{
public:
    // Puts in place of the line's units (of its value and the values it assigned) equal ones
    // shared with the other lines kept.
    void share(LineOutcome &outcome, LineEffects &effects);
    void share(Value &value);
    void share(CompoundUnit &unit);

    // Lets go of the blocks no line holds any more, once the table has grown to twice what it
    // held after it last did: the table stays within about twice the units the lines hold, at
    // a cost per unit shared that does not grow with it.
    void prune();
    // Lets go of the blocks no line holds any more, now.
    void pruneNow();

    std::size_t size() const { return units_.size(); }

private:
    struct PartsHash
    {
        std::size_t operator()(const CompoundUnit &unit) const;
    };
    struct SameParts
    {
        bool operator()(const CompoundUnit &a, const CompoundUnit &b) const;
    };

    // Below this, the table is never pruned: a few dozen units cost less than looking.
    static constexpr std::size_t leastPruned = 64;

    std::unordered_set<CompoundUnit, PartsHash, SameParts> units_;
    std::size_t pruneAt_ = leastPruned;
};

} // namespace devev
