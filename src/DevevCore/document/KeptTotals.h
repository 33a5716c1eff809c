#pragma once

#include "document/GrandTotals.h"
#include "document/LineKinds.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace devev {

// The grand totals of a sheet kept between edits. The plain numbers and the amounts of each
// dimension are summed apart, each in line order, exactly as `GrandTotals` sums them: an edit sums
// again only the kinds of amount its lines had or have, from its first line on, and the rest keep
// their sums.
class KeptTotals
{
public:
    using OutcomeAt = std::function<const LineOutcome &(std::size_t)>;

    // Every line summed afresh.
    void rebuild(std::size_t lineCount, const OutcomeAt &outcomeAt, const EvalContext &context);
    // After lines [first, first + removed) became [first, first + inserted) and the answers of the
    // `changed` lines (numbered in the new text) changed. False when no sum changed.
    bool update(std::size_t first, std::size_t removed, std::size_t inserted,
                const std::vector<std::size_t> &changed, std::size_t lineCount,
                const OutcomeAt &outcomeAt, const EvalContext &context);

    // `GrandTotals::totals` of the lines.
    const std::vector<Quantity> &totals() const { return totals_; }
    // After `update`: the totals that changed, when the others stayed where they were.
    const std::optional<std::vector<std::size_t>> &replaced() const { return replaced_; }

private:
    // One kind's sum over the lines before `line`.
    struct Sum
    {
        std::size_t line = 0;
        std::optional<double> plain;
        std::optional<TotalsGroup> group;
        std::size_t groupLine = 0;
        // How many amounts could not be added and made groups of their own.
        std::size_t apart = 0;
    };

    // Plain numbers (no dimension), or the amounts of one dimension.
    struct Kind
    {
        std::optional<Dimension> dimension;
        Sum all;
        // The sum before every so many of the kind's lines, in line order.
        std::vector<Sum> checkpoints;
        // The lines whose amounts made groups of their own. Such a group's sum is the amount
        // alone, read from the line when the totals are made (a sheet without rates may have
        // tens of thousands of these).
        std::vector<std::size_t> apart;
    };

    // The kind of a line's amount, counted from 1; 0 for a line without one.
    std::uint32_t kindOf(const LineOutcome &outcome);
    void sumAgain(std::size_t kind, std::size_t from, const OutcomeAt &outcomeAt,
                  const EvalContext &context);
    // Keeps only the checkpoints that sum the lines before `line` or fewer.
    static void dropCheckpointsAfter(Kind &kind, std::size_t line);
    void moveLines(std::size_t from, std::ptrdiff_t by, std::size_t stretchStart);
    // Where the kind's groups stand: the line of its first group and of each group of its own.
    static std::vector<std::size_t> groupLines(const Kind &kind);
    // The sum of the kind's group: its first (-1), or one of its own (by index).
    Quantity groupSum(const Kind &kind, std::int32_t group, const OutcomeAt &outcomeAt) const;
    // The line where the kind's group stands.
    static std::size_t groupLine(const Kind &kind, std::int32_t group);
    // The totals made again from every kind's sums, or only the sums of the given kinds replaced
    // where they stand.
    void collect(const OutcomeAt &outcomeAt, const EvalContext &context);
    void replaceSums(const std::vector<bool> &kinds, const OutcomeAt &outcomeAt);

    std::vector<Kind> kinds_;
    LineKinds lineKinds_;
    std::vector<Quantity> totals_;
    // The kind of each group of `totals_` in order, and which of its groups (-1: its first). A
    // group's index is under the line count, which fits 31 bits as the lines' ranges do.
    std::vector<std::pair<std::uint32_t, std::int32_t>> order_;
    // Whether `totals_` starts with the plain numbers' sum, and whether it is the one total made
    // of the plain numbers and a single group.
    bool plainFirst_ = false;
    bool merged_ = false;
    std::optional<std::vector<std::size_t>> replaced_;
};

} // namespace devev
