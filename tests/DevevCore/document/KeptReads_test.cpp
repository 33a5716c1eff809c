// What a sheet keeps of a line's readings: the names with their flags, the two flags of the line,
// the rare readings and what it read of the clock, each where the block puts it only when the
// line has it; and the blocks of names alone that lines read alike, shared in a pool.

#include "document/KeptReads.h"
#include "units/Units.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>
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

// The clock as a line may have read it: not at all; to the second; the day in a zone or in
// several (each noted once, whatever the order); the day and the exact instant.
struct ClockReading
{
    const char *name;
    std::function<void(LineReads &)> note;
};

std::vector<ClockReading> clockReadings()
{
    const platform::TimeZone utc = platform::TimeZone::utc();
    const platform::TimeZone ahead = *platform::TimeZone::fixed(5 * 3600 + 30 * 60);
    return {
        {"none", [](LineReads &) {}},
        {"second", [](LineReads &reads) { reads.noteSecond(Instant(1000.5)); }},
        {"day", [=](LineReads &reads) { reads.noteDay(utc, Instant(1000.5)); }},
        {"days",
         [=](LineReads &reads) {
             reads.noteDay(ahead, Instant(1000.5));
             reads.noteDay(utc, Instant(1000.5));
             reads.noteDay(*platform::TimeZone::fixed(5 * 3600 + 30 * 60), Instant(1000.5));
         }},
        {"day and instant",
         [=](LineReads &reads) {
             reads.noteDay(utc, Instant(-3.25));
             reads.noteInstant(Instant(-3.25));
         }},
    };
}

// Every combination of what a line may have read besides names, with none, one (of a value or of
// a unit: kept in the word itself when the line read nothing else) and many names: what is kept
// hands back the same names in order, the same flags, the very rare readings the line noted, and
// what it read of the clock, whichever of them it has.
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
    const std::vector<ClockReading> clocks = clockReadings();
    for (std::size_t names = 0; names < nameSets.size(); ++names) {
        for (unsigned extras = 0; extras < 8; ++extras) {
            for (const ClockReading &clock : clocks) {
                const bool sawNoVariables = extras & 1;
                const bool block = extras & 2;
                const bool rare = extras & 4;
                NamePool pool;
                LineReads reads(pool);
                nameSets[names](reads);
                reads.sawNoVariables = sawNoVariables;
                reads.block = block;
                if (rare)
                    reads.noteLineNumber(7);
                clock.note(reads);
                if (reads.empty())
                    continue; // the case above
                SCOPED_TRACE("names " + std::to_string(names) + ", extras " + std::to_string(extras)
                             + ", clock " + clock.name);

                const std::vector<NameRead> noted = namesOf(reads.names);
                const LineReads::Rare *notedRare = reads.rare.get();
                const std::optional<LineReads::Clock> notedClock
                    = reads.clock ? std::optional(*reads.clock) : std::nullopt;
                ASSERT_EQ(notedRare != nullptr, rare || names + 1 == nameSets.size());

                const KeptReads kept = KeptReads::keep(std::move(reads));
                ASSERT_TRUE(kept);
                EXPECT_EQ(namesOf(kept.names()), noted);
                EXPECT_EQ(kept.sawNoVariables(), sawNoVariables);
                EXPECT_EQ(kept.block(), block);
                EXPECT_EQ(kept.rare(), notedRare);
                if (rare) {
                    EXPECT_EQ(kept.rare()->lineNumber, 7);
                }
                ASSERT_EQ(kept.clock().has_value(), notedClock.has_value());
                if (notedClock) {
                    const KeptReads::Clock keptClock = *kept.clock();
                    EXPECT_EQ(keptClock.read, notedClock->read);
                    ASSERT_EQ(keptClock.span.has_value(), notedClock->span.has_value());
                    if (notedClock->span) {
                        EXPECT_EQ(keptClock.span->from, notedClock->span->from);
                        EXPECT_EQ(keptClock.span->until, notedClock->span->until);
                    }
                    EXPECT_EQ(std::vector(keptClock.days.begin(), keptClock.days.end()),
                              notedClock->days);
                }
            }
        }
    }
}

