#include "document/KeptTotals.h"

#include <algorithm>

namespace devev {

namespace {

// A checkpoint of a kind's sum every this many of its lines.
constexpr std::size_t checkpointStride = 64;

} // namespace

std::uint32_t KeptTotals::kindOf(const LineOutcome &outcome)
{
    const Quantity *amount = totalsAmount(outcome);
    if (!amount)
        return 0;
    if (kinds_.empty())
        kinds_.emplace_back();
    if (amount->unit.isNone())
        return 1;
    const Dimension dimension = amount->unit.dim();
    for (std::size_t kind = 1; kind < kinds_.size(); ++kind) {
        if (kinds_[kind].dimension == dimension)
            return static_cast<std::uint32_t>(kind + 1);
    }
    kinds_.emplace_back().dimension = dimension;
    return static_cast<std::uint32_t>(kinds_.size());
}

void KeptTotals::rebuild(std::size_t lineCount, const OutcomeAt &outcomeAt,
                         const EvalContext &context)
{
    kinds_.clear();
    lineKinds_.reset(lineCount);
    for (std::size_t line = 0; line < lineCount; ++line)
        lineKinds_.set(line, kindOf(outcomeAt(line)));
    for (std::size_t kind = 0; kind < kinds_.size(); ++kind) {
        sumAgain(kind, 0, outcomeAt, context);
        // Kept until the next edit sums the kind again, and then grown only by what it adds:
        // without the room the first summing left over, which on a long sheet is megabytes.
        kinds_[kind].checkpoints.shrink_to_fit();
        kinds_[kind].apart.shrink_to_fit();
    }
    collect(outcomeAt, context);
}

bool KeptTotals::update(std::size_t first, std::size_t removed, std::size_t inserted,
                        const std::vector<std::size_t> &changed, std::size_t lineCount,
                        const OutcomeAt &outcomeAt, const EvalContext &context)
{
    replaced_.reset();
    std::vector<std::optional<std::size_t>> from(kinds_.size());
    auto touch = [&](std::uint32_t kind, std::size_t line) {
        if (kind == 0)
            return;
        if (from.size() < kinds_.size())
            from.resize(kinds_.size());
        std::optional<std::size_t> &start = from[kind - 1];
        start = std::min(start.value_or(line), line);
    };
    if (removed != inserted) {
        for (std::size_t line = first; line < first + removed; ++line)
            touch(lineKinds_[line], first);
        // A checkpoint past the stretch's first line summed amounts the edit removed; it would
        // move to the stretch with that sum and be summed on from.
        for (std::size_t kind = 0; kind < from.size(); ++kind) {
            if (from[kind])
                dropCheckpointsAfter(kinds_[kind], first);
        }
        lineKinds_.replace(first, removed, inserted);
        moveLines(first + removed,
                  static_cast<std::ptrdiff_t>(inserted) - static_cast<std::ptrdiff_t>(removed),
                  first);
        for (std::size_t line = first; line < first + inserted; ++line) {
            lineKinds_.set(line, kindOf(outcomeAt(line)));
            touch(lineKinds_[line], first);
        }
    }
    for (const std::size_t line : changed) {
        touch(lineKinds_[line], line);
        lineKinds_.set(line, kindOf(outcomeAt(line)));
        touch(lineKinds_[line], line);
    }
    if (lineKinds_.size() != lineCount) {
        rebuild(lineCount, outcomeAt, context);
        return true;
    }
    from.resize(kinds_.size());
    std::vector<bool> summed(kinds_.size(), false);
    bool regrouped = false;
    for (std::size_t kind = 0; kind < kinds_.size(); ++kind) {
        if (!from[kind])
            continue;
        const bool hadPlain = kinds_[kind].all.plain.has_value();
        const std::vector<std::size_t> before = groupLines(kinds_[kind]);
        sumAgain(kind, *from[kind], outcomeAt, context);
        summed[kind] = true;
        regrouped = regrouped || before != groupLines(kinds_[kind])
                    || hadPlain != kinds_[kind].all.plain.has_value();
    }
    if (std::none_of(summed.begin(), summed.end(), [](bool kind) { return kind; }))
        return false;
    // A long sheet has many groups: unless groups came or went, only the changed sums are
    // replaced.
    if (regrouped || merged_)
        collect(outcomeAt, context);
    else
        replaceSums(summed, outcomeAt);
    return true;
}

void KeptTotals::dropCheckpointsAfter(Kind &kind, std::size_t line)
{
    const auto after = std::upper_bound(
        kind.checkpoints.begin(), kind.checkpoints.end(), line,
        [](std::size_t at, const Sum &checkpoint) { return at < checkpoint.line; });
    kind.checkpoints.erase(after, kind.checkpoints.end());
}

void KeptTotals::moveLines(std::size_t from, std::ptrdiff_t by, std::size_t stretchStart)
{
    // The lines from `from` on (before the edit) moved; what was said of a line of the stretch
    // the edit replaced is summed again anyway. No checkpoint stands in the stretch any more: each
    // stands on a line with an amount of its kind, whose checkpoints past the stretch's start
    // were dropped.
    auto move = [&](std::size_t &line) {
        if (line >= from)
            line = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(line) + by);
        else if (line > stretchStart)
            line = stretchStart;
    };
    for (Kind &kind : kinds_) {
        move(kind.all.line);
        move(kind.all.groupLine);
        for (Sum &checkpoint : kind.checkpoints) {
            move(checkpoint.line);
            move(checkpoint.groupLine);
        }
        for (std::size_t &line : kind.apart)
            move(line);
    }
}

