#include "notebook/BlockHeights.h"

#include <algorithm>
#include <bit>

namespace devev {

void BlockHeights::set(std::size_t line, std::int32_t height)
{
    const std::int64_t change = static_cast<std::int64_t>(height) - heights_[line];
    if (change == 0)
        return;
    heights_[line] = height;
    total_ += change;
    for (std::size_t i = line + 1; i < tree_.size(); i += i & (~i + 1))
        tree_[i] += change;
}

void BlockHeights::rebuild()
{
    // Each node adds itself to its parent once: O(n).
    tree_.assign(heights_.size() + 1, 0);
    total_ = 0;
    for (std::size_t i = 1; i < tree_.size(); ++i) {
        tree_[i] += heights_[i - 1];
        total_ += heights_[i - 1];
        const std::size_t parent = i + (i & (~i + 1));
        if (parent < tree_.size())
            tree_[parent] += tree_[i];
    }
}

std::int64_t BlockHeights::top(std::size_t line) const
{
    std::int64_t sum = 0;
    for (std::size_t i = std::min(line, heights_.size()); i > 0; i -= i & (~i + 1))
        sum += tree_[i];
    return sum;
}

std::size_t BlockHeights::lineAt(std::int64_t y) const
{
    if (heights_.empty() || y <= 0)
        return 0;
    // The largest count of leading lines whose heights sum to at most y; that many lines lie
    // wholly above y, so the line after them holds it.
    std::size_t count = 0;
    std::int64_t sum = 0;
    for (std::size_t step = std::bit_floor(heights_.size()); step > 0; step >>= 1) {
        const std::size_t next = count + step;
        if (next < tree_.size() && sum + tree_[next] <= y) {
            count = next;
            sum += tree_[next];
        }
    }
    return std::min(count, heights_.size() - 1);
}

} // namespace devev
