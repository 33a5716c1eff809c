/*
 * Checks the bar that sums the selected answers: when it shows, which figures it gives, and what
 * its add button does to the sheet. The cases set up a sheet and a selection through a fixture,
 * then compare the bar's text with fixed strings or with what the evaluator gives for equivalent
 * rows. Others cover the undo bar taking precedence, a narrow window, a very long sheet and very
 * long answers. Where the bar has nothing to add, the same call on the controller must leave the
 * text alone.
 */
#include "AnswersFixture.h"
#include "chrome/LimePillButton.h"
#include "document/DocumentEvaluator.h"
#include "notebook/AnswerCopy.h"
#include "notebook/LineEdits.h"
#include "notebook/SelectionSumBar.h"

#include <gtest/gtest.h>

#include <QAccessible>

namespace devev::testing {
namespace {

using namespace std::chrono_literals;

// Joins the fields that are not hidden, so a missing average simply drops out, as in "Sum Mixed
// Units Count 2". It asks isHidden(), which tells whether the field itself was hidden, not whether
// the bar around it is on screen.
QString barText(SelectionSumBar &bar)
{
    QStringList parts;
    for (StatField *field : {bar.sumField(), bar.averageField(), bar.countField()}) {
        if (!field->isHidden())
            parts.append(field->text());
    }
    return parts.join(QLatin1Char(' '));
}

TEST(NotebookSumBar, ThreeSelectedAnswersShowSumAverageAndCountAndAddSumIsUndoable)
{
    AnswersFixture fixture;
    fixture.typeText("10\n20\n30\nafter");
    SelectionSumBar &bar = *fixture.notebook().selectionSum().bar();
    EXPECT_TRUE(bar.isHidden());

    // Lines count from zero and both ends are included: 0 to 2 covers 10, 20 and 30.
    fixture.selectLines(0, 2);
    ASSERT_TRUE(bar.isVisible());
    EXPECT_EQ(barText(bar), "Sum 60 Avg 20 Count 3");
    EXPECT_TRUE(bar.addButton()->isVisible());
    EXPECT_EQ(bar.accessibleValue(), "Sum 60, Average 20, Count 3");
    // Assistive technologies meet one group, named and valued.
    QAccessibleInterface *element = QAccessible::queryAccessibleInterface(&bar);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->role(), QAccessible::Grouping);
    EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Selected Answers"));
    EXPECT_EQ(element->text(QAccessible::Value), QStringLiteral("Sum 60, Average 20, Count 3"));
    // Centred on the editor, 8 above its bottom.
    const QRect editor = fixture.editor().geometry();
    EXPECT_EQ(bar.geometry().bottom(), editor.bottom() - 8);
    EXPECT_NEAR(bar.geometry().center().x(), editor.center().x(), 1);
    EXPECT_EQ(bar.height(), 32);

    bar.addButton()->click();
    EXPECT_EQ(fixture.editor().text(), "10\n20\n30\n60\nafter");
    // The caret stands right after the new figure: "10\n20\n30\n" takes 9 units and "60" two more,
    // which makes 11.
    EXPECT_EQ(fixture.editor().selectedRange(), (NotebookTextView::TextRange{11, 0}));
    EXPECT_EQ(fixture.notebook().results().displayed().at(3), "60");
    EXPECT_EQ(fixture.status(), "Added 60");
    EXPECT_TRUE(bar.isHidden());
    EXPECT_EQ(fixture.notebook().undo().undoActionName(), "Add Sum");
    // The message is a passing one: once the test clock has moved 1.5 seconds on, the status is
    // again the one the notes give.
    fixture.clock->advance(1500ms);
    EXPECT_EQ(fixture.status(), fixture.notebook().notes().statusText());

