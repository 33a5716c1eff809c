// A sheet's answers share the blocks of their units: answers in the same units, to the same
// powers and in the same order, hold one block; any other answer keeps its own unit, and every
// answer reads as it did.

#include "document/UnitPool.h"
#include "units/Units.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace devev {
namespace {

const void *blockOf(const OptionalValue &value)
{
    return value->quantity()->unit.parts().data();
}

TEST(UnitPool, AnswersInTheSameUnitShareItsBlock)
{
    const UnitRef metre = Units::unit("m");
    const UnitRef second = Units::unit("s");
    const auto perSecond = [&](UnitRef unit) {
        return CompoundUnit({UnitPower{unit, 1}, UnitPower{second, -1}});
    };
    // Each unit made afresh, as each line makes its own.
    const std::vector<std::function<Quantity()>> made = {
        [&] { return Quantity(5, CompoundUnit(metre, 1)); },
        [&] { return Quantity(-2.5, CompoundUnit(metre, 1), DisplayStyle::Case::hex); },
        [&] { return Quantity(3, CompoundUnit(metre, 2)); },
        [&] { return Quantity(7, perSecond(metre)); },
        [&] {
            return Quantity(7, CompoundUnit({UnitPower{second, -1}, UnitPower{metre, 1}}));
        },
        [&] {
            return Quantity(
                5.25, CompoundUnit(Units::unit("ft"), 1), DisplayStyle::mixed({"ft", "in"}),
                std::vector<Quantity::Term>{{5, Units::unit("ft")}, {3, Units::unit("in")}});
        },
    };
    // Which of the quantities above have one unit.
    const std::vector<int> unitOf = {0, 0, 1, 2, 3, 4};
    UnitPool pool;
    std::vector<OptionalValue> answers;
    for (int round = 0; round < 2; ++round) {
        for (const auto &make : made) {
            OptionalValue answer = Value(make());
            pool.share(answer);
            EXPECT_EQ(answer, OptionalValue(Value(make()))) << answers.size();
            answers.push_back(std::move(answer));
        }
    }
    EXPECT_EQ(pool.size(), 5u);
    for (std::size_t a = 0; a < answers.size(); ++a) {
        for (std::size_t b = 0; b < answers.size(); ++b) {
            EXPECT_EQ(blockOf(answers[a]) == blockOf(answers[b]),
                      unitOf[a % made.size()] == unitOf[b % made.size()])
                << a << ", " << b;
        }
    }
    // Emptied, the pool shares nothing with the answers before.
    pool.clear();
    OptionalValue again = Value(made[0]());
    pool.share(again);
    EXPECT_NE(blockOf(again), blockOf(answers[0]));
    EXPECT_EQ(again, answers[0]);
}

// Units of one name defined apart are different units: answers in them never share a block.
TEST(UnitPool, UnitsOfOneNameDefinedApartStayApart)
{
    const UnitRef kilogram = Units::unit("kg");
    const auto crate = [&](double kilograms) {
        return std::make_shared<const UnitDef>("crate", "crate", "crate", "crates", kilogram->dim,
                                               UnitKind::linear(kilograms));
    };
    const UnitRef first = crate(12);
    const UnitRef second = crate(13);
    UnitPool pool;
    OptionalValue a = Value(Quantity(2, CompoundUnit(first, 1)));
    OptionalValue b = Value(Quantity(2, CompoundUnit(second, 1)));
    OptionalValue c = Value(Quantity(3, CompoundUnit(first, 1)));
    pool.share(a);
    pool.share(b);
    pool.share(c);
    EXPECT_NE(blockOf(a), blockOf(b));
    EXPECT_EQ(blockOf(a), blockOf(c));
    EXPECT_EQ(b->quantity()->unit.single(), second.get());
    EXPECT_EQ(c->quantity()->unit.single(), first.get());
}

// Answers without a unit, or other than quantities, and no answer at all are left as they are.
TEST(UnitPool, AnswersWithoutAUnitAreLeftAlone)
{
    UnitPool pool;
    const std::vector<OptionalValue> answers = {
        OptionalValue(),
        Value(Quantity::number(4)),
        Value(Quantity::number(0.15, DisplayStyle::Case::percent)),
        Value::fromBool(true),
        Value::fromText("hello"),
        Value(ClockTime(3600, 0)),
    };
    for (const OptionalValue &answer : answers) {
        OptionalValue shared = answer;
        pool.share(shared);
        EXPECT_EQ(shared, answer);
    }
    EXPECT_EQ(pool.size(), 0u);
}

} // namespace
} // namespace devev
