/*
 * Pins down when two values count as equal and what a copied, moved or reset one still holds, from
 * quantities and display styles up to whole values, errors and clock times. The early tests fix
 * the equality of the parts; the later ones build values from such parts and compare them again,
 * so a change to a quantity's or style's equality shows up in both places. Expected results are
 * written out by hand or taken from a std::optional or plain list held beside the object under
 * test. Each test builds its own data, so their order does not matter.
 */
#include "testsupport/CalendarTestSupport.h"
#include "units/Units.h"
#include "values/Value.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace devev {
namespace {

using calendartest::q;

// Nothing is converted or rounded before comparing: 1 km and 1000 m are the same length but differ
// as quantities.
TEST(QuantityEquality, IsExactFieldByField)
{
    EXPECT_NE(q(1, "km"), q(1000, "m")) << "different units";
    // Numbers compare as doubles, not as bits: the two zeros are equal, and a NaN makes a quantity
    // unequal even to one built the same way.
    EXPECT_EQ(q(0.0, "m"), q(-0.0, "m"));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NE(q(nan, "m"), q(nan, "m"));
    // The style is part of equality, so 0.15 shown as a percentage differs from a plain 0.15.
    EXPECT_NE(Quantity::number(0.15, DisplayStyle::Case::percent), Quantity::number(0.15));

    // 5.25 ft and 5 ft 3 in are the same length, since 3/12 = 0.25, yet the presence of terms
    // alone keeps them unequal.
    Quantity written(5.25, CompoundUnit(Units::unit("ft"), 1));
    Quantity mixed = written;
    mixed.terms = std::vector<Quantity::Term>{{5, Units::unit("ft")}, {3, Units::unit("in")}};
    EXPECT_NE(written, mixed) << "only one has terms";
    // The change is made to a copy. If the copy shared its terms with the original, both would now
    // read 4 in and compare equal.
    Quantity other = mixed;
    (*other.terms)[1].value = 4;
    EXPECT_NE(mixed, other);
    EXPECT_EQ(mixed, Quantity(mixed));
    EXPECT_TRUE(Quantity::number(3).isScalar());
    EXPECT_FALSE(written.isScalar());
}

TEST(DisplayStyleEquality, MixedComparesItsUnitList)
{
    EXPECT_EQ(DisplayStyle::mixed({"ft", "in"}), DisplayStyle::mixed({"ft", "in"}));
    EXPECT_NE(DisplayStyle::mixed({"ft", "in"}), DisplayStyle::mixed({"in", "ft"}));
    // An empty unit list does not turn a mixed style into a plain one.
    EXPECT_NE(DisplayStyle::mixed({}), DisplayStyle(DisplayStyle::Case::plain));
    EXPECT_EQ(DisplayStyle(DisplayStyle::Case::hex), DisplayStyle(DisplayStyle::Case::hex));
}

// A style is kept in one word, its case or the pointer to a mixed style's ids: every case, and
// mixed styles with ids, with none and without any, read back, compare, copy and move as the
// plain case and list they stand for.
TEST(DisplayStyle, KeepsItsCaseAndIdsInOneWord)
{
    using Case = DisplayStyle::Case;
    // The expected case and ids, held beside the style so that its accessors can be checked
    // against plain data.
    struct Kept
    {
        Case kind;
        std::vector<std::string> ids;
        DisplayStyle style;
    };
    std::vector<Kept> styles;
    // Counts through the enumerators by number, so it relies on them running without gaps from 0
    // to ungrouped. A case added after ungrouped would be missed until this bound moves.
    for (int kind = 0; kind <= static_cast<int>(Case::ungrouped); ++kind)
        styles.push_back({static_cast<Case>(kind), {}, DisplayStyle(static_cast<Case>(kind))});
    styles.push_back({Case::mixed, {}, DisplayStyle::mixed({})});
    styles.push_back({Case::mixed, {"ft", "in"}, DisplayStyle::mixed({"ft", "in"})});
    styles.push_back({Case::mixed, {"in", "ft"}, DisplayStyle::mixed({"in", "ft"})});
    styles.push_back({Case::mixed,
                      {"st", "lb", "oz", std::string(40, 'u')},
                      DisplayStyle::mixed({"st", "lb", "oz", std::string(40, 'u')})});
    EXPECT_EQ(DisplayStyle().kind(), Case::plain);
    EXPECT_EQ(sizeof(DisplayStyle), sizeof(void *));
    for (std::size_t a = 0; a < styles.size(); ++a) {
        SCOPED_TRACE(a);
        const Kept &kept = styles[a];
        EXPECT_EQ(kept.style.kind(), kept.kind);
        EXPECT_EQ(kept.style.mixedUnitIds(), kept.ids);
        for (std::size_t b = 0; b < styles.size(); ++b) {
            // Ids count towards equality for mixed styles alone: ft, in against in, ft has the
            // same case but must come out unequal.
            const bool same = kept.kind == styles[b].kind
                              && (kept.kind != Case::mixed || kept.ids == styles[b].ids);
            EXPECT_EQ(kept.style == styles[b].style, same) << b;
            // Assigned over another style, a copy holds ids of its own.
            DisplayStyle assigned = styles[b].style;
            assigned = kept.style;
            EXPECT_EQ(assigned, kept.style) << b;
            EXPECT_EQ(assigned.kind(), kept.kind) << b;
            // Distinct addresses are required where there are ids; for empty lists the test asks
            // nothing about where they live.
            if (!kept.ids.empty()) {
                EXPECT_NE(&assigned.mixedUnitIds(), &kept.style.mixedUnitIds()) << b;
            }
            // The target starts as each of the styles in turn, so a move has to replace both a
            // bare case and an existing id list.
            DisplayStyle movedOver = styles[b].style;
            DisplayStyle source = kept.style;
            movedOver = std::move(source);
            EXPECT_EQ(movedOver, kept.style) << b;
            EXPECT_EQ(source.kind(), kept.kind) << b;
        }
        // Moved from, a style keeps its case; a mixed one keeps no ids.
        DisplayStyle source = kept.style;
        // The source is read after the move on purpose: its state is specified here, not left open
        // as for many standard types.
        const DisplayStyle moved(std::move(source));
        EXPECT_EQ(moved, kept.style);
        EXPECT_EQ(source.kind(), kept.kind);
        EXPECT_TRUE(source.mixedUnitIds().empty());
        DisplayStyle self = kept.style;
        // Going through a reference makes this a self-assignment, which must not release the ids
        // before they have been copied.
        const DisplayStyle &alias = self;
        self = alias;
        EXPECT_EQ(self, kept.style);
    }
}

TEST(TermEquality, UnitsCompareById)
{
    // Built by hand with the id "m" but other names and the time dimension, it still equals the
    // registered unit. The extra parentheses below keep the macro from splitting its arguments at
    // the commas inside the braces.
    auto copy
        = std::make_shared<const UnitDef>("m", "x", "x", "x", Dimension::time, UnitKind::linear(2));
    EXPECT_EQ((Quantity::Term{1, Units::unit("m")}), (Quantity::Term{1, copy}));
    EXPECT_NE((Quantity::Term{1, Units::unit("m")}), (Quantity::Term{1, Units::unit("km")}));
}

// An outcome's value kept in the room of a value reads as a std::optional<Value> would: every case
// of value, and none, compared with every other.
TEST(OptionalValue, ReadsAsAnOptionalValue)
{
    // Zero and false are listed because they must count as present: having a value is separate
    // from what the value is.
    const std::vector<std::optional<Value>> values = {
        std::nullopt,
        Value(q(1, "m")),
        Value(Quantity::number(0)),
        Value(CalendarDate{2024, 2, 29}),
        Value(ClockTime()),
        Value(Instant(5)),
        Value(ZonedTime{Instant(7), platform::TimeZone::utc(), "London", 1}),
        Value::fromBool(false),
        Value::fromText(""),
    };
    for (std::size_t a = 0; a < values.size(); ++a) {
        SCOPED_TRACE(a);
        const OptionalValue kept = values[a];
        EXPECT_EQ(kept.has_value(), values[a].has_value());
        EXPECT_EQ(static_cast<bool>(kept), values[a].has_value());
        EXPECT_EQ(std::optional<Value>(kept), values[a]);
        if (values[a]) {
            EXPECT_EQ(*kept, *values[a]);
        }
        for (std::size_t b = 0; b < values.size(); ++b)
            EXPECT_EQ(kept == OptionalValue(values[b]), values[a] == values[b]) << b;
        // Resetting a copy leaves kept intact for the next checks. In the first round it is
        // already empty, so reset must also work on nothing.
        OptionalValue emptied = kept;
        emptied.reset();
        EXPECT_FALSE(emptied.has_value());
        EXPECT_EQ(emptied, OptionalValue(std::nullopt));
        EXPECT_EQ(std::optional<Value>(emptied), std::nullopt);
    }
}

TEST(ValueEquality, SameCaseAndPayload)
{
    EXPECT_EQ(Value(q(1, "m")), Value(q(1, "m")));
    // The case counts as well as the payload, so the number 1 is not the boolean true.
    EXPECT_NE(Value(Quantity::number(1)), Value::fromBool(true));
    EXPECT_EQ(Value(Instant(5)), Value(Instant(5)));
    EXPECT_NE(Value(Instant(5)), Value(Instant(6)));
    EXPECT_EQ(Value::fromText("a"), Value::fromText("a"));
    EXPECT_NE(Value(CalendarDate{2024, 2, 29}), Value(CalendarDate{2024, 3, 1}));
    EXPECT_TRUE(Value(Quantity::number(1)).isNumeric());
    EXPECT_FALSE(Value(Instant(5)).isNumeric());
    // Asking for a payload of another case gives a null pointer, so callers can test the case and
    // fetch the payload in one step.
    EXPECT_EQ(Value(Instant(5)).quantity(), nullptr);
    EXPECT_EQ(Value::fromBool(false).kind(), Value::Case::boolean);
}

// Zoned times, texts, mixed terms and mixed display styles are kept apart from the value: a copy
// holds its own, which outlives the original and compares by content.
TEST(ValueCopies, KeepTheirOwnPartsApartFromTheOriginal)
{
    auto original
        = std::make_unique<Value>(ZonedTime{Instant(7), platform::TimeZone::utc(), "London", 1});
    const Value zoned = *original;
    auto text = std::make_unique<Value>(Value::fromText("5 apples"));
    const Value textCopy = *text;
    Quantity feet(5.25, CompoundUnit(Units::unit("ft"), 1), DisplayStyle::mixed({"ft", "in"}));
    feet.terms = std::vector<Quantity::Term>{{5, Units::unit("ft")}, {3, Units::unit("in")}};
    auto mixed = std::make_unique<Value>(feet);
    const Value mixedCopy = *mixed;
    // The originals are destroyed before the copies are read. A copy that merely pointed into its
    // original would be left dangling here.
    original.reset();
    text.reset();
    mixed.reset();

    // ASSERT ends the test on null, so the dereferences below are not reached.
    ASSERT_NE(zoned.zoned(), nullptr);
    EXPECT_EQ(zoned.zoned()->label, "London");
    EXPECT_EQ(zoned.zoned()->dayShift, 1);
    EXPECT_EQ(zoned, Value(ZonedTime{Instant(7), platform::TimeZone::utc(), "London", 1}));
    EXPECT_NE(zoned, Value(ZonedTime{Instant(7), platform::TimeZone::utc(), "Paris", 1}));
    EXPECT_EQ(zoned.text(), nullptr);
    ASSERT_NE(textCopy.text(), nullptr);
    EXPECT_EQ(*textCopy.text(), "5 apples");
    EXPECT_EQ(textCopy.zoned(), nullptr);
    EXPECT_EQ(mixedCopy, Value(feet));
    EXPECT_EQ(mixedCopy.quantity()->style.mixedUnitIds(), (std::vector<std::string>{"ft", "in"}));
    EXPECT_TRUE(Quantity::number(1).style.mixedUnitIds().empty());
}

TEST(CalcErrorEquality, AllFieldsCount)
{
    // Both flags default to false, and setting either one alone is enough to make two errors
    // differ.
    EXPECT_EQ(CalcError("x"), CalcError("x", false, false));
    EXPECT_NE(CalcError("x"), CalcError("x", true, false));
    EXPECT_NE(CalcError("x"), CalcError("x", false, true));
    EXPECT_EQ(CalcError("Invalid date").description(), "Invalid date");
}

// Whole days are carried out of the seconds into the day offset: 90000 s is 86400 + 3600, giving
// 3600 s and one day more, while −60 s on day 2 becomes 86340 s on day 1.
TEST(ClockTime, NormalisesIntoOneDay)
{
    struct Case
    {
        double seconds;
        std::int64_t offset;
        double expectedSeconds;
        std::int64_t expectedOffset;
    };
    // The last row guards against rounding: −1e-20 + 86400 is exactly 86400 as a double, outside
    // the day, so the expected result is 0 s with the offset unchanged.
    const Case cases[] = {
        {90000, 0, 3600, 1}, {-60, 2, 86340, 1},         {-3600, 0, 82800, -1},  {86400, 0, 0, 1},
        {0, 0, 0, 0},        {45296.5, -3, 45296.5, -3}, {-86400 * 3, 0, 0, -3}, {-1e-20, 0, 0, 0},
    };
    for (const auto &c : cases) {
        ClockTime clock(c.seconds, c.offset);
        EXPECT_GE(clock.seconds, 0);
        // The upper bound is exclusive: 86400 s is second 0 of the following day.
        EXPECT_LT(clock.seconds, 86400);
        EXPECT_EQ(clock.seconds, c.expectedSeconds) << c.seconds << " " << c.offset;
        EXPECT_EQ(clock.dayOffset, c.expectedOffset) << c.seconds << " " << c.offset;
    }
}

} // namespace
} // namespace devev