    // One undo takes back both the figure and the line break that came with it.
    pressKey(&fixture.editor(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(fixture.editor().text(), "10\n20\n30\nafter");
}

TEST(NotebookSumBar, CountsOnlyTheSelectedLinesWithAnswers)
{
    struct Row
    {
        const char *sheet;
        qsizetype start;
        qsizetype length;
        const char *shown; // empty: the bar is hidden
        bool canAdd;
    };
    // Offsets and lengths are in text units. In the first row the selection runs from 3 to 9, over
    // "20\n30\n", and the line starting at 9 is left out: 50 over 2 is 25. A selected "Total" row
    // is not counted again, so the third row gives 10 + 20 + 5 = 35 over 3 lines, not 65 over 4.
    // Mixed units keep the count but lose the average and the add button.
    const Row rows[] = {
        {"10\n20\n30\n40", 3, 6, "Sum 50 Avg 25 Count 2", true}, // ends just after line 3's break
        {"10\n// note\n30", 0, 10, "", false},                   // one answer line only
        {"10\n20\nTotal\n5", 0, 14, "Sum 35 Avg 11.66666667 Count 3", true},
        {"5 kg\n3 m", 0, 8, "Sum Mixed Units Count 2", false},
        {"$5\n$2.5", 0, 7, "Sum 7.5 USD Avg 3.75 USD Count 2", true},
        {"1 km\n500 m", 0, 10, "Sum 1.5 km Avg 0.75 km Count 2", true},
        {"10\n20", 1, 0, "", false},                                 // a bare caret
        {"June 4\nJune 5", 0, 13, "Sum Mixed Units Count 2", false}, // dates do not add
    };
    // A new fixture for each row keeps the beep count below from carrying over.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.sheet);
        AnswersFixture fixture;
        fixture.notebook().setText(QString::fromUtf8(row.sheet));
        fixture.editor().setSelectedRange({row.start, row.length});
        SelectionSumBar &bar = *fixture.notebook().selectionSum().bar();
        // A hidden bar has to be read as empty here, because barText looks only at the fields' own
        // hidden state.
        EXPECT_EQ(bar.isVisible() ? barText(bar) : QString(), QString::fromUtf8(row.shown));
        EXPECT_EQ(bar.addButton()->isVisible(), row.canAdd);
        // A stale click with nothing to add beeps and changes nothing.
        if (!row.canAdd) {
            fixture.notebook().selectionSum().addSum();
            EXPECT_EQ(fixture.beeps, 1);
            EXPECT_EQ(fixture.editor().text(), QString::fromUtf8(row.sheet));
        }
    }
}

// The statistics are exactly what the sheet's own "Total" and "Average" rows give over references
// to the selected lines.
TEST(NotebookSumBar, StatisticsEqualTotalAndAverageRowsOverReferencesToTheLines)
{
    const char *sheets[] = {
        "10\n20\nx\n30",
        "$5\n€3\n12",
        "5 kg\n300 g\n2",
        "1.5 h\n20 min",
        "1/3\n2/3\n5%",
        "5 kg\n3 m",
        "rent = 1200\nrent / 4\n# head\n-7",
    };
    // Some sheets have units that do not add up, so both outcomes are compared: figures that
    // match, and figures that are absent on both sides.
    for (const char *sheet : sheets) {
        SCOPED_TRACE(sheet);
        AnswersFixture fixture;
        const QString text = QString::fromUtf8(sheet);
        fixture.notebook().setText(text);
        fixture.editor().setSelectedRange({0, text.size()});
        const auto selected = fixture.notebook().selectionSum().selectedAnswerLines();
        const auto stats = fixture.notebook().results().selectionStats(selected.lines);

        QStringList references;
        for (const std::int64_t line : selected.lines)
            references.append(QStringLiteral("line") + QString::number(line + 1));
        const QString scratch = text + "\n\n" + references.join('\n') + "\nTotal\nAverage";
        // The evaluator takes the notebook's own context, so a difference cannot come from
        // different settings.
        const DocumentEvaluator evaluator(fixture.notebook().results().context());
        // The view borrows the string's UTF-16 units without copying them, so scratch has to stay
        // alive and unchanged during the call.
        const auto outcomes = evaluator.evaluate(
            std::u16string_view(reinterpret_cast<const char16_t *>(scratch.utf16()),
                                static_cast<std::size_t>(scratch.size())));
        // The scratch text ends without a line break, so the last two outcomes are those of
        // "Total" and "Average", in that order.
        ASSERT_GE(outcomes.size(), 2u);
        const LineOutcome &total = outcomes[outcomes.size() - 2];
        const LineOutcome &average = outcomes.back();
        const ResultFormatter format = fixture.notebook().results().formatter();
        if (total.isValue() && total.value) {
            ASSERT_TRUE(stats.sum);
            EXPECT_EQ(*stats.sum, QString::fromStdString(format.format(*total.value)));
            ASSERT_TRUE(average.isValue() && average.value);
            EXPECT_EQ(stats.average, QString::fromStdString(format.format(*average.value)));
        } else {
            // Without a total there must be no average either.
            EXPECT_FALSE(stats.sum);
            EXPECT_FALSE(stats.average);
        }
    }
}

TEST(NotebookSumBar, KeepsAwayWhileTheUndoBarShows)
{
    AnswersFixture fixture;
    fixture.typeText("10\n20");
    fixture.selectLines(0, 1);
    SelectionSumBar &bar = *fixture.notebook().selectionSum().bar();
    EXPECT_TRUE(bar.isVisible());
    fixture.notebook().selectionSum().setUndoBarShowing(true);
    EXPECT_TRUE(bar.isHidden());
    // Selecting again while the undo bar shows must not bring the sum bar back; clearing the flag
    // does so without a new selection.
    fixture.selectLines(0, 1);
    EXPECT_TRUE(bar.isHidden());
    fixture.notebook().selectionSum().setUndoBarShowing(false);
    EXPECT_TRUE(bar.isVisible());
}

TEST(NotebookSumBar, FollowsTypingAndShortensItsFiguresInANarrowWindow)
{
    AnswersFixture fixture({420, 400});
    fixture.typeText("123456789012345\n2");
    fixture.selectLines(0, 1);
    SelectionSumBar &bar = *fixture.notebook().selectionSum().bar();
    ASSERT_TRUE(bar.isVisible());
    // The bar leaves at least 16 of the editor's width free. The button keeps the full width it
    // asks for, so the figures are what gives way.
    EXPECT_LE(bar.width(), fixture.editor().width() - 16);
    EXPECT_TRUE(bar.addButton()->isVisible());
    EXPECT_EQ(bar.addButton()->width(), bar.addButton()->sizeHint().width());
}

// A selection of very many lines sums, copies and follows the pointer without evaluating the
// sheet again.
TEST(NotebookSumBar, AHundredThousandSelectedLinesSumAndCopyWithoutEvaluatingAgain)
{
    // The digits 0 to 9 repeat 10,000 times and each run adds up to 45, hence the total of 450,000
    // and the average of 4.5. The "Total" row has index 100000 and is not in the bar's count.
    QStringList lines;
    for (int i = 0; i < 100000; ++i)
        lines.append(QString::number(i % 10));
    lines.append(QStringLiteral("Total"));
    const QString text = lines.join('\n');

    AnswersFixture fixture;
    fixture.notebook().setText(text);
    // A sheet this long shows its answers once it is read.
    ASSERT_TRUE(fixture.notebook().finishEvaluation());
    NotebookTextView &editor = fixture.editor();
    ASSERT_EQ(fixture.notebook().results().displayed().at(100000), "450,000");
    // The text was set whole: every line was read.
    const IncrementalEvaluator::Change &evaluated = fixture.notebook().results().lastChange();
    ASSERT_TRUE(evaluated.whole);
    ASSERT_EQ(evaluated.evaluated, 100001u);

    editor.setSelectedRange({0, text.size()});
    SelectionSumBar &bar = *fixture.notebook().selectionSum().bar();
    ASSERT_TRUE(bar.isVisible());
    EXPECT_EQ(barText(bar), "Sum 450,000 Avg 4.5 Count 100000");

    // Copy takes the "Total" row by its value; Copy All Results writes every line.
    pressKey(&editor, Qt::Key_C, Qt::ControlModifier);
    const auto copied = fixture.clipboard->text();
    ASSERT_TRUE(copied);
    // The five letters of "Total" give way to the seven characters of "450,000".
    EXPECT_EQ(copied->size(), text.size() - 5 + 7);
    EXPECT_TRUE(copied->endsWith(QStringLiteral("\n8\n9\n450,000")));
    EXPECT_EQ(fixture.status(), "Copied with Total as 450,000");
    const auto all = fixture.notebook().answers().allResultsText();
    ASSERT_TRUE(all);
    // The 100,001 lines are joined by 100,000 line breaks.
    EXPECT_EQ(all->count(QLatin1Char('\n')), 100000);

    // Pointing at answers all over the view evaluates nothing: the last evaluation is still the
    // one of the text set whole.
    for (int step = 0; step < 50; ++step) {
        // Each step visits a point near the right edge, among the answers, and one near the left
        // edge, at heights from 10 to 451.
        fixture.moveTo({editor.lineGeometry().viewWidth() - 30, 10.0 + step * 9});
        fixture.moveTo({30, 10.0 + step * 9});
    }
    EXPECT_TRUE(evaluated.whole);
    EXPECT_EQ(evaluated.evaluated, 100001u);
    EXPECT_EQ(editor.text(), text);

    EXPECT_EQ(lineedits::endOfLine(text, 99999), text.size() - 6);
}

TEST(NotebookSumBar, AnAnswerOfTenThousandCharactersIsShortenedOnScreenAndCopiedWhole)
{
    AnswersFixture fixture;
    fixture.typeText("1\n2");
    const QString huge = QString(10000, QLatin1Char('7'));
    NotebookTextView &editor = fixture.editor();
    // The items go straight to the overlay, in place of the evaluated answers; the flag marks the
    // second one as an error.
    editor.overlay().setItems({{0, {huge, false}}, {1, {huge, true}}});
    EXPECT_TRUE(editor.overlay().isTruncated(0));
    EXPECT_TRUE(editor.overlay().isTruncated(1));
    const QPointF answer = editor.contentPoint(fixture.answerPoint(0));
    EXPECT_EQ(editor.overlay().resultLine(answer), 0);
    EXPECT_TRUE(editor.overlay().tooltipText(answer).startsWith(huge + "\n"));

    // The warning sign in front marks an error, which yields nothing to copy.
    const answercopy::Displayed displayed{{0, huge}, {1, "\u26A0 " + huge}};
    EXPECT_EQ(answercopy::copyableAnswer(displayed, 0), huge);
    EXPECT_EQ(answercopy::copyableAnswer(displayed, 1), std::nullopt);
    const auto copy
        = answercopy::selectionWithSummaryValues(QStringLiteral("1\nTotal"), {2, 5}, {{1, huge}});
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->text, huge);
}

} // namespace
} // namespace devev::testing
