#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace devev {

// The heights of the sheet's lines as the editor stacks them, in 1/64 of a pixel, and where each
// line starts: the sum of the heights above a line and the line at a given height both cost
// O(log n), so that a sheet of hundreds of thousands of lines finds its lines on screen at once.
//
// The sums are kept for groups of lines, not for each line: a long sheet keeps little more than
// its heights, and a sum adds at most a group's heights to the groups' sum.
class BlockHeights
{
public:
    std::size_t size() const { return heights_.size(); }
    std::int32_t height(std::size_t line) const { return heights_[line]; }
    // O(log n).
    void set(std::size_t line, std::int32_t height);
    // Replaces `removed` lines from `first` on with lines of the given heights. O(n).
    void splice(std::size_t first, std::size_t removed, const std::vector<std::int32_t> &heights)
    {
        splice(first, removed, heights.size(),
               [&, next = heights.begin()]() mutable { return *next++; });
    }
    // Replaces `removed` lines from `first` on with `inserted` lines, each as high as the next
    // call of `heightOf` says, in order; the heights go straight in place, with no list of them
    // beside the lines' (a whole sheet's are replaced at once). O(n).
    template<typename HeightOf>
    void splice(std::size_t first, std::size_t removed, std::size_t inserted, HeightOf heightOf)
    {
        first = std::min(first, heights_.size());
        removed = std::min(removed, heights_.size() - first);
        const auto at = heights_.begin() + static_cast<std::ptrdiff_t>(first);
        if (inserted > removed)
            heights_.insert(at + static_cast<std::ptrdiff_t>(removed), inserted - removed, 0);
        else
            heights_.erase(at + static_cast<std::ptrdiff_t>(inserted),
                           at + static_cast<std::ptrdiff_t>(removed));
        for (std::size_t line = first; line < first + inserted; ++line)
            heights_[line] = heightOf();
        rebuild();
    }

    // The sum of the heights of the lines above `line`; top(size()) is the total. O(log n).
    std::int64_t top(std::size_t line) const;
    std::int64_t total() const { return total_; }
    // The line that holds the height y: the last line whose top is at most y, 0 above the first
    // line, the last line below the last one. O(log n); none for an empty list.
    std::size_t lineAt(std::int64_t y) const;

    // The lines whose heights are summed together.
    static constexpr std::size_t groupLines = 32;

private:
    void rebuild();

    std::vector<std::int32_t> heights_;
    // A Fenwick tree over the groups' sums: tree_[i] sums the heights of the groups
    // [i - lowbit(i), i) (1-based i).
    std::vector<std::int64_t> tree_;
    std::int64_t total_ = 0;
};

} // namespace devev
