#include "document/KeptUnits.h"

#include "document/LineOutcome.h"
#include "document/SheetLineReader.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace devev {

std::size_t KeptUnits::PartsHash::operator()(const CompoundUnit &unit) const
{
    std::size_t hash = unit.parts().size();
    for (const UnitPower &part : unit.parts()) {
        hash = hash * 31 + std::hash<const UnitDef *>()(part.unit.get());
        hash = hash * 31 + std::hash<std::int64_t>()(part.power);
    }
    return hash;
}

bool KeptUnits::SameParts::operator()(const CompoundUnit &a, const CompoundUnit &b) const
{
    // The very same units, not merely units of the same id: a sheet may define a unit twice.
    return std::ranges::equal(a.parts(), b.parts(), [](const UnitPower &x, const UnitPower &y) {
        return x.unit == y.unit && x.power == y.power;
    });
}

void KeptUnits::share(CompoundUnit &unit)
{
    if (unit.isNone())
        return;
    const auto [kept, added] = units_.insert(unit);
    if (!added)
        unit = *kept;
}

void KeptUnits::share(Value &value)
{
    const Quantity *quantity = value.quantity();
    if (!quantity || quantity->unit.isNone())
        return;
    CompoundUnit unit = quantity->unit;
    share(unit);
    if (unit.parts().data() == quantity->unit.parts().data())
        return;
    // A value is not changed in place: the quantity is made again around the shared unit.
    Quantity shared = *quantity;
    shared.unit = std::move(unit);
    value = Value(std::move(shared));
}

void KeptUnits::share(LineOutcome &outcome, LineEffects &effects)
{
    if (outcome.value)
        share(*outcome.value);
    for (auto &[name, value] : effects.assignedValues())
        share(value);
}

void KeptUnits::prune()
{
    if (units_.size() >= pruneAt_)
        pruneNow();
}

void KeptUnits::pruneNow()
{
    std::erase_if(units_, [](const CompoundUnit &unit) { return unit.soleHolder(); });
    pruneAt_ = std::max(leastPruned, 2 * units_.size());
}

} // namespace devev
