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

// Answers by line: a vector sorted by line, read as a map.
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

    friend bool operator==(const ShownAnswerMap &, const ShownAnswerMap &) = default;

private:
    static bool before(const value_type &entry, std::int64_t line) { return entry.first < line; }

    std::vector<value_type> entries_;
};

} // namespace devev
