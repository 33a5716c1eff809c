// The sheet kept between edits: after every edit and every change of the clock, the rates or the
// settings, its outcomes and totals are exactly those of a whole evaluation of the same text, and
// it reads again only the lines the change reaches.

#include "SheetTestSupport.h"
#include "document/IncrementalEvaluator.h"
#include "testsupport/SheetEdits.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <thread>
#include <utility>

namespace devev::testing {
namespace {

class IncrementalEvaluator : public ::testing::Test
{
protected:
    // Evaluates the text incrementally and as a whole, and fails at the first difference.
    void expectSameAsWhole(const std::string &after)
    {
        evaluate();
        expectMatchesWhole(after);
    }

    // Fails at the first difference between the sheet as it stands and a whole evaluation.
    void expectMatchesWhole(const std::string &after)
    {
        const DocumentEvaluator whole(context);
        const std::vector<LineOutcome> expected = whole.evaluate(text);
        const auto difference = firstDifference(text, expected, sheet.sheetOutcomes(),
                                                whole.grandTotals(expected), sheet.grandTotals());
        ASSERT_FALSE(difference) << "after " << after << ": " << *difference;
    }

    void setLines(const std::vector<std::string> &lines)
    {
        text = joinLines(lines);
        sheet.update(text, context);
    }

    void replaceLine(std::size_t line, std::u16string_view with)
    {
        const auto [start, end] = lineBounds(text, line);
        text.replace(start, end - start, with);
    }

    const devev::IncrementalEvaluator::Change &update() { return sheet.update(text, context); }

    // An update told the edit from `before` to the text, which reads again at most `clockReads`
    // lines for the clock.
    const devev::IncrementalEvaluator::Change &updateEdited(const std::u16string &before,
                                                            std::size_t clockReads)
    {
        const std::size_t limit = std::min(before.size(), text.size());
        const auto prefix = static_cast<std::size_t>(
            std::mismatch(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(limit),
                          text.begin())
                .first
            - before.begin());
        const auto suffix = static_cast<std::size_t>(
            std::mismatch(before.rbegin(),
                          before.rbegin() + static_cast<std::ptrdiff_t>(limit - prefix),
                          text.rbegin())
                .first
            - before.rbegin());
        return sheet.updateEdited(text, prefix, suffix, context, clockReads);
    }

    // The text is copied by the sheet, or borrowed from a copy this test keeps, as the window's
    // results do, until the evaluation after.
    void evaluate()
    {
        if (!borrowing) {
            sheet.update(text, context);
            return;
        }
        std::u16string before = std::exchange(borrowed, text);
        sheet.updateBorrowing(borrowed, context);
        // The text before is the caller's to change now: a sheet still reading it reads this.
        std::fill(before.begin(), before.end(), u'#');
    }

    void runRandomSessions();

    std::string answerOf(std::size_t line) const { return describe(sheet.outcome(line)); }

