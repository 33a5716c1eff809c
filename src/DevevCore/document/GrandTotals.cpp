#include "document/GrandTotals.h"

#include "document/OutcomeIdentity.h"
#include "values/Arith.h"

#include <bit>
#include <cstdint>

namespace devev {

void GrandTotals::add(const LineOutcome &outcome, const EvalContext &context)
{
    if (outcome.kind != LineOutcome::Kind::value || outcome.isSummary || !outcome.value)
        return;
    const Quantity *amount = outcome.value->quantity();
    if (!amount)
        return;
    if (amount->unit.isNone()) {
        plain_ = plain_ ? *plain_ + amount->value : amount->value;
        return;
    }
    const Dimension dimension = amount->unit.dim();
    for (std::size_t i = 0; i < groups_.size(); ++i) {
        if (dimensions_[i] != dimension)
            continue;
        Quantity &group = groups_[i];
        // An amount in the group's own unit adds its number, as Arith::add does, without making
        // a new quantity: a long sheet's totals are summed again after many keystrokes.
        if (amount->unit == group.unit) {
            group.value = group.value + amount->value;
            return;
        }
        // Two amounts of one dimension that cannot be added (no rate for one currency) are kept
        // apart. A group whose own unit has no factor adds nothing in another unit, so the
        // addition is not even tried again.
        if (!unitless_[i]) {
            if (auto sum = Arith::add(group, *amount, context, false)) {
                group = std::move(*sum);
                return;
            }
            unitless_[i] = !group.unit.factor(context);
        }
        break;
    }
    groups_.emplace_back(amount->value, amount->unit);
    dimensions_.push_back(dimension);
    unitless_.push_back(false);
}

std::vector<Quantity> GrandTotals::totals(const EvalContext &context) const
{
    if (plain_ && groups_.size() == 1) {
        if (auto total = Arith::add(groups_.front(), Quantity::number(*plain_), context, false))
            return {std::move(*total)};
    }
    std::vector<Quantity> totals;
    totals.reserve(groups_.size() + 1);
    if (plain_)
        totals.push_back(Quantity::number(*plain_));
    totals.insert(totals.end(), groups_.begin(), groups_.end());
    return totals;
}

bool GrandTotals::sameAs(const GrandTotals &other) const
{
    if (plain_.has_value() != other.plain_.has_value() || groups_.size() != other.groups_.size())
        return false;
    if (plain_
        && std::bit_cast<std::uint64_t>(*plain_) != std::bit_cast<std::uint64_t>(*other.plain_))
        return false;
    for (std::size_t i = 0; i < groups_.size(); ++i) {
        if (!identity::same(groups_[i], other.groups_[i]))
            return false;
    }
    return true;
}

} // namespace devev
