#include "notebook/BlockHeights.h"

#include <algorithm>
#include <bit>
#include <numeric>

namespace devev {

namespace {

constexpr std::size_t lowestBit(std::size_t i)
{
    return i & (~i + 1);
}

} // namespace

void BlockHeights::set(std::size_t line, std::int32_t height)
{
    const std::int64_t change = static_cast<std::int64_t>(height) - heights_[line];
    if (change == 0)
        return;
    heights_[line] = height;
    total_ += change;
    for (std::size_t i = line / groupLines + 1; i < tree_.size(); i += lowestBit(i))
        tree_[i] += change;
}

void BlockHeights::rebuild()
{
    // Each group's sum, then each node adds itself to its parent once: O(n).
    tree_.assign((heights_.size() + groupLines - 1) / groupLines + 1, 0);
    total_ = 0;
    for (std::size_t line = 0; line < heights_.size(); ++line) {
        tree_[line / groupLines + 1] += heights_[line];
        total_ += heights_[line];
    }
    for (std::size_t i = 1; i < tree_.size(); ++i) {
        const std::size_t parent = i + lowestBit(i);
        if (parent < tree_.size())
            tree_[parent] += tree_[i];
    }
}

std::int64_t BlockHeights::top(std::size_t line) const
{
    line = std::min(line, heights_.size());
    const std::size_t group = line / groupLines;
    std::int64_t sum = 0;
    for (std::size_t i = group; i > 0; i -= lowestBit(i))
        sum += tree_[i];
    const auto from = heights_.begin() + static_cast<std::ptrdiff_t>(group * groupLines);
    return std::accumulate(from, heights_.begin() + static_cast<std::ptrdiff_t>(line), sum);
}

std::size_t BlockHeights::lineAt(std::int64_t y) const
{
    if (heights_.empty() || y <= 0)
        return 0;
    // The largest count of leading lines whose heights sum to at most y; that many lines lie
    // wholly above y, so the line after them holds it. Whole groups first, then the lines of the
    // group after them.
    std::size_t groups = 0;
    std::int64_t sum = 0;
    for (std::size_t step = std::bit_floor(tree_.size() - 1); step > 0; step >>= 1) {
        const std::size_t next = groups + step;
        if (next < tree_.size() && sum + tree_[next] <= y) {
            groups = next;
            sum += tree_[next];
        }
    }
    std::size_t count = groups * groupLines;
    while (count < heights_.size() && sum + heights_[count] <= y)
        sum += heights_[count++];
    return std::min(count, heights_.size() - 1);
}

} // namespace devev
