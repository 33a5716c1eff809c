#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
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
// then each line of `shown` shows its answer and each line of `blank` none, both lists in line
// order.
struct ShownAnswersChange
{
    std::int64_t first = 0;
    std::int64_t removed = 0;
    std::int64_t inserted = 0;
    std::vector<std::pair<std::int64_t, ShownAnswer>> shown;
    std::vector<std::int64_t> blank;

    bool empty() const { return removed == inserted && shown.empty() && blank.empty(); }
};

// The answers the column shows, by line: a vector sorted by line, read as a map. A long sheet
// shows an answer on most of its lines; a node of a tree for each would cost twice the room.
class ShownAnswerMap
{
public:
    using value_type = std::pair<std::int64_t, ShownAnswer>;
    using iterator = std::vector<value_type>::iterator;
    using const_iterator = std::vector<value_type>::const_iterator;

    ShownAnswerMap() = default;
    template<class Map>
    explicit ShownAnswerMap(const Map &map)
    {
        entries_.reserve(map.size());
        for (const auto &[line, answer] : map)
            entries_.emplace_back(line, answer);
    }

    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    const_iterator cbegin() const { return entries_.cbegin(); }
    const_iterator cend() const { return entries_.cend(); }
    iterator begin() { return entries_.begin(); }
    iterator end() { return entries_.end(); }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

    // The first entry at or below the line.
    const_iterator lower_bound(std::int64_t line) const
    {
        return std::lower_bound(entries_.begin(), entries_.end(), line, before);
    }
    iterator lower_bound(std::int64_t line)
    {
        return std::lower_bound(entries_.begin(), entries_.end(), line, before);
    }
    const_iterator find(std::int64_t line) const
    {
        const auto found = lower_bound(line);
        return found != end() && found->first == line ? found : end();
    }
    iterator find(std::int64_t line)
    {
        const auto found = lower_bound(line);
        return found != end() && found->first == line ? found : end();
    }
    std::size_t count(std::int64_t line) const { return find(line) != end() ? 1 : 0; }
    const ShownAnswer &at(std::int64_t line) const
    {
        const auto found = find(line);
        if (found == end())
            throw std::out_of_range("no answer on that line");
        return found->second;
    }

    // Takes the change (see ShownAnswersChange), its answers with it; returns the lines whose
    // answer appeared, went or changed.
    std::vector<std::int64_t> apply(ShownAnswersChange change);

    friend bool operator==(const ShownAnswerMap &, const ShownAnswerMap &) = default;

private:
    static bool before(const value_type &entry, std::int64_t line) { return entry.first < line; }

    std::vector<value_type> entries_;
};

} // namespace devev