    EvalContext context = sheetContext();
    std::u16string text;
    devev::IncrementalEvaluator sheet;
    bool borrowing = false;
    std::u16string borrowed;
};

} // namespace

// Under the sanitizers every step costs tens of times more: a quarter of the steps there.
#if defined(__SANITIZE_ADDRESS__)
constexpr int stepsDivisor = 4;
#else
constexpr int stepsDivisor = 1;
#endif

namespace {

// An editing session: the text it starts from, its seed, its number of steps and their sizes.
struct EditingSession
{
    std::u16string start;
    std::uint32_t seed;
    int steps;
    SheetSteps::Sizes sizes = SheetSteps::Sizes::small;
};

// What a paste may insert: the lines of the dependent sheet and of the fixture.
std::vector<std::u16string> pastableLines(const std::u16string &fixture)
{
    std::vector<std::u16string> pasted = dependentSheetLines();
    for (const std::u16string_view line : splitLines(fixture))
        pasted.emplace_back(line);
    return pasted;
}

} // namespace

void IncrementalEvaluator::runRandomSessions()
{
    const std::u16string fixture = fixtureSheet();
    ASSERT_FALSE(fixture.empty());
    const std::vector<std::u16string> pasted = pastableLines(fixture);
    const std::vector<EditingSession> sessions = {
        {dependentSheet(), 1, 150},
        {dependentSheet(), 2, 150},
        {u"", 3, 120},
        {fixture, 4, 10},
    };
    for (const EditingSession &session : sessions) {
        SCOPED_TRACE("seed " + std::to_string(session.seed));
        sheet = devev::IncrementalEvaluator();
        context = sheetContext();
        text = session.start;
        expectSameAsWhole("the first evaluation");
        std::mt19937 generator(session.seed);
        SheetSteps steps([&] { return static_cast<std::uint32_t>(generator()); }, pasted);
        for (int n = 0; n < session.steps / stepsDivisor && !HasFatalFailure(); ++n) {
            const SheetStep step = steps.next(text);
            applyToText(step, text);
            applyToContext(step, context);
            expectSameAsWhole("step " + std::to_string(n + 1));
        }
    }
}

TEST_F(IncrementalEvaluator, EveryOutcomeEqualsAWholeEvaluationAfterRandomEdits)
{
    runRandomSessions();
}

// The sheet moves between edits: to another object, back over one that holds a sheet of its own,
// and to a thread that evaluates an edit there, as the window has edits evaluated. Its lines go
// with it, and stay those of a whole evaluation through edits of many lines and of the whole text.
TEST_F(IncrementalEvaluator, ASheetMovedBetweenEditsEvaluatesAsAWholeEvaluation)
{
    const std::vector<std::u16string> pasted = pastableLines(fixtureSheet());
    text = dependentSheet();
    expectSameAsWhole("the first evaluation");
    std::mt19937 generator(31);
    SheetSteps steps([&] { return static_cast<std::uint32_t>(generator()); }, pasted,
                     SheetSteps::Sizes::large);
    for (int n = 0; n < 120 / stepsDivisor && !HasFatalFailure(); ++n) {
        const SheetStep step = steps.next(text);
        applyToText(step, text);
        applyToContext(step, context);
        if (n % 3 == 0) {
            auto moved = std::make_unique<devev::IncrementalEvaluator>(std::move(sheet));
            sheet = devev::IncrementalEvaluator();
            sheet.update(dependentSheet(), context);
            moved->update(text, context);
            sheet = std::move(*moved);
            moved.reset();
        } else if (n % 3 == 1) {
            devev::IncrementalEvaluator there;
            std::thread([&] {
                there = std::move(sheet);
                there.update(text, context);
            }).join();
            sheet = std::move(there);
        }
        expectSameAsWhole("step " + std::to_string(n + 1));
    }
}

// Told where each edit lies, as the editor tells it, the sheet neither compares with nor keeps the
// text before: its caller edits that text in place. The span it is told is the edit's, or wider
// by a few units on either side, or that of several edits made before one evaluation, and the
// text of each evaluation is scribbled over once it returns. Small and large edits (many lines,
// the whole sheet, undo and redo) over a sheet past several checkpoints.
TEST_F(IncrementalEvaluator, ASheetToldWhereEditsLieEvaluatesAsAWholeEvaluation)
{
    const std::u16string fixture = fixtureSheet();
    ASSERT_FALSE(fixture.empty());
    const std::vector<std::u16string> pasted = pastableLines(fixture);
    const std::vector<EditingSession> sessions = {
        {dependentSheet(), 21, 150, SheetSteps::Sizes::small},
        {u"", 22, 100, SheetSteps::Sizes::small},
        {dependentSheet(), 23, 100, SheetSteps::Sizes::large},
        {fixture, 24, 16, SheetSteps::Sizes::large},
        {fixture, 25, 16, SheetSteps::Sizes::small},
    };
    for (const EditingSession &session : sessions) {
        SCOPED_TRACE("seed " + std::to_string(session.seed));
        sheet = devev::IncrementalEvaluator();
        context = sheetContext();
        text = session.start;
        std::u16string told = text;
        sheet.update(told, context);
        sheet.dropText();
        std::mt19937 generator(session.seed);
        const auto below
            = [&](std::uint32_t n) { return static_cast<std::size_t>(generator() % n); };
        SheetSteps steps([&] { return static_cast<std::uint32_t>(generator()); }, pasted,
                         session.sizes);
        // The units at either end unchanged since the last evaluation.
        std::size_t prefix = text.size();
        std::size_t suffix = text.size();
        for (int n = 0; n < session.steps / stepsDivisor && !HasFatalFailure(); ++n) {
            const SheetStep step = steps.next(text);
            const std::u16string before = text;
            applyToText(step, text);
            applyToContext(step, context);
            const std::size_t limit = std::min(before.size(), text.size());
            std::size_t same = static_cast<std::size_t>(
                std::mismatch(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(limit),
                              text.begin())
                    .first
                - before.begin());
            std::size_t sameEnd = static_cast<std::size_t>(
                std::mismatch(before.rbegin(),
                              before.rbegin() + static_cast<std::ptrdiff_t>(limit - same),
                              text.rbegin())
                    .first
                - before.rbegin());
            // Wider than the edit now and then, as a replacement of a range with itself is.
            same -= std::min(same, below(3) == 0 ? below(4) : 0);
            sameEnd -= std::min(sameEnd, below(3) == 0 ? below(4) : 0);
            prefix = std::min(prefix, same);
            suffix = std::min(suffix, sameEnd);
            // Now and then several edits before one evaluation.
            if (below(4) == 0 && n + 1 < session.steps / stepsDivisor)
                continue;
            std::fill(told.begin(), told.end(), u'#');
            told = text;
            sheet.updateEdited(told, prefix, suffix, context);
            prefix = suffix = text.size();
            std::fill(told.begin(), told.end(), u'#');
            const DocumentEvaluator whole(context);
            const std::vector<LineOutcome> expected = whole.evaluate(text);
            const auto difference
                = firstDifference(text, expected, sheet.sheetOutcomes(),
                                  whole.grandTotals(expected), sheet.grandTotals());
            ASSERT_FALSE(difference) << "after step " << n + 1 << ": " << *difference;
        }
    }
}

// An update that is not told its change, after one that was, has no text to compare with: it
// reads every line afresh rather than compare with text that may have changed since.
TEST_F(IncrementalEvaluator, AnUpdateNotToldItsChangeAfterOneThatWasReadsEveryLine)
{
    std::u16string told = dependentSheet();
    sheet.update(told, context);
    text = told;
    replaceLine(1, u"x = 41");
    told = text;
    EXPECT_FALSE(sheet.updateEdited(told, 0, 0, context).whole);
    std::fill(told.begin(), told.end(), u'#');
    replaceLine(2, u"x + 2");
    EXPECT_TRUE(update().whole);
    expectSameAsWhole("an edit after a told one");
}

// Borrowing the text, the sheet compares each edit with the text it last evaluated, which only
// the caller holds; a new copy each time, so that a stale borrow would read other text.
TEST_F(IncrementalEvaluator, ASheetBorrowingItsTextEvaluatesAsOneThatCopiesIt)
{
    borrowing = true;
    runRandomSessions();
}

// A sheet evaluated with its own copy (as on a thread of its own) lets go of it for the caller's
// copy of the same text, and compares the next edit with that.
TEST_F(IncrementalEvaluator, ASheetThatCopiedItsTextBorrowsTheSameTextAfterwards)
{
    text = dependentSheet();
    sheet.update(text, context);
    borrowed = text;
    sheet.borrowText(borrowed);
    borrowing = true;
    replaceLine(1, u"x = 41");
    expectSameAsWhole("an edit after the borrow");
    std::u16string other = u"1 + 1";
    sheet.borrowText(other);
    replaceLine(2, u"x + 2");
    expectSameAsWhole("a different text not borrowed");
}

// A heading too long for a packed highlight's length keeps its whole colour, and the highlights
// of the lines below it stand where those lines start.
TEST_F(IncrementalEvaluator, AHeadingLongerThanAPackedHighlightIsColouredWhole)
{
    const std::size_t headingLength = (std::size_t{1} << 24) + 2;
    text = u"Cost: 5\n#" + std::u16string(headingLength - 1, u'x') + u"\nFee: 2 + 3";
    expectSameAsWhole("a long heading");
    EXPECT_EQ(
        sheet.outcome(1).highlights,
        (std::vector<Highlight>{{{0, static_cast<std::int64_t>(headingLength)}, Role::comment}}));
    const std::vector<LineOutcome> outcomes = sheet.sheetOutcomes();
    const auto below = static_cast<std::int64_t>(8 + headingLength + 1);
    EXPECT_EQ(
        outcomes[1].highlights,
        (std::vector<Highlight>{{{8, static_cast<std::int64_t>(headingLength)}, Role::comment}}));
    ASSERT_FALSE(outcomes[2].highlights.empty());
    EXPECT_EQ(outcomes[2].highlights[0], (Highlight{{below, 5}, Role::label}));
}

// The sheet keeps where its lines start in 32 bits: in a text as long as the largest sheet the
// window edits (a 10 MiB file, one UTF-16 unit a byte at most), lines near its end stand where
// they start, and an edit at the top moves every start below it by its length either way.
TEST_F(IncrementalEvaluator, LinesOfTheLargestEditableSheetStandWhereTheyStart)
{
    constexpr std::size_t largestEditable = 10 * 1024 * 1024;
    // Lines too long to calculate cost no more than a look at their length.
    const std::u16string longLine(maxCalculatedLineLength + 1, u'x');
    while (text.size() < largestEditable)
        text += u"Cost: 5 + 2\n" + longLine + u"\n";
    text.resize(largestEditable - 6);
    text += u"\n3 * 4";
    ASSERT_EQ(text.size(), largestEditable);
    expectSameAsWhole("the whole sheet");
    const std::size_t last = sheet.lineCount() - 1;
    EXPECT_EQ(sheet.lineStart(last), static_cast<std::int64_t>(largestEditable - 5));
    EXPECT_EQ(answerOf(last), "12");

    const std::u16string before = text;
    text.insert(0, u"Tax: 1\n");
    updateEdited(before, 0);
    expectMatchesWhole("a line inserted at the top");
    EXPECT_EQ(sheet.lineStart(last + 1), static_cast<std::int64_t>(largestEditable + 2));

    const std::u16string inserted = text;
    text.erase(0, 7 + 12);
    updateEdited(inserted, 0);
    expectMatchesWhole("two lines removed at the top");
    EXPECT_EQ(sheet.lineStart(last - 1), static_cast<std::int64_t>(largestEditable - 17));
    EXPECT_EQ(sheet.outcome(last - 1).range, (TextRange{0, 5}));
}

TEST_F(IncrementalEvaluator, TypingInALineReadsOnlyWhatTheEditReaches)
{
    text = fixtureSheet();
    update();
    // "Item 85: 5 combinations 2" in the first block becomes "6 combinations 2": the line, and
    // the summary row of its block, which totals it; the blocks below keep their outcomes.
    const auto [start, end] = lineBounds(text, 5);
    ASSERT_EQ(text.substr(start, end - start), u"Item 85: 5 combinations 2");
    text[start + 9] = u'6';
    const auto &change = update();
    EXPECT_FALSE(change.whole);
    EXPECT_EQ(change.first, 5u);
    EXPECT_EQ(change.removed, 1u);
    EXPECT_EQ(change.inserted, 1u);
    EXPECT_EQ(change.evaluated, 2u);
    EXPECT_EQ(change.answers, (std::vector<std::size_t>{5}));
    EXPECT_EQ(answerOf(5), "15");
    expectSameAsWhole("the edit");

    // Typing in a comment changes its colours, not an answer.
    const auto [cStart, cEnd] = lineBounds(text, 12);
    ASSERT_EQ(text.substr(cStart, cEnd - cStart), u"time in uk // checked");
    text.insert(cEnd, u"!");
    const auto &comment = update();
    EXPECT_EQ(comment.evaluated, 1u);
    EXPECT_TRUE(comment.answers.empty());
    EXPECT_EQ(comment.highlights, (std::vector<std::size_t>{12}));
    EXPECT_FALSE(comment.totals);
}

TEST_F(IncrementalEvaluator, ANameChangedAboveReadsAgainOnlyTheLinesThatUseIt)
{
    std::vector<std::string> lines = {"rate = 5"};
    for (int i = 0; i < 200; ++i)
        lines.push_back(std::to_string(i) + " km");
    lines.push_back("rate * 2");
    lines.push_back("rate + 1");
    setLines(lines);
    EXPECT_EQ(answerOf(201), "10");

    replaceLine(0, u"rate = 6");
    const auto &change = update();
    EXPECT_EQ(change.evaluated, 3u);
    EXPECT_EQ(change.answers, (std::vector<std::size_t>{0, 201, 202}));
    EXPECT_EQ(answerOf(201), "12");
    EXPECT_EQ(answerOf(202), "7");
    expectSameAsWhole("renaming");

    // The name goes: the lines below that used it fail.
    replaceLine(0, u"rat = 6");
    update();
    EXPECT_EQ(sheet.outcome(201).kind, LineOutcome::Kind::error);
    expectSameAsWhole("removing the name");
}

TEST_F(IncrementalEvaluator, ANameDefinedAboveReachesTheLinesThatAskedForItInVain)
{
    // No named value at all yet, then one.
    setLines({"5 km", "", "x * 2"});
    EXPECT_EQ(sheet.outcome(2).kind, LineOutcome::Kind::error);
    text.insert(0, u"x = 4\n");
    update();
    EXPECT_EQ(answerOf(3), "8");
    expectSameAsWhole("the first name");

    // Named values, but not this one, then this one too; and a unit likewise.
    setLines({"a = 1", "5 km", "", "y * 2", "3 boxes"});
    text.insert(0, u"y = 5\n1 box = 2 kg\n");
    update();
    EXPECT_EQ(answerOf(5), "10");
    EXPECT_EQ(answerOf(6), "3 custom:box");
    expectSameAsWhole("the second name");
}

TEST_F(IncrementalEvaluator, AUnitDefinedAgainAboveChangesItsConversionsBelow)
{
    // The unit keeps its name, so only its size tells the two definitions apart.
    setLines({"1 crate = 12 kg", "w = 5 crates", "w to kg", "crates"});
    EXPECT_EQ(answerOf(2), "60 kg");
    replaceLine(0, u"1 crate = 13 kg");
    update();
    EXPECT_EQ(answerOf(2), "65 kg");
    expectSameAsWhole("the new definition");
}

// The sheet's answers share their units: answers in a unit of one name defined twice keep each
// its own definition, in the lines that refer to them and in the grand totals.
TEST_F(IncrementalEvaluator, AnswersInAUnitDefinedTwiceKeepTheirOwnDefinition)
{
    setLines({"1 crate = 12 kg", "2 crates", "1 crate = 13 kg", "2 crates", "line2 to kg",
              "line4 to kg"});
    EXPECT_EQ(answerOf(4), "24 kg");
    EXPECT_EQ(answerOf(5), "26 kg");
    expectSameAsWhole("two definitions");
    replaceLine(3, u"3 crates");
    update();
    EXPECT_EQ(answerOf(5), "39 kg");
    expectSameAsWhole("an answer in the second definition");
    replaceLine(2, u"1 crate = 12 kg");
    update();
    EXPECT_EQ(answerOf(5), "36 kg");
    expectSameAsWhole("the definitions made the same");
}

TEST_F(IncrementalEvaluator, LinesBelowAnEditSeeWhatTheirNumberAndPlaceNowGiveThem)
{
    setLines({"10", "20", "line1 + line2", "* 2", "line9", "random number between 1 and 1000000",
              "ans"});
    EXPECT_EQ(answerOf(2), "30");
    EXPECT_EQ(answerOf(3), "60");
    EXPECT_EQ(describe(sheet.outcome(4)), "error: There is no line 9");
    const std::string drawn = answerOf(5);

    // A line inserted at the top: every reference now names another line, and the random number
    // is drawn for another line number.
    text.insert(0, u"5\n");
    update();
    EXPECT_EQ(answerOf(3), "15");
    EXPECT_EQ(answerOf(4), "30");
    EXPECT_NE(answerOf(6), drawn);
    expectSameAsWhole("the inserted line");

    // A line added at the end: line 9 now exists, below the line that names it.
    text += u"\n1";
    update();
    EXPECT_EQ(describe(sheet.outcome(5)), "error: line9 is below this line");
    expectSameAsWhole("the added line");

    // The line above a continuation changes.
    replaceLine(3, u"line1");
    update();
    EXPECT_EQ(answerOf(4), "10");
    expectSameAsWhole("the line above the continuation");
}

// Below an edit whose effects end early (a blank line ends the block, a later answer replaces
// "ans"), a line that watches the last answer, another line, its own number or the clock is
// still reached, however far down it stands.
TEST_F(IncrementalEvaluator, LinesThatWatchWhatAnEditChangesAreReachedFarBelowIt)
{
    struct Case
    {
        std::vector<std::string> lines;
        std::u16string firstLine;
        double clockMoves;
        std::string lastAnswer;
    };
    const std::vector<Case> cases = {
        {{"10", "", "ans * 2"}, u"11", 0, "22"},
        {{"10", "", "7", "line1 * 2"}, u"11", 0, "22"},
        {{"10", "", "7", "now"}, u"11", 1, "clock 36001"},
        {{"10", "", "7", "random number between 1 and 1000000"}, u"# notes\n10", 0, ""},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.lines.back());
        context = sheetContext();
        setLines(test.lines);
        const std::string before = answerOf(test.lines.size() - 1);
        replaceLine(0, test.firstLine);
        context.now = Instant(context.now.secondsSince1970 + test.clockMoves);
        update();
        const std::string after = answerOf(sheet.lineCount() - 1);
        if (test.lastAnswer.empty())
            EXPECT_NE(after, before);
        else
            EXPECT_EQ(after, test.lastAnswer);
        expectSameAsWhole("the edit");
    }
}

