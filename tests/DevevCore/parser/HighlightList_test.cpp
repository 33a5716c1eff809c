// A line's highlights kept packed: they read back exactly as a std::vector<Highlight> of the same
// highlights would, on both sides of every packing boundary.

#include "parser/HighlightList.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <ostream>
#include <random>
#include <vector>

namespace devev {

inline void PrintTo(const Highlight &highlight, std::ostream *os)
{
    *os << "{" << highlight.range.location << ", " << highlight.range.length << ", "
        << static_cast<int>(highlight.role) << "}";
}

namespace {

constexpr std::int32_t int32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t int32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t largestPacked = (1 << 24) - 1;

Highlight make(std::int64_t location, std::int64_t length, Role role)
{
    return Highlight{HighlightRange(location, length), role};
}

std::vector<Highlight> contents(const HighlightList &list)
{
    std::vector<Highlight> out;
    for (const Highlight &highlight : list)
        out.push_back(highlight);
    return out;
}

struct BoundaryCase
{
    Highlight highlight;
    bool packs;
};

TEST(HighlightList, ReadsBackEveryHighlightAtThePackingBoundaries)
{
    const std::vector<BoundaryCase> cases = {
        {make(0, 0, Role::number), true},
        {make(0, 1, Role::label), true},
        {make(int32Max, largestPacked, Role::comment), true},
        {make(int32Min, largestPacked, Role::op), true},
        {make(-1, 5, Role::unit), true},
        {make(10'000'000, 10'000'000, Role::comment), true},
        {make(0, largestPacked + 1, Role::comment), false},
        {make(7, int32Max, Role::label), false},
        {make(7, -1, Role::text), false},
        {make(int32Max, int32Min, Role::variable), false},
    };
    const Highlight before = make(3, 4, Role::keyword);
    const Highlight after = make(int32Max - 1, 2, Role::ref);
    for (const BoundaryCase &entry : cases) {
        SCOPED_TRACE(testing::PrintToString(entry.highlight));
        // One at a time, and all at once.
        HighlightList pushed;
        pushed.push_back(before);
        pushed.push_back(entry.highlight);
        pushed.push_back(after);
        HighlightList appended;
        appended.append(std::vector<Highlight>{before, entry.highlight, after});
        const std::vector<Highlight> expected = {before, entry.highlight, after};
        for (const HighlightList *list : {&pushed, &appended}) {
            EXPECT_EQ(contents(*list), expected);
            EXPECT_EQ((*list)[1], entry.highlight);
            EXPECT_EQ(list->packed(), entry.packs);
        }
    }
}

TEST(HighlightList, MovesEveryLocationAsAThirtyTwoBitCount)
{
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide);
        std::vector<Highlight> expected
            = {make(0, 3, Role::number), make(int32Max, 1, Role::op), make(-5, 2, Role::unit)};
        if (wide)
            expected.push_back(make(4, largestPacked + 1, Role::comment));
        HighlightList list;
        list.append(expected);
        for (const std::int64_t delta : {std::int64_t{0}, std::int64_t{17}, std::int64_t{-40},
                                         std::int64_t{1} << 33, std::int64_t{int32Max} + 9}) {
            list.moveBy(delta);
            for (Highlight &highlight : expected)
                highlight.range.location
                    = static_cast<std::int32_t>(highlight.range.location + delta);
            EXPECT_EQ(list, expected) << delta;
        }
        EXPECT_EQ(list.packed(), !wide);
    }
}

TEST(HighlightList, CopiesAreEqualAndIndependent)
{
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide);
        HighlightList original
            = {make(1, 2, Role::label), make(5, wide ? largestPacked + 1 : 3, Role::number)};
        const std::vector<Highlight> held = contents(original);

        HighlightList copied(original);
        HighlightList assigned = {make(9, 9, Role::text)};
        assigned = original;
        const HighlightList &self = assigned;
        assigned = self;
        for (const HighlightList *copy : {&copied, &assigned}) {
            EXPECT_EQ(*copy, original);
            EXPECT_EQ(copy->packed(), original.packed());
            EXPECT_EQ(copy->capacity(), copy->size());
        }

        original.push_back(make(40, 1, Role::op));
        original.moveBy(100);
        EXPECT_EQ(copied, held);
        EXPECT_EQ(assigned, held);

        HighlightList moved(std::move(copied));
        EXPECT_EQ(moved, held);
        EXPECT_TRUE(copied.empty());
        assigned = std::move(moved);
        EXPECT_EQ(assigned, held);
        EXPECT_TRUE(moved.empty());
    }
}