void KeptTotals::sumAgain(std::size_t kind, std::size_t from, const OutcomeAt &outcomeAt,
                          const EvalContext &context)
{
    Kind &sums = kinds_[kind];
    dropCheckpointsAfter(sums, from);
    Sum sum = sums.checkpoints.empty() ? Sum() : sums.checkpoints.back();
    sums.apart.resize(sum.apart);
    const auto id = static_cast<std::uint32_t>(kind + 1);
    std::size_t counted = 0;
    for (std::size_t line = lineKinds_.next(sum.line, id); line < lineKinds_.size();
         line = lineKinds_.next(line + 1, id)) {
        if (counted > 0 && counted % checkpointStride == 0) {
            sum.line = line;
            sums.checkpoints.push_back(sum);
        }
        ++counted;
        const Quantity &amount = *totalsAmount(outcomeAt(line));
        if (!sums.dimension) {
            sum.plain = sum.plain ? *sum.plain + amount.value : amount.value;
        } else if (!sum.group) {
            sum.group.emplace(amount, *sums.dimension);
            sum.groupLine = line;
        } else if (!sum.group->add(amount, context)) {
            sums.apart.push_back(line);
            ++sum.apart;
        }
    }
    sum.line = lineKinds_.size();
    sums.all = std::move(sum);
}

std::vector<std::size_t> KeptTotals::groupLines(const Kind &kind)
{
    std::vector<std::size_t> lines;
    if (kind.all.group)
        lines.push_back(kind.all.groupLine);
    lines.insert(lines.end(), kind.apart.begin(), kind.apart.end());
    return lines;
}

Quantity KeptTotals::groupSum(const Kind &kind, std::int32_t group,
                              const OutcomeAt &outcomeAt) const
{
    if (group < 0)
        return kind.all.group->sum;
    // As a group of its own starts: the amount's number in its unit.
    const Quantity &amount = *totalsAmount(outcomeAt(kind.apart[static_cast<std::size_t>(group)]));
    return Quantity(amount.value, amount.unit);
}

std::size_t KeptTotals::groupLine(const Kind &kind, std::int32_t group)
{
    return group < 0 ? kind.all.groupLine : kind.apart[static_cast<std::size_t>(group)];
}

void KeptTotals::collect(const OutcomeAt &outcomeAt, const EvalContext &context)
{
    // Made afresh: the totals before go first.
    totals_ = std::vector<Quantity>();
    // The groups in the order they came: by the line that made each.
    order_.clear();
    std::optional<double> plain;
    for (std::size_t k = 0; k < kinds_.size(); ++k) {
        const Kind &kind = kinds_[k];
        const auto id = static_cast<std::uint32_t>(k);
        if (!kind.dimension) {
            plain = kind.all.plain;
            continue;
        }
        if (kind.all.group)
            order_.emplace_back(id, -1);
        for (std::size_t n = 0; n < kind.apart.size(); ++n)
            order_.emplace_back(id, static_cast<std::int32_t>(n));
    }
    std::sort(order_.begin(), order_.end(), [&](const auto &a, const auto &b) {
        return groupLine(kinds_[a.first], a.second) < groupLine(kinds_[b.first], b.second);
    });
    std::vector<Quantity> sums;
    // With room for the plain numbers' sum, which goes first.
    sums.reserve(order_.size() + 1);
    for (const auto &[kind, group] : order_)
        sums.push_back(groupSum(kinds_[kind], group, outcomeAt));
    const std::size_t count = sums.size();
    totals_ = GrandTotals::totals(plain, std::move(sums), context);
    plainFirst_ = plain.has_value();
    merged_ = plain && count == 1;
}

void KeptTotals::replaceSums(const std::vector<bool> &kinds, const OutcomeAt &outcomeAt)
{
    const std::size_t offset = plainFirst_ ? 1 : 0;
    replaced_.emplace();
    if (plainFirst_ && kinds[0]) {
        totals_[0] = Quantity::number(*kinds_[0].all.plain);
        replaced_->push_back(0);
    }
    for (std::size_t n = 0; n < order_.size(); ++n) {
        const auto [k, group] = order_[n];
        if (!kinds[k])
            continue;
        totals_[offset + n] = groupSum(kinds_[k], group, outcomeAt);
        replaced_->push_back(offset + n);
    }
}

} // namespace devev
