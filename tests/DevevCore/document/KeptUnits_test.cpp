// The units of the lines a sheet keeps: one block for each unit, shared by every line kept with
// it, yet never one unit for another of the same name, and no block kept after its lines.

#include "SheetTestSupport.h"
#include "document/IncrementalEvaluator.h"
#include "document/KeptUnits.h"
#include "testsupport/SheetEdits.h"

#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace devev::testing {
namespace {

UnitRef customUnit(const std::string &name)
{
    return std::make_shared<const UnitDef>(name, name, name, name + "s", Dimension{},
                                           UnitKind::linear(1));
}

// Where a unit's parts lie: two units share a block when their parts lie at the same place.
const UnitPower *blockOf(const CompoundUnit &unit)
{
    return unit.parts().data();
}

const CompoundUnit &unitOfLine(const devev::IncrementalEvaluator &sheet, std::size_t line)
{
    const LineOutcome &outcome = sheet.outcome(line);
    EXPECT_TRUE(outcome.value && outcome.value->quantity()) << "line " << line;
    static const CompoundUnit none;
    if (!outcome.value || !outcome.value->quantity())
        return none;
    return outcome.value->quantity()->unit;
}

TEST(KeptUnits, EqualUnitsOfTheSameUnitDefinitionsShareOneBlock)
{
    const UnitRef metre = customUnit("metre");
    const UnitRef second = customUnit("second");
    KeptUnits kept;
    CompoundUnit speed({{metre, 1}, {second, -1}});
    CompoundUnit sameSpeed({{metre, 1}, {second, -1}});
    CompoundUnit reversed({{second, -1}, {metre, 1}});
    CompoundUnit area(metre, 2);
    kept.share(speed);
    kept.share(sameSpeed);
    kept.share(reversed);
    kept.share(area);
    EXPECT_EQ(blockOf(speed), blockOf(sameSpeed));
    // The parts in another order are another unit, shown otherwise.
    EXPECT_NE(blockOf(speed), blockOf(reversed));
    EXPECT_NE(blockOf(speed), blockOf(area));
    EXPECT_EQ(kept.size(), 3u);

    CompoundUnit none;
    kept.share(none);
    EXPECT_TRUE(none.isNone());
    EXPECT_EQ(kept.size(), 3u);
}

TEST(KeptUnits, UnitsOfOneNameDefinedTwiceStayApart)
{
    // Equal as compound units (their ids match), yet each converts by its own definition. Many
    // of them, so that some fall together in the table's buckets.
    KeptUnits kept;
    std::vector<UnitRef> crates;
    std::vector<CompoundUnit> units;
    for (int k = 0; k < 500; ++k) {
        crates.push_back(customUnit("crate"));
        units.emplace_back(crates.back(), 1);
        ASSERT_EQ(units.back(), units.front());
        kept.share(units.back());
    }
    std::set<const UnitPower *> blocks;
    for (std::size_t k = 0; k < units.size(); ++k) {
        EXPECT_EQ(units[k].parts()[0].unit, crates[k]);
        blocks.insert(blockOf(units[k]));
    }
    EXPECT_EQ(blocks.size(), units.size());
    EXPECT_EQ(kept.size(), units.size());
}

TEST(KeptUnits, AValueKeepsItsNumberAndStyleWithTheSharedUnit)
{
    const UnitRef metre = customUnit("metre");
    KeptUnits kept;
    CompoundUnit first(metre, 1);
    kept.share(first);
    Value value(Quantity(2.5, CompoundUnit(metre, 1), DisplayStyle(DisplayStyle::Case::hex)));
    const Value before = value;
    kept.share(value);
    EXPECT_EQ(value, before);
    EXPECT_EQ(blockOf(value.quantity()->unit), blockOf(first));

    Value text = Value::fromText("metre");
    kept.share(text);
    EXPECT_EQ(*text.text(), "metre");
}

TEST(KeptUnits, BlocksNoUnitHoldsAreLetGoOfAsTheTableGrows)
{
    KeptUnits kept;
    const UnitRef metre = customUnit("metre");
    CompoundUnit held(metre, 1);
    kept.share(held);
    std::weak_ptr<const UnitDef> firstGone;
    for (int k = 0; k < 1000; ++k) {
        const UnitRef unit = customUnit("unit" + std::to_string(k));
        if (k == 0)
            firstGone = unit;
        CompoundUnit passing(unit, 1);
        kept.share(passing);
        kept.prune();
        EXPECT_LE(kept.size(), 128u) << "after " << k + 1 << " units";
    }
    EXPECT_TRUE(firstGone.expired());
    kept.pruneNow();
    EXPECT_EQ(kept.size(), 1u);
    // The unit still held keeps its block.
    CompoundUnit again(metre, 1);
    kept.share(again);
    EXPECT_EQ(blockOf(again), blockOf(held));
}

TEST(KeptUnits, LinesOfOneUnitShareItsBlockInAKeptSheet)
{
    const EvalContext context = sheetContext();
    devev::IncrementalEvaluator sheet;
    std::u16string text = joinLines({"5 m", "3 m", "x = 2 m", "4 km", "7 m"});
    sheet.update(text, context);
    EXPECT_EQ(blockOf(unitOfLine(sheet, 0)), blockOf(unitOfLine(sheet, 1)));
    EXPECT_EQ(blockOf(unitOfLine(sheet, 0)), blockOf(unitOfLine(sheet, 2)));
    EXPECT_NE(blockOf(unitOfLine(sheet, 0)), blockOf(unitOfLine(sheet, 3)));

    // A line read again after an edit takes the block the others hold.
    text = joinLines({"5 m", "3 m", "x = 2 m", "4 km", "8 m"});
    sheet.update(text, context);
    EXPECT_EQ(sheet.lastChange().evaluated, 1u);
    EXPECT_EQ(blockOf(unitOfLine(sheet, 4)), blockOf(unitOfLine(sheet, 0)));
}

TEST(KeptUnits, AUnitDefinedTwiceInAKeptSheetStaysTwoUnits)
{
    const EvalContext context = sheetContext();
    devev::IncrementalEvaluator sheet;
    const std::u16string text = joinLines({"1 crate = 12 kg", "2 crates", "4 crates",
                                           "1 crate = 13 kg", "3 crates", "3 crates to kg"});
    sheet.update(text, context);
    EXPECT_EQ(blockOf(unitOfLine(sheet, 1)), blockOf(unitOfLine(sheet, 2)));
    EXPECT_NE(blockOf(unitOfLine(sheet, 1)), blockOf(unitOfLine(sheet, 4)));
    EXPECT_NE(unitOfLine(sheet, 1).parts()[0].unit, unitOfLine(sheet, 4).parts()[0].unit);
    EXPECT_EQ(describe(sheet.outcome(5)), "39 kg");

    const DocumentEvaluator whole(context);
    const std::vector<LineOutcome> expected = whole.evaluate(text);
    const auto difference = firstDifference(text, expected, sheet.sheetOutcomes(),
                                            whole.grandTotals(expected), sheet.grandTotals());
    EXPECT_FALSE(difference) << *difference;
}

TEST(KeptUnits, AKeptSheetAnswersAsAWholeEvaluationThatSharesNothing)
{
    // The benchmark sheet, twice over and with a unit defined on it twice: every outcome and
    // total as a whole evaluation gives them, each line with its own unit, and far fewer blocks
    // than lines with a unit.
    const EvalContext context = sheetContext();
    const std::u16string fixture = fixtureSheet();
    ASSERT_FALSE(fixture.empty());
    const std::u16string text = u"1 crate = 12 kg\n5 crates\n" + fixture
                                + u"\n1 crate = 13 kg\n5 crates\n5 crates to kg\n" + fixture;
    devev::IncrementalEvaluator sheet;
    sheet.update(text, context);

    const DocumentEvaluator whole(context);
    const std::vector<LineOutcome> expected = whole.evaluate(text);
    const auto difference = firstDifference(text, expected, sheet.sheetOutcomes(),
                                            whole.grandTotals(expected), sheet.grandTotals());
    ASSERT_FALSE(difference) << *difference;

    std::size_t withUnit = 0;
    std::set<const UnitPower *> blocks;
    for (std::size_t k = 0; k < sheet.lineCount(); ++k) {
        const LineOutcome &outcome = sheet.outcome(k);
        if (!outcome.value || !outcome.value->quantity()
            || outcome.value->quantity()->unit.isNone())
            continue;
        ++withUnit;
        blocks.insert(blockOf(outcome.value->quantity()->unit));
    }
    EXPECT_GT(withUnit, 4 * blocks.size());
    EXPECT_EQ(blocks.size(), sheet.sharedUnitCount());
}

TEST(KeptUnits, AKeptSheetHoldsTheUnitsOfManyEditsOnlyWhileItsLinesDo)
{
    // Every reading of a definition makes a unit of its own: a thousand edits, a thousand units.
    const EvalContext context = sheetContext();
    devev::IncrementalEvaluator sheet;
    std::u16string text = joinLines({"1 crate = 12 kg", "2 crates", "5 m", "3 s"});
    sheet.update(text, context);
    const std::weak_ptr<const UnitDef> firstCrate = unitOfLine(sheet, 1).parts()[0].unit;
    for (int k = 0; k < 1000; ++k) {
        text = joinLines({"1 crate = " + std::to_string(13 + k) + " kg", "2 crates", "5 m", "3 s"});
        sheet.update(text, context);
        ASSERT_LE(sheet.sharedUnitCount(), 128u) << "after " << k + 1 << " edits";
    }
    EXPECT_TRUE(firstCrate.expired());
    const DocumentEvaluator whole(context);
    const std::vector<LineOutcome> expected = whole.evaluate(text);
    EXPECT_FALSE(firstDifference(text, expected, sheet.sheetOutcomes(), whole.grandTotals(expected),
                                 sheet.grandTotals()));
}

} // namespace
} // namespace devev::testing
