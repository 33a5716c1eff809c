#include "document/GrandTotals.h"

#include "values/Arith.h"

namespace devev {

TotalsGroup::TotalsGroup(const Quantity &amount, Dimension dimension)
    : sum(amount.value, amount.unit)
    , dimension(dimension)
{ }

bool TotalsGroup::add(const Quantity &amount, const EvalContext &context)
{
    // An amount in the group's own unit adds its number, as Arith::add does, without making a
    // new quantity: a long sheet's totals are summed again after many keystrokes.
    if (amount.unit == sum.unit) {
        sum.value = sum.value + amount.value;
        return true;
    }
    if (unitless)
        return false;
    if (auto added = Arith::add(sum, amount, context, false)) {
        sum = std::move(*added);
        return true;
    }
    unitless = !sum.unit.factor(context);
    return false;
}

const Quantity *totalsAmount(const LineOutcome &outcome)
{
    if (outcome.kind != LineOutcome::Kind::value || outcome.isSummary || !outcome.value)
        return nullptr;
    return outcome.value->quantity();
}

void GrandTotals::add(const LineOutcome &outcome, const EvalContext &context)
{
    const Quantity *amount = totalsAmount(outcome);
    if (!amount)
        return;
    if (amount->unit.isNone()) {
        plain_ = plain_ ? *plain_ + amount->value : amount->value;
        return;
    }
    const Dimension dimension = amount->unit.dim();
    for (TotalsGroup &group : groups_) {
        if (group.dimension == dimension) {
            if (group.add(*amount, context))
                return;
            break;
        }
    }
    groups_.emplace_back(*amount, dimension);
}

std::vector<Quantity> GrandTotals::totals(const EvalContext &context) const
{
    std::vector<Quantity> groups;
    groups.reserve(groups_.size() + 1);
    for (const TotalsGroup &group : groups_)
        groups.push_back(group.sum);
    return totals(plain_, std::move(groups), context);
}

std::vector<Quantity> GrandTotals::totals(const std::optional<double> &plain,
                                          std::vector<Quantity> groups, const EvalContext &context)
{
    if (plain && groups.size() == 1) {
        if (auto total = Arith::add(groups.front(), Quantity::number(*plain), context, false))
            return {std::move(*total)};
    }
    // In the groups' own room (a sheet without rates may have tens of thousands of groups).
    if (plain)
        groups.insert(groups.begin(), Quantity::number(*plain));
    return groups;
}

} // namespace devev
