// What a sheet keeps of a line's readings: the names with their flags, the two flags of the line,
// and the rare and clock readings, each where the block puts it only when the line has it.

#include "document/KeptReads.h"
#include "units/Units.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace devev {
namespace {

struct NameRead
{
    std::string name;
    bool unit;
    bool found;

    bool operator==(const NameRead &) const = default;
};

std::vector<NameRead> namesOf(std::span<const LineReads::Name> names)
{
    std::vector<NameRead> result;
    for (const LineReads::Name &name : names)
        result.push_back({name.name(), name.unit(), name.found()});
    return result;
}

TEST(KeptReads, NothingReadKeepsNothing)
{
    NamePool pool;
    EXPECT_FALSE(KeptReads::keep(LineReads(pool)));
}

TEST(LineReadsName, KeepsItsFlagsApartFromThePointer)
{
    NamePool pool;
    const std::string *kept = pool.intern("rate");
    for (const bool unit : {false, true}) {
        for (const bool found : {false, true}) {
            const LineReads::Name name(kept, unit, found);
            EXPECT_EQ(&name.name(), kept);
            EXPECT_EQ(name.unit(), unit);
            EXPECT_EQ(name.found(), found);
        }
    }
}

// Every combination of what a line may have read besides names, with none, one (of a value or of
// a unit: kept in the word itself when the line read nothing else) and many names: what is kept
// hands back the same names in order, the same flags, and the very readings the line noted,
// whichever of them it has.
TEST(KeptReads, KeepsWhatTheLineNotedWhateverItHas)
{
    const Value five = Quantity::number(5);
    const UnitRef metre = Units::unit("m");
    const std::vector<std::function<void(LineReads &)>> nameSets = {
        [](LineReads &) {},
        [](LineReads &reads) { reads.noteVariable("price", nullptr); },
        [](LineReads &reads) { reads.noteCustomUnit("widget", nullptr); },
        [&](LineReads &reads) {
            reads.noteVariable("price", &five);
            reads.noteCustomUnit("widget", nullptr);
            reads.noteVariable("tax", nullptr);
            reads.noteCustomUnit("m", &metre);
            reads.noteVariable("price", &five);    // asked again: kept once
            reads.noteVariable("widget", nullptr); // a value of a unit's name is another name
            reads.noteVariable("total", &five);
        },
    };
    for (std::size_t names = 0; names < nameSets.size(); ++names) {
        for (unsigned extras = 0; extras < 16; ++extras) {
            const bool sawNoVariables = extras & 1;
            const bool block = extras & 2;
            const bool rare = extras & 4;
            const bool clock = extras & 8;
            NamePool pool;
            LineReads reads(pool);
            nameSets[names](reads);
            reads.sawNoVariables = sawNoVariables;
            reads.block = block;
            if (rare)
                reads.noteLineNumber(7);
            if (clock)
                reads.noteSecond(Instant(1000.5));
            if (names == 0 && extras == 0)
                continue; // the empty case above
            SCOPED_TRACE("names " + std::to_string(names) + ", extras " + std::to_string(extras));

            const std::vector<NameRead> noted = namesOf(reads.names);
            const LineReads::Rare *notedRare = reads.rare.get();
            const LineReads::Clock *notedClock = reads.clock.get();
            ASSERT_EQ(notedRare != nullptr, rare || names + 1 == nameSets.size());
            ASSERT_EQ(notedClock != nullptr, clock);
            ASSERT_FALSE(reads.empty());

            const KeptReads kept = KeptReads::keep(std::move(reads));
            ASSERT_TRUE(kept);
            EXPECT_EQ(namesOf(kept.names()), noted);
            EXPECT_EQ(kept.sawNoVariables(), sawNoVariables);
            EXPECT_EQ(kept.block(), block);
            EXPECT_EQ(kept.rare(), notedRare);
            EXPECT_EQ(kept.clock(), notedClock);
            if (rare) {
                EXPECT_EQ(kept.rare()->lineNumber, 7);
            }
            if (clock) {
                ASSERT_TRUE(kept.clock()->span);
                EXPECT_EQ(kept.clock()->span->from, 1000);
                EXPECT_EQ(kept.clock()->span->until, 1001);
            }
        }
    }
}

TEST(KeptReads, NamesAsNotedWithTheirKinds)
{
    const Value five = Quantity::number(5);
    const UnitRef metre = Units::unit("m");
    NamePool pool;
    LineReads reads(pool);
    reads.noteVariable("price", &five);
    reads.noteCustomUnit("widget", nullptr);
    reads.noteVariable("widget", nullptr);
    reads.noteCustomUnit("m", &metre);
    reads.noteVariable("price", &five);

    const KeptReads kept = KeptReads::keep(std::move(reads));
    ASSERT_TRUE(kept);
    const std::vector<NameRead> expected = {
        {"price", false, true},
        {"widget", true, false},
        {"widget", false, false},
        {"m", true, true},
    };
    EXPECT_EQ(namesOf(kept.names()), expected);
    ASSERT_NE(kept.rare(), nullptr);
    EXPECT_EQ(kept.rare()->variables.size(), 1u);
    EXPECT_EQ(kept.rare()->units.size(), 1u);
    EXPECT_EQ(kept.clock(), nullptr);
}

// Kept readings move from line to line: a name kept alone and a block go with the move, whatever
// the readings assigned over held, and the readings moved from hold nothing.
TEST(KeptReads, MovedReadingsGoWithTheirNames)
{
    NamePool pool;
    const auto keepNames = [&](const std::vector<std::string> &names) {
        LineReads reads(pool);
        for (const std::string &name : names)
            reads.noteVariable(name, nullptr);
        return KeptReads::keep(std::move(reads));
    };
    const std::vector<std::vector<std::string>> nameSets = {{}, {"price"}, {"price", "tax"}};
    for (const auto &from : nameSets) {
        for (const auto &over : nameSets) {
            SCOPED_TRACE(std::to_string(from.size()) + " over " + std::to_string(over.size()));
            KeptReads source = keepNames(from);
            const std::vector<NameRead> expected = namesOf(source.names());
            ASSERT_EQ(expected.size(), from.size());
            KeptReads target = keepNames(over);
            target = std::move(source);
            EXPECT_EQ(namesOf(target.names()), expected);
            EXPECT_EQ(static_cast<bool>(target), !from.empty());
            EXPECT_FALSE(source);
            EXPECT_TRUE(source.names().empty());
            const KeptReads constructed(std::move(target));
            EXPECT_EQ(namesOf(constructed.names()), expected);
            EXPECT_FALSE(target);
        }
    }
}

} // namespace
} // namespace devev
