#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <QString>

namespace devev {

// One line's answer as the answers column shows it: the sheet's results hand their map of these to
// the editor's overlay as it is.
struct ShownAnswer
{
    QString text; // for an error the full message
    bool isError = false;

    bool operator==(const ShownAnswer &) const = default;
};

// What changed in the answers column since the results last handed it over: lines
// [first, first + removed) became [first, first + inserted), the lines below moving with them;
// then each listed line shows its answer, or none.
struct ShownAnswersChange
{
    std::int64_t first = 0;
    std::int64_t removed = 0;
    std::int64_t inserted = 0;
    std::vector<std::pair<std::int64_t, std::optional<ShownAnswer>>> lines;

    bool empty() const { return removed == inserted && lines.empty(); }
};

} // namespace devev
