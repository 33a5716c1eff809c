/*
 * Lets equal units share one block of parts: a hash set finds the pooled unit with the same unit
 * pointers and powers in the same order, and a value holding another block is rebuilt around the
 * pooled one.
 */
#include "document/UnitPool.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace devev {

std::size_t UnitPool::Hash::operator()(const CompoundUnit &unit) const
{
    std::size_t hash = 0;
    // Each step depends on the hash so far, so the order of parts counts, as it does in SameParts.
    const auto mix = [&](std::size_t value) {
        hash ^= value + 0x9e3779b97f4a7c15u + (hash << 6) + (hash >> 2);
    };
    for (const UnitPower &part : unit.parts()) {
        mix(std::hash<const UnitDef *>()(part.unit.get()));
        mix(std::hash<std::int64_t>()(part.power));
    }
    return hash;
}

bool UnitPool::SameParts::operator()(const CompoundUnit &a, const CompoundUnit &b) const
{
    return std::ranges::equal(a.parts(), b.parts(), [](const UnitPower &x, const UnitPower &y) {
        return x.unit.get() == y.unit.get() && x.power == y.power;
    });
}

void UnitPool::share(OptionalValue &value)
{
    if (!value)
        return;
    const Quantity *quantity = value->quantity();
    if (!quantity || quantity->unit.isNone())
        return;
    const auto [kept, added] = units_.insert(quantity->unit);
    // Its parts are the block's: the value holds the pool's block already.
    if (added || kept->parts().data() == quantity->unit.parts().data())
        return;
    // The quantity is reached through a const pointer, so a copy is changed and then replaces the
    // value.
    Quantity shared = *quantity;
    shared.unit = *kept;
    *value = Value(std::move(shared));
}

} // namespace devev
