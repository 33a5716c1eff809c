// What a line hands down besides its outcome is kept in one word, its flags in the low bits of
// the pointer to its names: every combination of flags, with and without names, reads back and
// moves as it was set.

#include "document/SheetLineReader.h"
#include "units/Units.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace devev {
namespace {

struct Flags
{
    bool setsAns = false;
    bool joinsBlock = false;
    bool clearsBlock = false;

    bool operator==(const Flags &) const = default;
};

Flags flagsOf(const LineEffects &effects)
{
    return {effects.setsAns, effects.joinsBlock, effects.clearsBlock};
}

std::vector<std::string> namesOf(const LineEffects &effects)
{
    std::vector<std::string> names;
    for (const auto &[name, value] : effects.variables())
        names.push_back(name + " = " + std::to_string(value.quantity()->value));
    for (const auto &[name, unit] : effects.units())
        names.push_back("unit " + name + " = " + unit->id);
    return names;
}

TEST(LineEffects, KeepsItsFlagsBesideItsNames)
{
    EXPECT_EQ(sizeof(LineEffects), sizeof(void *));
    for (unsigned bits = 0; bits < 8; ++bits) {
        for (int names = 0; names < 3; ++names) {
            SCOPED_TRACE("flags " + std::to_string(bits) + ", names " + std::to_string(names));
            const Flags flags{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0};
            LineEffects effects;
            EXPECT_EQ(flagsOf(effects), Flags());
            // Flags set before and after the names are added both hold.
            effects.setsAns = flags.setsAns;
            effects.joinsBlock = flags.joinsBlock;
            std::vector<std::string> expected;
            if (names >= 1) {
                effects.assign("price", Quantity::number(5));
                effects.assign("tax", Quantity::number(0.5));
                expected = {"price = 5.000000", "tax = 0.500000"};
            }
            effects.clearsBlock = flags.clearsBlock;
            if (names >= 2) {
                effects.define("widget", Units::unit("m"));
                expected.push_back("unit widget = m");
            }
            EXPECT_EQ(flagsOf(effects), flags);
            EXPECT_EQ(namesOf(effects), expected);

            // Moved into new effects and over effects with other flags and names, the flags and
            // names go with them; the effects moved from keep their flags and no names.
            LineEffects moved(std::move(effects));
            EXPECT_EQ(flagsOf(moved), flags);
            EXPECT_EQ(namesOf(moved), expected);
            EXPECT_EQ(flagsOf(effects), flags);
            EXPECT_TRUE(namesOf(effects).empty());
            LineEffects over;
            over.setsAns = !flags.setsAns;
            over.clearsBlock = !flags.clearsBlock;
            over.define("other", Units::unit("km"));
            over = std::move(moved);
            EXPECT_EQ(flagsOf(over), flags);
            EXPECT_EQ(namesOf(over), expected);
            EXPECT_TRUE(namesOf(moved).empty());
            // Clearing a flag leaves the names and the other flags.
            over.joinsBlock = false;
            EXPECT_EQ(flagsOf(over), (Flags{flags.setsAns, false, flags.clearsBlock}));
            EXPECT_EQ(namesOf(over), expected);
        }
    }
}

} // namespace
} // namespace devev