// The zones whose day lines read are kept once each in the pool: every line that read the day in
// a zone points to the same zone, equal to the one read.
TEST(KeptReads, ZonesReadAreKeptOnceInThePool)
{
    NamePool pool;
    const platform::TimeZone utc = platform::TimeZone::utc();
    const platform::TimeZone ahead = *platform::TimeZone::fixed(-8 * 3600);
    const auto keepDays = [&](const std::vector<platform::TimeZone> &zones) {
        LineReads reads(pool);
        for (const platform::TimeZone &zone : zones)
            reads.noteDay(zone, Instant(86400 * 3));
        return KeptReads::keep(std::move(reads));
    };
    const KeptReads first = keepDays({utc});
    const KeptReads second = keepDays({ahead, platform::TimeZone::utc(), ahead});
    ASSERT_TRUE(first.clock() && second.clock());
    const auto firstDays = first.clock()->days;
    const auto secondDays = second.clock()->days;
    ASSERT_EQ(firstDays.size(), 1u);
    ASSERT_EQ(secondDays.size(), 2u);
    EXPECT_EQ(*firstDays[0], utc);
    EXPECT_EQ(*secondDays[0], ahead);
    EXPECT_EQ(secondDays[1], firstDays[0]);
    EXPECT_EQ(secondDays[0], pool.intern(ahead));
    EXPECT_FALSE(first.clock()->span);
    EXPECT_EQ(first.clock()->read, Instant(86400 * 3));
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
    EXPECT_FALSE(kept.clock());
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

// Readings of names alone kept with a pool: lines that read the same names, in the same order,
// with the same flags, share one block of the pool; any other difference keeps a block apart;
// readings of values, answers, other lines or the clock keep blocks of their own. Every kept
// reading reads as noted, also once moved or once another sharing it goes.
TEST(KeptReadsPool, LinesThatReadAlikeShareABlock)
{
    NamePool names;
    KeptReads::Pool pool;
    const Value five = Quantity::number(5);
    struct Reading
    {
        const char *name;
        std::function<void(LineReads &)> note;
        // Readings with the same group share a block; -1 for one of its own.
        int group;
    };
    const std::vector<Reading> readings = {
        {"ft and cm",
         [](LineReads &reads) {
             reads.noteCustomUnit("ft", nullptr);
             reads.noteCustomUnit("cm", nullptr);
         },
         0},
        {"cm and ft",
         [](LineReads &reads) {
             reads.noteCustomUnit("cm", nullptr);
             reads.noteCustomUnit("ft", nullptr);
         },
         1},
        {"ft and cm, no variables",
         [](LineReads &reads) {
             reads.noteCustomUnit("ft", nullptr);
             reads.noteCustomUnit("cm", nullptr);
             reads.sawNoVariables = true;
         },
         2},
        {"ft and cm as values",
         [](LineReads &reads) {
             reads.noteVariable("ft", nullptr);
             reads.noteVariable("cm", nullptr);
         },
         3},
        {"the block of rows", [](LineReads &reads) { reads.block = true; }, 4},
        {"ft and a value found",
         [&](LineReads &reads) {
             reads.noteCustomUnit("ft", nullptr);
             reads.noteVariable("price", &five);
         },
         -1},
        {"ft and the clock",
         [](LineReads &reads) {
             reads.noteCustomUnit("ft", nullptr);
             reads.noteSecond(Instant(20));
         },
         -1},
    };
    std::vector<KeptReads> kept;
    std::vector<std::vector<NameRead>> noted;
    std::vector<int> groups;
    for (int round = 0; round < 3; ++round) {
        for (const Reading &reading : readings) {
            LineReads reads(names);
            reading.note(reads);
            noted.push_back(namesOf(reads.names));
            groups.push_back(reading.group);
            kept.push_back(KeptReads::keep(std::move(reads), &pool));
        }
    }
    EXPECT_EQ(pool.size(), 5u);
    for (std::size_t a = 0; a < kept.size(); ++a) {
        SCOPED_TRACE(readings[a % readings.size()].name);
        EXPECT_EQ(namesOf(kept[a].names()), noted[a]);
        for (std::size_t b = 0; b < kept.size(); ++b) {
            const bool shared = kept[a].names().data() == kept[b].names().data();
            EXPECT_EQ(shared, a == b || (groups[a] >= 0 && groups[a] == groups[b])) << b;
        }
    }
    EXPECT_TRUE(kept[2].sawNoVariables());
    EXPECT_FALSE(kept[0].sawNoVariables());
    EXPECT_TRUE(kept[4].block());
    EXPECT_TRUE(kept[5].rare());
    EXPECT_TRUE(kept[6].clock());

    // Readings that share a block go, are moved and moved over: the others still read theirs,
    // and the pool keeps its blocks.
    kept[0] = KeptReads();
    KeptReads moved(std::move(kept[7]));
    kept[14] = std::move(moved);
    EXPECT_EQ(namesOf(kept[14].names()), noted[0]);
    EXPECT_FALSE(kept[7]);
    EXPECT_EQ(pool.size(), 5u);
    kept.clear();
    EXPECT_EQ(pool.size(), 5u);
    pool.clear();
    EXPECT_EQ(pool.size(), 0u);
}

} // namespace
} // namespace devev
