#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include <QString>

namespace devev {

// One line's answer as the answers column shows it.
struct ShownAnswer
{
    QString text; // for an error the full message
    bool isError = false;

    bool operator==(const ShownAnswer &) const = default;
};

// What changed in the answers column since the results last told it: lines
// [first, first + removed) became [first, first + inserted), the lines below moving with them,
// and each line of `lines` (in line order) may show another answer or none; with `whole`, any
// line may. The column reads the answers themselves from the results when it draws them.
struct ShownAnswersChange
{
    std::int64_t first = 0;
    std::int64_t removed = 0;
    std::int64_t inserted = 0;
    bool whole = false;
    std::vector<std::int64_t> lines;

    bool empty() const { return !whole && removed == inserted && lines.empty(); }
};

// Answers by line.
using ShownAnswerMap = std::map<std::int64_t, ShownAnswer>;

} // namespace devev
