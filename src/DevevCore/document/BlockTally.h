#pragma once

#include "document/DocumentEvaluator.h"
#include "document/LineOutcome.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace devev {

// The rows of a block as summary rows read them, kept up to date as rows join: the running sum,
// the first failing row, and the amounts in the sum's unit for the median. A summary row then
// costs no more than the rows that joined since the last one, however long the block is; the
// answers are exactly those of adding up the whole block afresh, because the sum is built by the
// same additions in the same order.
class BlockTally
{
public:
    // The row with this 0-based line index joins the block; `row` is its finished outcome.
    void add(std::size_t index, const LineOutcome &row, const EvalContext &context);
    void clear();

    const std::vector<std::size_t> &rows() const { return rows_; }

    // The outcome of a row by its line index.
    using OutcomeAt = std::function<const LineOutcome &(std::size_t)>;

    // The summary of the rows so far; `outcomes` gives the outcome of every row that joined.
    Calc<Quantity> result(SummaryKind kind, const OutcomeAt &outcomes,
                          const EvalContext &context) const;

private:
    Calc<double> median(const OutcomeAt &outcomes, const EvalContext &context) const;

    std::vector<std::size_t> rows_;
    // The first row that makes every summary of the block fail; later rows change nothing.
    std::optional<CalcError> failure_;
    std::optional<Quantity> sum_;
    // The rows whose answers are quantities, in order.
    std::vector<std::size_t> amounts_;
    // The first amounts expressed in `numbersUnit_`, extended as the median needs them and
    // started afresh when the sum's unit changes.
    mutable std::vector<double> numbers_;
    mutable std::optional<CompoundUnit> numbersUnit_;
};

} // namespace devev