TEST_F(IncrementalEvaluator, SummaryRowsFollowTheRowsOfTheirBlock)
{
    setLines({"10", "20", "Total", "Count", "", "5", "Total"});
    EXPECT_EQ(answerOf(2), "30 [summary]");
    replaceLine(1, u"25");
    update();
    EXPECT_EQ(answerOf(2), "35 [summary]");
    EXPECT_EQ(answerOf(6), "5 [summary]");
    expectSameAsWhole("a row");

    // A blank line splits the block; a row in place of the next blank line joins two blocks.
    text.insert(lineBounds(text, 1).first, u"\n");
    update();
    EXPECT_EQ(answerOf(3), "25 [summary]");
    expectSameAsWhole("the split");
    replaceLine(5, u"7");
    update();
    EXPECT_EQ(answerOf(7), "37 [summary]");
    expectSameAsWhole("joining the blocks");

    // An error row makes the totals fail with its line number, which moves with it.
    replaceLine(2, u"10 +* 2");
    update();
    EXPECT_EQ(describe(sheet.outcome(3)), "error: line3 has an error [summary]");
    expectSameAsWhole("an error row");
    text.insert(0, u"# costs\n");
    update();
    EXPECT_EQ(describe(sheet.outcome(4)), "error: line4 has an error [summary]");
    expectSameAsWhole("moving the failing block");
}

