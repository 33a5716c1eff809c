// A list with an entry a line grows by a share of its length when lines are added, not by
// doubling: a long list keeps little room to spare, and lines added one at a time still copy it
// only now and then.

#include "support/LineListGrowth.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace devev::testing {
namespace {

TEST(LineListGrowth, AFullListGrowsByAShareOfItsLength)
{
    struct Case
    {
        std::size_t lines;
        std::size_t more;
    };
    for (const Case &c : {Case{0, 0}, Case{0, 1}, Case{3, 1}, Case{1600, 1}, Case{709'709, 1},
                          Case{709'709, 5000}}) {
        SCOPED_TRACE(std::to_string(c.lines) + " + " + std::to_string(c.more));
        std::vector<std::uint32_t> list(c.lines, 7);
        list.shrink_to_fit();
        roomForMoreLines(list, c.more);
        const std::size_t needed = c.lines + c.more;
        EXPECT_GE(list.capacity(), needed);
        EXPECT_LE(list.capacity(), needed + needed / 16 + 16);
        EXPECT_EQ(list, std::vector<std::uint32_t>(c.lines, 7));
    }
}

TEST(LineListGrowth, ALongListWithRoomIsLeftAsItIs)
{
    std::vector<std::uint32_t> list(1000, 7);
    list.reserve(1010);
    const std::uint32_t *entries = list.data();
    roomForMoreLines(list, 10);
    EXPECT_EQ(list.capacity(), 1010u);
    EXPECT_EQ(list.data(), entries);
}

// Lines added one at a time to a long list: it is copied a few dozen times over its growth to
// twice its length, never once a line.
TEST(LineListGrowth, LinesAddedOneAtATimeCopyTheListOnlyNowAndThen)
{
    std::vector<std::uint32_t> list(100'000, 7);
    list.shrink_to_fit();
    int copies = 0;
    while (list.size() < 200'000) {
        const std::size_t capacity = list.capacity();
        roomForMoreLines(list, 1);
        copies += list.capacity() != capacity ? 1 : 0;
        list.insert(list.begin() + 50'000, 1, 8);
        EXPECT_LE(list.capacity(), list.size() + list.size() / 16 + 16);
    }
    EXPECT_GT(copies, 0);
    EXPECT_LE(copies, 12);
}

} // namespace
} // namespace devev::testing
