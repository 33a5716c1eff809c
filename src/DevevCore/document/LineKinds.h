#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace devev {

// The kind of amount of each line of a sheet, for its grand totals: 0 for a line without an
// amount, else the kind counted from 1 (plain numbers, then each dimension in the order it came).
// A long sheet has hundreds of thousands of lines and few kinds: a kind takes a byte a line while
// none is past 255, and four bytes a line from the first that is, until every line is set afresh.
class LineKinds
{
public:
    std::size_t size() const { return wide_ ? wideKinds_.size() : narrowKinds_.size(); }
    // `count` lines, each without an amount, a byte each.
    void reset(std::size_t count);
    std::uint32_t operator[](std::size_t line) const
    {
        return wide_ ? wideKinds_[line] : narrowKinds_[line];
    }
    void set(std::size_t line, std::uint32_t kind);
    // Lines [first, first + removed) become `inserted` lines without an amount.
    void replace(std::size_t first, std::size_t removed, std::size_t inserted);
    // The first line from `from` on with the kind, or `size()` when none has it.
    std::size_t next(std::size_t from, std::uint32_t kind) const;
    // Whether a kind past 255 made every line take four bytes.
    bool wide() const { return wide_; }

private:
    static constexpr std::uint32_t largestNarrow = 255;

    std::vector<std::uint8_t> narrowKinds_;
    std::vector<std::uint32_t> wideKinds_;
    bool wide_ = false;
};

} // namespace devev