TEST_F(IncrementalEvaluator, TheClockReadsAgainOnlyTheLinesItCanChange)
{
    setLines({"today", "June 4", "next friday", "now", "time in Tokyo", "3pm Tokyo", "5 km",
              "seconds since 9am", "tomorrow"});
    // Half a second later: the lines that read the instant itself.
    context.now = Instant(context.now.secondsSince1970 + 0.5);
    auto change = update();
    EXPECT_EQ(change.answers, (std::vector<std::size_t>{4, 7}));
    EXPECT_EQ(change.evaluated, 2u);
    expectSameAsWhole("half a second");

    // Into the next second: "now" too.
    context.now = Instant(context.now.secondsSince1970 + 1);
    change = update();
    EXPECT_EQ(change.answers, (std::vector<std::size_t>{3, 4, 7}));
    expectSameAsWhole("a second");

    // A day later: every line that read the clock is read again; "next friday" and "June 4" stay.
    context.now = Instant(context.now.secondsSince1970 + 86400);
    change = update();
    EXPECT_EQ(change.evaluated, 8u);
    EXPECT_EQ(change.answers, (std::vector<std::size_t>{0, 4, 5, 8}));
    expectSameAsWhole("a day");
}

// An update allowed a few clock readings reads the first lines whose readings no longer hold,
// and the lines that read what they hand down; the lines below keep their outcomes until a later
// update, at the same instant, reads them. Lines that lie far apart are read fewer at a time.
TEST_F(IncrementalEvaluator, AnUpdateAllowedAFewClockReadingsReadsTheFirstLinesThatShowTheTime)
{
    setLines(
        {"now", "5", "seconds since 9am", "time in Tokyo", "t = now", "t + 1 hour", "7", "now"});
    const std::vector<std::string> before = describeAll(sheet.sheetOutcomes());
    context.now = Instant(context.now.secondsSince1970 + 1.5);
    std::u16string same = text;

    auto change = updateEdited(same, 2);
    EXPECT_EQ(change.evaluated, 2u);
    EXPECT_EQ(change.answers, (std::vector<std::size_t>{0, 2}));
    EXPECT_TRUE(sheet.clockPending());
    EXPECT_EQ(answerOf(3), before[3]);
    EXPECT_EQ(answerOf(5), before[5]);

    // "t = now" hands down a new value: "t + 1 hour" is read with it.
    change = updateEdited(same, 2);
    EXPECT_EQ(change.evaluated, 3u);
    EXPECT_EQ(change.answers, (std::vector<std::size_t>{3, 4, 5}));
    EXPECT_TRUE(sheet.clockPending());
    EXPECT_EQ(answerOf(7), before[7]);

    change = updateEdited(same, 2);
    EXPECT_EQ(change.answers, (std::vector<std::size_t>{7}));
    EXPECT_FALSE(sheet.clockPending());
    expectMatchesWhole("the last share");

    // At another instant again nothing is pending: an update that reads nothing for the clock.
    change = updateEdited(same, 2);
    EXPECT_EQ(change.evaluated, 0u);

    // Two lines that show the time, too far apart to walk from one to the other in one update
    // allowed two readings.
    std::vector<std::string> apart = {"now"};
    for (int n = 1; n < 300; ++n)
        apart.push_back(std::to_string(n) + " km");
    apart.push_back("now");
    setLines(apart);
    context.now = Instant(context.now.secondsSince1970 + 1.5);
    same = text;
    EXPECT_EQ(updateEdited(same, 2).answers, (std::vector<std::size_t>{0}));
    EXPECT_TRUE(sheet.clockPending());
    // Lines deleted above the line left unread move it up; it is read where it now stands.
    const std::size_t from = lineBounds(text, 1).first;
    text.erase(from, lineBounds(text, 11).first - from);
    EXPECT_EQ(updateEdited(same, 2).answers, (std::vector<std::size_t>{1, 290}));
    EXPECT_FALSE(sheet.clockPending());
    expectMatchesWhole("the lines far apart");
}

