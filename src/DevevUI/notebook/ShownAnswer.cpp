#include "notebook/ShownAnswer.h"

namespace devev {

std::vector<std::int64_t> ShownAnswerMap::apply(ShownAnswersChange change)
{
    const auto byLine = [](const value_type &a, const value_type &b) { return a.first < b.first; };
    const std::int64_t moved = change.inserted - change.removed;
    const auto below
        = entries_.erase(lower_bound(change.first), lower_bound(change.first + change.removed));
    // Every answer below moves by the same number of lines, so their order stays.
    if (moved != 0) {
        for (auto entry = below; entry != entries_.end(); ++entry)
            entry->first += moved;
    }

    std::vector<std::int64_t> changed;
    // A column filled afresh (a sheet opened) takes the list of answers as it is: no second copy
    // of every answer, even for a moment.
    if (entries_.empty() && std::is_sorted(change.shown.begin(), change.shown.end(), byLine)
        && std::adjacent_find(
               change.shown.begin(), change.shown.end(),
               [](const value_type &a, const value_type &b) { return a.first == b.first; })
               == change.shown.end()) {
        entries_ = std::move(change.shown);
        changed.reserve(entries_.size());
        for (const auto &[line, answer] : entries_)
            changed.push_back(line);
        return changed;
    }

    // Answers that change are changed where they stand, those that go are dropped in one pass,
    // and new ones are added below and merged in.
    std::vector<std::size_t> gone;
    for (const std::int64_t line : change.blank) {
        const auto found = find(line);
        if (found != entries_.end()) {
            gone.push_back(static_cast<std::size_t>(found - entries_.begin()));
            changed.push_back(line);
        }
    }
    std::size_t fresh = 0;
    for (auto &[line, answer] : change.shown) {
        const auto found = find(line);
        if (found == entries_.end()) {
            ++fresh;
            changed.push_back(line);
        } else if (!(found->second == answer)) {
            found->second = answer;
            changed.push_back(line);
        }
    }
    if (!gone.empty()) {
        std::sort(gone.begin(), gone.end());
        std::size_t next = 0;
        std::size_t kept = 0;
        for (std::size_t at = 0; at < entries_.size(); ++at) {
            if (next < gone.size() && gone[next] == at) {
                ++next;
                continue;
            }
            if (kept != at)
                entries_[kept] = std::move(entries_[at]);
            ++kept;
        }
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(kept), entries_.end());
    }
    if (fresh > 0) {
        entries_.reserve(entries_.size() + fresh);
        const auto held = static_cast<std::ptrdiff_t>(entries_.size());
        for (auto &[line, answer] : change.shown) {
            if (!std::binary_search(entries_.begin(), entries_.begin() + held, value_type(line, {}),
                                    byLine))
                entries_.emplace_back(line, std::move(answer));
        }
        const auto added = entries_.begin() + held;
        if (!std::is_sorted(added, entries_.end(), byLine))
            std::stable_sort(added, entries_.end(), byLine);
        // A line listed twice shows its first answer, as a map's insertion would keep it.
        const auto lastAdded
            = std::unique(added, entries_.end(), [](const value_type &a, const value_type &b) {
                  return a.first == b.first;
              });
        entries_.erase(lastAdded, entries_.end());
        std::inplace_merge(entries_.begin(), entries_.begin() + held, entries_.end(), byLine);
    }
    return changed;
}

} // namespace devev
