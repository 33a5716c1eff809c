// The parts of a line's outcome kept in less room than their plain forms read as those forms do.

#include "document/LineOutcome.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace devev {
namespace {

TEST(OptionalRange, ReadsAsAnOptionalRange)
{
    constexpr std::int64_t largest = std::numeric_limits<std::int32_t>::max();
    const std::vector<std::optional<TextRange>> ranges = {
        std::nullopt,    TextRange{0, 0},           TextRange{0, 1},
        TextRange{5, 3}, TextRange{largest - 1, 1}, TextRange{0, largest},
    };
    for (std::size_t a = 0; a < ranges.size(); ++a) {
        SCOPED_TRACE(a);
        OptionalRange kept;
        if (ranges[a])
            kept = *ranges[a];
        EXPECT_EQ(kept.has_value(), ranges[a].has_value());
        if (ranges[a]) {
            EXPECT_EQ(*kept, *ranges[a]);
            EXPECT_EQ(kept->location, ranges[a]->location);
            EXPECT_EQ(kept->length, ranges[a]->length);
            EXPECT_EQ(kept, *ranges[a]);
        }
        for (std::size_t b = 0; b < ranges.size(); ++b) {
            const OptionalRange other = ranges[b] ? OptionalRange(*ranges[b]) : OptionalRange();
            EXPECT_EQ(kept == other, ranges[a] == ranges[b]) << b;
        }
        kept = std::nullopt;
        EXPECT_FALSE(kept.has_value());
        EXPECT_EQ(kept, OptionalRange());
    }
}

TEST(LineRange, ReadsAsATextRange)
{
    constexpr std::int64_t largest = std::numeric_limits<std::int32_t>::max();
    const std::vector<TextRange> ranges = {
        {0, 0}, {0, 1}, {5, 3}, {largest - 1, 1}, {0, largest}, {largest, largest},
    };
    for (std::size_t a = 0; a < ranges.size(); ++a) {
        SCOPED_TRACE(a);
        LineRange kept;
        kept = ranges[a];
        EXPECT_EQ(TextRange(kept), ranges[a]);
        EXPECT_EQ(kept.location, ranges[a].location);
        EXPECT_EQ(kept.length, ranges[a].length);
        EXPECT_EQ(kept.end(), ranges[a].end());
        EXPECT_TRUE(kept == ranges[a]);
        EXPECT_TRUE(ranges[a] == kept);
        for (std::size_t b = 0; b < ranges.size(); ++b) {
            EXPECT_EQ(kept == LineRange(ranges[b]), ranges[a] == ranges[b]) << b;
            EXPECT_EQ(kept == ranges[b], ranges[a] == ranges[b]) << b;
        }
    }
    // Compared with a range beyond 32 bits, a line's range is compared whole, never cut short.
    const LineRange first(TextRange{0, 1});
    EXPECT_FALSE(first == (TextRange{0, (std::int64_t{1} << 32) + 1}));
    EXPECT_FALSE(first == (TextRange{std::int64_t{1} << 32, 1}));
}

// A message is kept as its length and characters in one block: it reads back as the very text
// it was given, whatever its length (none, within and beyond what a string holds in itself) or
// its characters, and compares, copies and moves as a std::optional<std::string> does.
TEST(OutcomeMessage, ReadsAsAnOptionalText)
{
    using namespace std::string_literals;
    const std::vector<std::optional<std::string>> messages = {
        std::nullopt,
        ""s,
        "x"s,
        "Division by zero"s,
        "Division by zer"s,
        "Can't total dates or times (line100008)"s,
        "Unknown unit '\xC3\xA9t\xC3\xA9' (\xE2\x82\xAC, \xF0\x9F\x93\x88)"s,
        "a\0b"s,
        std::string(100'000, 'y'),
    };
    for (std::size_t a = 0; a < messages.size(); ++a) {
        SCOPED_TRACE(a);
        const std::optional<std::string> &expected = messages[a];
        OutcomeMessage kept;
        if (expected)
            kept = *expected;
        ASSERT_EQ(kept.has_value(), expected.has_value());
        EXPECT_EQ(static_cast<bool>(kept), expected.has_value());
        EXPECT_EQ(kept.value_or("(none)"), expected.value_or("(none)"));
        if (expected) {
            EXPECT_EQ(*kept, *expected);
            EXPECT_EQ(kept->size(), expected->size());
            EXPECT_EQ(kept, *expected);
            EXPECT_EQ(OutcomeMessage(*expected), kept);
        }
        for (std::size_t b = 0; b < messages.size(); ++b) {
            const OutcomeMessage other
                = messages[b] ? OutcomeMessage(*messages[b]) : OutcomeMessage();
            EXPECT_EQ(kept == other, expected == messages[b]) << b;
            if (messages[b]) {
                EXPECT_EQ(kept == *messages[b], expected == messages[b]) << b;
            }
            // Assigned over another message, a copy holds the text apart from its source.
            OutcomeMessage assigned = other;
            assigned = kept;
            EXPECT_EQ(assigned, kept) << b;
            if (kept && !kept->empty()) {
                EXPECT_NE(assigned->data(), kept->data()) << b;
            }
        }

        OutcomeMessage copy(kept);
        EXPECT_EQ(copy, kept);
        OutcomeMessage moved(std::move(copy));
        EXPECT_EQ(moved, kept);
        EXPECT_FALSE(copy.has_value());
        copy = std::move(moved);
        EXPECT_EQ(copy, kept);
        EXPECT_FALSE(moved.has_value());
        // A message given its own text, or assigned to itself, keeps it.
        if (kept) {
            copy = *copy;
            EXPECT_EQ(copy, kept);
        }
        const OutcomeMessage &self = copy;
        copy = self;
        EXPECT_EQ(copy, kept);
        copy.reset();
        EXPECT_FALSE(copy.has_value());
        EXPECT_EQ(copy, OutcomeMessage());
    }
}

TEST(LineOutcome, TheLabelStartsItsLineAndMovesWithIt)
{
    LineOutcome outcome;
    outcome.range = TextRange{10, 20};
    EXPECT_FALSE(outcome.labelRange());
    // A label of no characters is still a label.
    outcome.setLabelLength(0);
    EXPECT_EQ(outcome.labelRange(), (TextRange{10, 0}));
    outcome.setLabelLength(6);
    EXPECT_EQ(outcome.labelRange(), (TextRange{10, 6}));
    outcome.range = TextRange{30, 20};
    EXPECT_EQ(outcome.labelRange(), (TextRange{30, 6}));
    EXPECT_FALSE(LineOutcome().labelRange() == outcome.labelRange());
}

} // namespace
} // namespace devev
