#pragma once

#include "document/LineOutcome.h"
#include "values/EvalContext.h"
#include "values/Quantity.h"

#include <optional>
#include <vector>

namespace devev {

// One sum of the grand totals: the amounts of one dimension added into the first one's unit.
struct TotalsGroup
{
    Quantity sum;
    Dimension dimension;
    // The unit has no factor in the context (a currency without a rate): nothing in another unit
    // can be added to it.
    bool unitless = false;

    TotalsGroup(const Quantity &amount, Dimension dimension);
    // Adds the amount as Arith::add does; false when it cannot be added, so that it makes a group
    // of its own.
    bool add(const Quantity &amount, const EvalContext &context);
};

// The amount a line adds to the grand totals: the quantity of a value line that is no summary
// row; null for every other line.
const Quantity *totalsAmount(const LineOutcome &outcome);

// A sheet's answers summed by dimension, line by line in order: the plain numbers in one sum, the
// amounts of each dimension into the first group of that dimension, an amount that cannot be
// added there (no rate for one currency) into a group of its own. Whoever adds the same amounts
// of one kind in the same order gets the same sums to the bit.
class GrandTotals
{
public:
    void add(const LineOutcome &outcome, const EvalContext &context);

    // A plain number first when there is one, then one sum per group in the order the groups
    // came; one total when a plain number meets a single group.
    std::vector<Quantity> totals(const EvalContext &context) const;
    static std::vector<Quantity> totals(const std::optional<double> &plain,
                                        std::vector<Quantity> groups, const EvalContext &context);

private:
    std::optional<double> plain_;
    std::vector<TotalsGroup> groups_;
};

} // namespace devev
