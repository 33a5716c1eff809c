#pragma once

#include "document/LineOutcome.h"
#include "values/EvalContext.h"
#include "values/Quantity.h"

#include <optional>
#include <vector>

namespace devev {

// A sheet's answers summed by dimension, line by line in order: the plain numbers in one sum, the
// amounts in one sum per dimension. Summary rows, errors and answers that are no quantities are
// not counted. Whoever adds the same outcomes in the same order gets the same totals to the bit.
class GrandTotals
{
public:
    void add(const LineOutcome &outcome, const EvalContext &context);

    // A plain number first when there is one, then one sum per dimension in order of first
    // appearance; one total when a plain number meets a single dimension.
    std::vector<Quantity> totals(const EvalContext &context) const;

    // The same sums to the bit, so that adding the same outcomes to either gives the same totals.
    bool sameAs(const GrandTotals &other) const;
    // How many sums it keeps: what copying it costs.
    std::size_t size() const { return groups_.size() + 1; }

private:
    std::optional<double> plain_;
    std::vector<Quantity> groups_;
    // The dimension of each group's unit, which the group's sums never change, and whether the
    // unit has no factor in the context (a currency without a rate).
    std::vector<Dimension> dimensions_;
    std::vector<bool> unitless_;
};

} // namespace devev
