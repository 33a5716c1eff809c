// The kinds of a sheet's lines take a byte a line until a kind past 255 comes, and four bytes from
// then on: whatever lines are set, replaced and searched, they read as a plain list of kinds.

#include "document/LineKinds.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace devev {
namespace {

void expectSame(const LineKinds &kinds, const std::vector<std::uint32_t> &expected)
{
    ASSERT_EQ(kinds.size(), expected.size());
    for (std::size_t line = 0; line < expected.size(); ++line)
        ASSERT_EQ(kinds[line], expected[line]) << "line " << line;
}

std::size_t nextOf(const std::vector<std::uint32_t> &kinds, std::size_t from, std::uint32_t kind)
{
    if (from >= kinds.size())
        return kinds.size();
    return static_cast<std::size_t>(
        std::find(kinds.begin() + static_cast<std::ptrdiff_t>(from), kinds.end(), kind)
        - kinds.begin());
}

// Random sets, replacements and searches, with kinds around the largest a byte holds, against a
// plain list; each session widens at a different point, or never.
TEST(LineKinds, ReadAsAPlainListOfKinds)
{
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        const std::uint32_t largestKind = seed % 3 == 0 ? 255 : 300;
        LineKinds kinds;
        std::vector<std::uint32_t> expected;
        const auto lines = [&](std::size_t most) {
            return std::uniform_int_distribution<std::size_t>(0, most)(random);
        };
        const auto someKind = [&] {
            // Mostly the few first kinds, now and then one near or past a byte's largest.
            return random() % 8 != 0
                       ? std::uniform_int_distribution<std::uint32_t>(0, 4)(random)
                       : std::uniform_int_distribution<std::uint32_t>(250, largestKind)(random);
        };
        kinds.reset(300);
        expected.assign(300, 0);
        bool setPastAByte = false;
        for (int step = 0; step < 400; ++step) {
            switch (random() % 4) {
            case 0:
            case 1:
                if (!expected.empty()) {
                    const std::size_t line = lines(expected.size() - 1);
                    const std::uint32_t kind = someKind();
                    kinds.set(line, kind);
                    expected[line] = kind;
                    setPastAByte = setPastAByte || kind > 255;
                }
                break;
            case 2: {
                const std::size_t first = lines(expected.size());
                const std::size_t removed
                    = lines(std::min<std::size_t>(expected.size() - first, 20));
                const std::size_t inserted = lines(20);
                kinds.replace(first, removed, inserted);
                expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(first),
                               expected.begin() + static_cast<std::ptrdiff_t>(first + removed));
                expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(first), inserted, 0);
                break;
            }
            default: {
                const std::size_t from = lines(expected.size() + 1);
                const std::uint32_t kind = someKind();
                EXPECT_EQ(kinds.next(from, kind), nextOf(expected, from, kind))
                    << "from " << from << ", kind " << kind;
                break;
            }
            }
            expectSame(kinds, expected);
            // Wide from the first kind past a byte on, even once no line has it any more.
            EXPECT_EQ(kinds.wide(), setPastAByte);
        }
        EXPECT_EQ(kinds.wide(), largestKind > 255);
        // Set afresh, every line takes a byte again.
        kinds.reset(5);
        EXPECT_FALSE(kinds.wide());
        expectSame(kinds, std::vector<std::uint32_t>(5, 0));
    }
}

TEST(LineKinds, AKindPastAByteWidensEveryLineAndKeepsTheirKinds)
{
    LineKinds kinds;
    kinds.reset(4);
    kinds.set(0, 3);
    kinds.set(2, 255);
    EXPECT_FALSE(kinds.wide());
    EXPECT_EQ(kinds.next(0, 255), 2u);
    EXPECT_EQ(kinds.next(0, 256), 4u);
    kinds.set(3, 256);
    EXPECT_TRUE(kinds.wide());
    expectSame(kinds, {3, 0, 255, 256});
    EXPECT_EQ(kinds.next(0, 256), 3u);
    EXPECT_EQ(kinds.next(3, 3), 4u);
}

} // namespace
} // namespace devev
