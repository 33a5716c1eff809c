// The answers column's answers by line: every change (a few lines edited, or the column filled
// afresh) leaves exactly the answers a map keyed by line would hold after it, and names the lines
// whose answer appeared, went or changed.

#include "notebook/ShownAnswer.h"

#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>

namespace devev {
namespace {

using Answers = std::map<std::int64_t, ShownAnswer>;

// The change applied to a map, as the column once kept its answers.
std::set<std::int64_t> applyToMap(const ShownAnswersChange &change, Answers &answers)
{
    const std::int64_t moved = change.inserted - change.removed;
    answers.erase(answers.lower_bound(change.first),
                  answers.lower_bound(change.first + change.removed));
    Answers shifted;
    for (auto &[line, answer] : answers)
        shifted.emplace(line >= change.first ? line + moved : line, answer);
    answers = std::move(shifted);
    std::set<std::int64_t> changed;
    for (const std::int64_t line : change.blank) {
        if (answers.erase(line) > 0)
            changed.insert(line);
    }
    for (const auto &[line, answer] : change.shown) {
        const auto found = answers.find(line);
        if (found == answers.end()) {
            answers.emplace(line, answer);
            changed.insert(line);
        } else if (!(found->second == answer)) {
            found->second = answer;
            changed.insert(line);
        }
    }
    return changed;
}

ShownAnswer answerOf(std::uint32_t pick)
{
    return ShownAnswer{QString::number(pick % 5), pick % 7 == 0};
}

TEST(ShownAnswerMap, EveryChangeLeavesWhatAMapByLineWouldHold)
{
    std::mt19937 generator(7);
    const auto below
        = [&](std::uint32_t bound) { return static_cast<std::int64_t>(generator() % bound); };
    Answers expected;
    ShownAnswerMap answers;
    std::int64_t lineCount = 0;
    for (int step = 0; step < 2000; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        ShownAnswersChange change;
        // Now and then every line afresh, as after opening a sheet; else an edit of a few lines.
        if (step % 97 == 0) {
            change.removed = lineCount;
            change.inserted = below(60);
        } else {
            change.first = below(static_cast<std::uint32_t>(lineCount + 1));
            change.removed = below(static_cast<std::uint32_t>(
                std::min<std::int64_t>(lineCount - change.first, 4) + 1));
            change.inserted = below(4);
        }
        lineCount += change.inserted - change.removed;
        std::set<std::int64_t> lines;
        const std::int64_t listed = change.first == 0 && change.removed > 4 ? lineCount : below(6);
        for (std::int64_t n = 0; n < listed && lineCount > 0; ++n)
            lines.insert(change.removed > 4 ? n : below(static_cast<std::uint32_t>(lineCount)));
        for (const std::int64_t line : lines) {
            const std::uint32_t pick = generator();
            if (pick % 3 == 0)
                change.blank.push_back(line);
            else
                change.shown.emplace_back(line, answerOf(pick));
        }
        const std::set<std::int64_t> changed = applyToMap(change, expected);
        const std::vector<std::int64_t> reported = answers.apply(change);
        ASSERT_EQ(answers, ShownAnswerMap(expected));
        ASSERT_EQ(std::set<std::int64_t>(reported.begin(), reported.end()), changed);
        ASSERT_EQ(reported.size(), changed.size()) << "a line reported twice";
    }
}

} // namespace
} // namespace devev