// A long sheet's clock caught up a share of its lines at a time, with edits between the shares
// (keys typed, lines pasted and deleted, a name that lines showing the time use changed, the
// clock moving again, rates coming): once no line is left to read, the outcomes and the totals
// are exactly those of a whole evaluation at the last instant.
TEST_F(IncrementalEvaluator, AClockCaughtUpInSharesWithEditsBetweenEndsAsAWholeEvaluation)
{
    const std::u16string fixture = fixtureSheet();
    ASSERT_FALSE(fixture.empty());
    // Every 250 lines, lines that hand down what they read from the clock, and lines that read it
    // from them.
    const std::vector<std::u16string> clockLines
        = {u"start = now",   u"start + 2 hours", u"offset = 3 minutes",
           u"now + offset",  u"ans + 1 minute",  u"time in Tokyo",
           u"today + 1 day", u"Total",           u""};
    std::u16string longSheet;
    std::size_t count = 0;
    for (int copy = 0; copy < 3; ++copy) {
        for (const std::u16string_view line : splitLines(fixture)) {
            if (count++ % 250 == 0) {
                for (const std::u16string &clockLine : clockLines)
                    longSheet += clockLine + u"\n";
            }
            longSheet += std::u16string(line) + u"\n";
        }
    }
    longSheet.pop_back();
    const std::vector<std::u16string> pasted = pastableLines(fixture);

    struct Session
    {
        std::uint32_t seed;
        std::size_t clockReads;
        // How many of the updates, in four, follow an edit.
        std::uint32_t editsInFour;
        // Whether the clock moves again now and then, and the rates and settings change, which
        // read every line afresh.
        bool contextChanges;
    };
    const std::vector<Session> sessions = {
        {31, 1, 1, false}, {32, 5, 2, false}, {33, 40, 1, false},
        {34, 5, 0, false}, {35, 3, 2, true},  {36, 20, 1, true},
    };
    for (const Session &session : sessions) {
        SCOPED_TRACE("seed " + std::to_string(session.seed));
        sheet = devev::IncrementalEvaluator();
        context = sheetContext();
        text = longSheet;
        update();
        // A day and a second and a half on: every line that read the clock no longer reads the
        // same.
        context.now = Instant(context.now.secondsSince1970 + 86400 + 1.5);
        std::mt19937 generator(session.seed);
        const auto below
            = [&](std::uint32_t n) { return static_cast<std::uint32_t>(generator() % n); };
        SheetSteps steps([&] { return static_cast<std::uint32_t>(generator()); }, pasted);
        int shares = 0;
        for (int n = 0; n < 4000; ++n) {
            const std::u16string before = text;
            if (below(4) < session.editsInFour) {
                const std::size_t offset = text.find(u"offset = ");
                if (below(4) == 0 && offset != std::u16string::npos) {
                    text.replace(offset + 9, 1, std::u16string(1, u'1' + below(9)));
                } else {
                    SheetStep step = steps.next(text);
                    while (!session.contextChanges && !step.changesText())
                        step = steps.next(text);
                    applyToText(step, text);
                    applyToContext(step, context);
                }
            }
            updateEdited(before, session.clockReads);
            if (!sheet.clockPending())
                break;
            ++shares;
        }
        ASSERT_FALSE(sheet.clockPending());
        if (session.clockReads < 40) {
            EXPECT_GT(shares, 10);
        }
        expectMatchesWhole("the catch-up");
    }
}

TEST_F(IncrementalEvaluator, AnotherContextReadsEveryLine)
{
    setLines({"$5 to EUR", "1 em to px", "4/5/2024"});
    context.rates = makeRates({{"EUR", 0.5}});
    EXPECT_TRUE(update().whole);
    EXPECT_EQ(answerOf(0), "2.5 EUR");
    expectSameAsWhole("the rates");
    context.emBasePixels = 20;
    EXPECT_TRUE(update().whole);
    expectSameAsWhole("the em base");
    context.monthFirstDates = false;
    EXPECT_TRUE(update().whole);
    expectSameAsWhole("the date order");
    EXPECT_FALSE(update().whole);
}

} // namespace devev::testing