TEST(HighlightList, EqualityComparesEveryHighlight)
{
    const HighlightList list = {make(1, 2, Role::label), make(5, 3, Role::number)};
    EXPECT_EQ(list, HighlightList(list));
    EXPECT_EQ(HighlightList(), std::vector<Highlight>());
    const std::vector<std::vector<Highlight>> others = {
        {},
        {make(1, 2, Role::label)},
        {make(1, 2, Role::label), make(5, 3, Role::number), make(8, 1, Role::op)},
        {make(1, 2, Role::label), make(6, 3, Role::number)},
        {make(1, 2, Role::label), make(5, 4, Role::number)},
        {make(1, 2, Role::label), make(5, 3, Role::unit)},
        {make(1, 2, Role::label), make(5, largestPacked + 1, Role::number)},
    };
    for (const std::vector<Highlight> &other : others) {
        SCOPED_TRACE(testing::PrintToString(other));
        HighlightList otherList;
        otherList.append(other);
        EXPECT_FALSE(list == other);
        EXPECT_FALSE(other == list);
        EXPECT_FALSE(list == otherList);
        EXPECT_TRUE(otherList == other);
    }
}

TEST(HighlightList, GrowsAsAVectorAndLetsGoOfItsRoom)
{
    HighlightList list;
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.capacity(), 0u);
    std::vector<std::size_t> capacities;
    for (int i = 0; i < 9; ++i) {
        list.push_back(make(i, 1, Role::number));
        capacities.push_back(list.capacity());
    }
    EXPECT_EQ(capacities, (std::vector<std::size_t>{1, 2, 4, 4, 8, 8, 8, 8, 16}));
    EXPECT_EQ(list.size(), 9u);
    EXPECT_EQ(list.front(), make(0, 1, Role::number));
    EXPECT_EQ(list.back(), make(8, 1, Role::number));

    // Turning wide keeps the room and the highlights.
    list.push_back(make(9, largestPacked + 1, Role::comment));
    EXPECT_FALSE(list.packed());
    EXPECT_EQ(list.capacity(), 16u);
    list.shrink_to_fit();
    EXPECT_EQ(list.capacity(), 10u);
    EXPECT_EQ(list.back(), make(9, largestPacked + 1, Role::comment));
    EXPECT_EQ(list[3], make(3, 1, Role::number));

    list.reserve(40);
    EXPECT_EQ(list.capacity(), 40u);
    EXPECT_EQ(list.size(), 10u);
    list.reserve(5);
    EXPECT_EQ(list.capacity(), 40u);

    list.clear();
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.capacity(), 0u);
    EXPECT_TRUE(list.packed());

    // Room reserved and never used is let go of whole.
    list.reserve(3);
    list.shrink_to_fit();
    EXPECT_EQ(list.capacity(), 0u);
}

TEST(HighlightList, IteratesInOrder)
{
    const HighlightList list
        = {make(1, 2, Role::label), make(5, 3, Role::number), make(9, 1, Role::op)};
    auto at = list.begin();
    EXPECT_EQ(list.end() - at, 3);
    EXPECT_EQ(*at, list[0]);
    EXPECT_EQ(at[2], list[2]);
    ++at;
    EXPECT_EQ(*at, list[1]);
    EXPECT_EQ(*(at + 1), list[2]);
    EXPECT_EQ(*(at - 1), list[0]);
    EXPECT_LT(at, list.end());
    EXPECT_EQ(at + 2, list.end());
}

// Random edits of a list and of a std::vector<Highlight> side by side, with lengths drawn mostly
// near the packing boundary: the two always read the same.
TEST(HighlightList, ReadsAsAVectorThroughRandomEdits)
{
    std::mt19937 random(20240605);
    const std::vector<std::int64_t> lengths
        = {0, 1, 7, largestPacked - 1, largestPacked, largestPacked + 1, int32Max, -1, int32Min};
    const auto anyHighlight = [&] {
        const std::int64_t location = static_cast<std::int32_t>(random());
        const std::int64_t length = lengths[random() % lengths.size()];
        return make(location, length, static_cast<Role>(random() % 9));
    };
    for (int round = 0; round < 200; ++round) {
        HighlightList list;
        std::vector<Highlight> expected;
        for (int step = 0; step < 30; ++step) {
            switch (random() % 8) {
            case 0:
            case 1:
            case 2: {
                const Highlight highlight = anyHighlight();
                list.push_back(highlight);
                expected.push_back(highlight);
                break;
            }
            case 3: {
                std::vector<Highlight> more(random() % 4);
                for (Highlight &highlight : more)
                    highlight = anyHighlight();
                list.append(more);
                expected.insert(expected.end(), more.begin(), more.end());
                break;
            }
            case 4: {
                const auto delta = static_cast<std::int64_t>(random()) - (std::int64_t{1} << 31);
                list.moveBy(delta);
                for (Highlight &highlight : expected)
                    highlight.range.location
                        = static_cast<std::int32_t>(highlight.range.location + delta);
                break;
            }
            case 5:
                list.shrink_to_fit();
                break;
            case 6:
                list.reserve(list.size() + random() % 5);
                break;
            case 7:
                if (random() % 4 == 0) {
                    list.clear();
                    expected.clear();
                } else {
                    list = HighlightList(list);
                }
                break;
            }
            ASSERT_EQ(list, expected) << "round " << round << ", step " << step;
            ASSERT_EQ(list.size(), expected.size());
            ASSERT_GE(list.capacity(), list.size());
        }
    }
}

} // namespace
} // namespace devev
