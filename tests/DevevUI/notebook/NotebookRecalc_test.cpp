/*
 * Drives a whole notebook through its editor and checks what an evaluation leaves behind: the
 * answers, the total, the colours, the status line, the undo steps and the saved file. Each test
 * builds its own harness, launches it, changes the sheet by keys or commands, and then reads the
 * results, the overlay and the status line at once, with no waiting in between. Drawing is checked
 * in two ways: render takes a picture of the viewport in which paints looks for a colour, while
 * colorAt asks a line's layout and needs no picture. A clock that a test controls has to be in
 * place before launch.
 */
#include "chrome/StatusButton.h"
#include "notebook/SheetLayout.h"
#include "notebook/StatusLine.h"
#include "platform/Scheduler.h"
#include "storage/NoteStore.h"
#include "storage/Preferences.h"
#include "testsupport/FileSizeLimit.h"
#include "testsupport/ui/NotebookHarness.h"
#include "theme/Theme.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTextBlock>
#include <QTextDocument>

namespace devev::testing {
namespace {

// The colour a line's layout gives the character at a line position (later ranges win).
std::optional<QColor> colorAt(NotebookTextView &editor, int line, int position)
{
    // Lines count from 0, and the line must exist: an invalid block has no layout to ask.
    const QTextBlock block = editor.document()->findBlockByNumber(line);
    // Stays empty when no range covers the position, so a line that was never coloured fails a
    // comparison with any theme colour.
    std::optional<QColor> color;
    for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
        // The end is exclusive: a range with start 2 and length 2 covers positions 2 and 3. The
        // loop goes on after a match so that a later range can override an earlier one.
        if (position >= range.start && position < range.start + range.length)
            color = range.format.foreground().color();
    }
    return color;
}

// Whether any pixel of the rectangle (in the editor's viewport) has about the colour.
bool paints(const QImage &image, const QRect &area, const QColor &color)
{
    // The area is clamped to the picture, so a rectangle partly outside it is no error, and one
    // wholly outside or empty gives false. The comparisons include the last row and column because
    // QRect's bottom() and right() are themselves inside the rectangle.
    for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom()); ++y) {
        for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right());
             ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Each channel may differ by up to 23, since smoothed glyph edges mix the text's
            // colour with the ground. One pixel near the pure colour is enough.
            if (std::abs(pixel.red() - color.red()) < 24
                && std::abs(pixel.green() - color.green()) < 24
                && std::abs(pixel.blue() - color.blue()) < 24)
                return true;
        }
    }
    return false;
}

// Paints the viewport into a picture of its own size. The fill comes first because a new QImage
// holds undefined pixels, and because tests that look for a half-transparent colour work out its
// blend over this same ground.
QImage render(NotebookTextView &editor)
{
    QImage image(editor.viewport()->size(), QImage::Format_ARGB32);
    image.fill(Theme::tintBase());
    editor.viewport()->render(&image);
    return image;
}

TEST(NotebookRecalc, TypedLinesShowNumbersAnswersTotalAndAreSaved)
{
    using namespace std::chrono_literals;
    // Time stands still unless the test advances this clock, so the save delay can be checked to
    // the millisecond.
    const auto clock = std::make_shared<platform::ManualScheduler>();
    NotebookHarness harness({749, 516}, {}, PageLibrary::trash, clock);
    harness.launch();
    NotebookTextView &editor = harness.editor();
    EXPECT_EQ(harness.notebook().statusLine().saveLabel()->text(), "Saved");

    type(&editor, "10\n20\n30");

    EXPECT_EQ(editor.text(), "10\n20\n30");
    EXPECT_EQ(harness.notebook().statusLine().saveLabel()->text(), "Edited");
    EXPECT_EQ(harness.notebook().results().totalText(), "Total 60");
    EXPECT_TRUE(harness.notebook().statusLine().totalButton()->isVisible());
    EXPECT_EQ(harness.notebook().statusLine().totalButton()->titleColor(), Theme::result());

    // One number per line, right-aligned by digit count under the gutter's edge.
    const auto metrics = editor.lineGeometry().lineMetrics();
    // The loops below rely on exactly three lines, so a wrong count ends the test here.
    ASSERT_EQ(metrics.size(), 3u);
    const QImage image = render(editor);
    // The right edge of the line numbers: the gutter's width less 0.9 of the font size, rounded to
    // whole pixels. At size 20 that leaves 18 pixels between number and gutter edge.
    const double numberRight
        = editor.lineGeometry().gutterWidth() - std::round(0.9 * editor.lineGeometry().fontSize());
    for (const auto &metric : metrics) {
        SCOPED_TRACE(metric.index);
        // The loop takes each metric by reference, so its distance from the start of the vector is
        // its position there, which must equal the line index it carries.
        EXPECT_EQ(metric.index, &metric - metrics.data());
        const QRect numberBox(static_cast<int>(numberRight - editor.lineGeometry().digitAdvance()),
                              static_cast<int>(metric.rect.top()),
                              static_cast<int>(editor.lineGeometry().digitAdvance()),
                              static_cast<int>(metric.rect.height()));
        EXPECT_TRUE(paints(image, numberBox, Theme::muted()));
    }

    // The answers stand right-aligned in the results column, on their lines' baselines.
    const double right
        = editor.lineGeometry().viewWidth() - std::round(1.2 * editor.lineGeometry().fontSize());
    const char *answers[] = {"10", "20", "30"};
    for (int line = 0; line < 3; ++line) {
        SCOPED_TRACE(line);
        // Checked before at() is used below, which needs the item to exist.
        ASSERT_TRUE(editor.overlay().items().count(line));
        EXPECT_EQ(editor.overlay().items().at(line).text, answers[line]);
        EXPECT_FALSE(editor.overlay().items().at(line).isError);
        const auto rect = editor.overlay().resultRect(line);
        ASSERT_TRUE(rect);
        EXPECT_NEAR(rect->right(), right, 0.5);
        EXPECT_GE(rect->left(), editor.lineGeometry().resultsLeft());
        // The rectangle is widened to whole pixels, so no partly covered column or row at its edge
        // is left out of the search.
        EXPECT_TRUE(paints(image, rect->toAlignedRect(), Theme::result()));
    }
    EXPECT_EQ(harness.notebook().results().displayed().at(2), "30");

    // Half a second after the last key the sheet is written.
    clock->advance(499ms);
    EXPECT_EQ(harness.notebook().statusLine().saveLabel()->text(), "Edited");
    EXPECT_FALSE(QFile::exists(harness.sheetFile()));
    // The two advances add up to exactly 500 ms: nothing may be written at 499, and the file must
    // be there one millisecond later.
    clock->advance(1ms);
    EXPECT_EQ(harness.notebook().statusLine().saveLabel()->text(), "Saved");
    EXPECT_EQ(fileText(harness.sheetFile()), "10\n20\n30");
}

// The sheet's instant is a full reading of the clock, fraction and all, taken anew when the
// clock's second changes: the timestamps keep their fraction, and every answer and the total are
// those of an evaluation of the whole sheet at that instant. Within the second the lines that read
// the instant are kept; in the next one they are read again, and a line that read only the day is
// kept.
TEST(NotebookRecalc, TimestampsShowTheSheetsInstantWithItsFraction)
{
    NotebookHarness harness;
    // Ten hours and a quarter of a second after a midnight in UTC. Quarters and eighths are exact
    // in a double, so the expected texts need no tolerance.
    double clock = 1717581600.25;
    // The lambda holds the variable by reference, so adding to clock below is all it takes to move
    // the notebook's time.
    harness.notebook().results().now = [&] { return Instant(clock); };
    harness.launch();
    type(&harness.editor(), QStringLiteral("current timestamp\ntime in Tokyo to timestamp\n"
                                           "today to timestamp\n5"));
    const auto shown = [&]() {
        std::vector<std::string> lines;
        for (const auto &[line, text] : harness.notebook().results().displayed())
            lines.push_back(text.toStdString());
        lines.push_back(harness.notebook().results().totalText().toStdString());
        return lines;
    };
    // The total is 2 × 1717581600.25 + 1717545600 + 5 = 5152708805.5. The day's timestamp is 36000
    // seconds, ten hours, before the whole second of the instant.
    EXPECT_EQ(shown(), (std::vector<std::string>{"1717581600.25", "1717581600.25", "1717545600",
                                                 "5", "Total 5,152,708,805.5"}));

    // From .25 to .75 the second stays the same, so the old instant must still be shown. The key
    // turns 5 into 50, which adds 45 to the total, and that line alone is evaluated.
    clock += 0.5;
    type(&harness.editor(), QStringLiteral("0"));
    EXPECT_EQ(shown(), (std::vector<std::string>{"1717581600.25", "1717581600.25", "1717545600",
                                                 "50", "Total 5,152,708,850.5"}));
    EXPECT_EQ(harness.notebook().results().lastChange().evaluated, 1u);

    // From .75 this reaches 1.375, in the next second, so the instant is taken anew with its own
    // fraction. The total becomes 2 × 1717581601.375 + 1717545600 + 500 = 5152709302.75.
    clock += 0.625;
    type(&harness.editor(), QStringLiteral("0"));
    EXPECT_EQ(shown(), (std::vector<std::string>{"1717581601.375", "1717581601.375", "1717545600",
                                                 "500", "Total 5,152,709,302.75"}));
    // "today" read the day, which the clock has not left: only the lines that read the instant
    // were read again, and the line typed in.
    EXPECT_EQ(harness.notebook().results().lastChange().evaluated, 3u);
}

TEST(NotebookRecalc, AnswersOfDifferentDimensionsMakeMixedUnits)
{
    NotebookHarness harness;
    harness.launch();
    // Mass, length and time cannot be added, so there is no single sum and a total is kept for
    // each unit.
    type(&harness.editor(), "5 kg\n3 m\n2 s");

    EXPECT_EQ(harness.notebook().results().totalText(), "Mixed Units");
    EXPECT_EQ(harness.notebook().statusLine().totalButton()->titleColor(), Theme::muted());
    EXPECT_EQ(harness.notebook().results().totalByUnit().size(), 3);
    EXPECT_EQ(harness.notebook().statusLine().totalButton()->toolTip().toStdString(),
              "Total by Unit\n  5 kg\n  3 m\n  2 seconds\nClick to copy one.");
    // The accessible name carries the same three totals as the tooltip, but on one line and
    // without the advice to click.
    EXPECT_EQ(harness.notebook().statusLine().totalButton()->accessibleName().toStdString(),
              "Mixed Units. Total by Unit: 5 kg, 3 m, 2 seconds");
    EXPECT_EQ(harness.notebook().statusLine().totalButton()->accessibleDescription().toStdString(),
              "Shows the total for each unit");

    // Back to one dimension: one total again.
    harness.editor().setSelectedRange({0, 0});
    harness.editor().selectAll();
    // Typing replaces the selection, so the sheet is left with this one line.
    type(&harness.editor(), "5 kg");
    EXPECT_EQ(harness.notebook().results().totalText(), "Total 5 kg");
}

TEST(NotebookRecalc, AnEmptySheetHidesTheTotalAndShowsItsHintUntilAnythingIsTyped)
{
    NotebookHarness harness;
    harness.launch();
    NotebookTextView &editor = harness.editor();
    // isHidden() asks whether the button itself was hidden, whereas a false isVisible() could also
    // come from a parent that is not shown.
    EXPECT_TRUE(harness.notebook().statusLine().totalButton()->isHidden());
    EXPECT_TRUE(harness.notebook().results().displayed().empty());
    EXPECT_EQ(editor.overlay().hint(), NotebookController::hintLines());

    const auto first = editor.lineGeometry().lineMetric(0);
    ASSERT_TRUE(first);
    const QColor hintColor = Theme::muted();
    const QRect hintArea(static_cast<int>(first->rect.left()), static_cast<int>(first->rect.top()),
                         200, static_cast<int>(first->rect.height() * 4));
    // The hint is drawn at alpha 0.55 over the dark ground: compare with that blend.
    const QColor base = Theme::tintBase();
    // Mixes one channel: 200 over a ground of 20 gives 110 + 9 = 119.
    const auto blend
        = [&](int a, int b) { return static_cast<int>(std::lround(a * 0.55 + b * 0.45)); };
    const QColor shown(blend(hintColor.red(), base.red()), blend(hintColor.green(), base.green()),
                       blend(hintColor.blue(), base.blue()));
    EXPECT_TRUE(paints(render(editor), hintArea, shown));

    // A single space already counts as typed text, though it gives no answer and draws nothing.
    type(&editor, " ");
    const QImage after = render(editor);
    // Only the left edge moves, by ten pixels, which keeps the caret's surroundings out of the
    // search.
    EXPECT_FALSE(paints(after, hintArea.adjusted(10, 0, 0, 0), shown));
}

TEST(NotebookRecalc, AnIncompleteLineShowsItsErrorOnlyAfterTheCaretLeavesIt)
{
    NotebookHarness harness;
    harness.launch();
    NotebookTextView &editor = harness.editor();
    type(&editor, "x =");
    ASSERT_EQ(harness.notebook().results().lineCount(), 1u);
    ASSERT_EQ(harness.notebook().results().outcome(0).kind, LineOutcome::Kind::error);
    // The evaluation has already found the error. The overlay merely holds it back while the
    // caret, now at offset 3, is on the line.
    ASSERT_TRUE(harness.notebook().results().outcome(0).incomplete);
    EXPECT_FALSE(editor.overlay().items().count(0));

    type(&editor, "\n");
    ASSERT_TRUE(editor.overlay().items().count(0));
    EXPECT_TRUE(editor.overlay().items().at(0).isError);
    EXPECT_TRUE(
        harness.notebook().results().displayed().at(0).startsWith(QStringLiteral("\u26A0 ")));

    // Back on the line: hidden again, without a new evaluation being needed.
    editor.setSelectedRange({1, 0});
    EXPECT_FALSE(editor.overlay().items().count(0));
}

TEST(NotebookRecalc, ATrailingOperatorIsDroppedSoTheLineKeepsItsValue)
{
    NotebookHarness harness;
    harness.launch();
    type(&harness.editor(), "2 +");
    ASSERT_EQ(harness.notebook().results().lineCount(), 1u);
    // Unlike "x =" in the test above, an unfinished sum is a value at once, even with the caret
    // still on its line.
    EXPECT_EQ(harness.notebook().results().outcome(0).kind, LineOutcome::Kind::value);
    ASSERT_TRUE(harness.editor().overlay().items().count(0));
    EXPECT_EQ(harness.editor().overlay().items().at(0).text, "2");
}

TEST(NotebookRecalc, ALongAnswerInANarrowWindowEndsInAnEllipsis)
{
    NotebookHarness harness({300, 360});
    harness.launch();
    NotebookTextView &editor = harness.editor();
    // The product has twenty digits, far more than the results column of a window 300 wide can
    // hold.
    type(&editor, "123456789 * 123456789 * 1000");
    ASSERT_TRUE(editor.overlay().items().count(0));
    const QString full = editor.overlay().items().at(0).text;
    ASSERT_TRUE(editor.overlay().isTruncated(0)) << full.toStdString();
    const auto metric = editor.lineGeometry().lineMetric(0);
    // The item keeps the full text; only the layout made for drawing is shortened.
    const auto layout = editor.overlay().resultLayout(editor.overlay().items().at(0), *metric);
    EXPECT_TRUE(layout.text.endsWith(QChar(0x2026)));
    // Without its last character, the ellipsis, the drawn text must be the beginning of the full
    // answer: digits are cut from the end and none are changed.
    EXPECT_TRUE(full.startsWith(layout.text.chopped(1)));
    // The room is the column's right edge, 1.2 font sizes in from the view's edge, less its left
    // edge. The 0.01 allows for rounding in the doubles.
    EXPECT_LE(layout.rect.width(), editor.lineGeometry().viewWidth()
                                       - std::round(1.2 * editor.lineGeometry().fontSize())
                                       - editor.lineGeometry().resultsLeft() + 0.01);
}

TEST(NotebookRecalc, TextIsColouredByRoleFromTheTheme)
{
    NotebookHarness harness;
    harness.launch();
    NotebookTextView &editor = harness.editor();
    type(&editor, "10\n5 kg + line1 // note");

    // "5 kg + line1 // note": number, unit, operator, reference, comment.
    EXPECT_EQ(colorAt(editor, 1, 0), Theme::number());
    // Offsets count from the start of the line: "kg" begins at 2, "+" is at 5, "line1" begins at 7
    // and the comment at 13.
    EXPECT_EQ(colorAt(editor, 1, 2), Theme::unit());
    EXPECT_EQ(colorAt(editor, 1, 5), Theme::op());
    EXPECT_EQ(colorAt(editor, 1, 7), Theme::ref());
    EXPECT_EQ(colorAt(editor, 1, 13), Theme::muted());
    const QTextBlock block = editor.document()->findBlockByNumber(1);
    bool underlined = false;
    for (const auto &range : block.layout()->formats()) {
        // A range must begin exactly at the reference for the flag to be set, so a missing
        // underline fails as surely as one in the wrong colour.
        if (range.start == 7 && range.format.fontUnderline())
            underlined = range.format.underlineColor() == Theme::withAlpha(Theme::ref(), 0.6);
    }
    EXPECT_TRUE(underlined);

    // Colouring is no edit: the text, the undo history and the save status stay as they were.
    const QString before = editor.text();
    harness.notebook().recalc();
    EXPECT_EQ(editor.text(), before);
    EXPECT_EQ(harness.notebook().undo().undoActionName(), "Typing");
}

// Lines that come into view while an edit is taken are laid out before the evaluation after it
// colours the sheet; they are coloured all the same, though their own colours did not change.
TEST(NotebookRecalc, LinesBroughtIntoViewByAnEditAreColoured)
{
    NotebookHarness harness;
    harness.launch();
    NotebookTextView &editor = harness.editor();
    QStringList lines;
    for (int line = 0; line < 200; ++line)
        lines.append(QStringLiteral("%1 kg").arg(line + 1));
    harness.notebook().setText(lines.join(QLatin1Char('\n')));
    editor.setSelectedRange({0, 0});
    // Drawn once before the edit, so that the lines first on screen are laid out and coloured and
    // those further down have yet to come into view.
    render(editor);
    const int shown = editor.sheetLayout().lineAt(editor.viewport()->height());
    ASSERT_LT(shown, 100);

    // The lines on screen go; those below them move up into view.
    const qsizetype cut = editor.document()->findBlockByNumber(shown + 10).position();
    // The cut ends where a line begins, so whole lines go, together with their breaks, and the
    // caret is put at the start.
    editor.replaceCharacters({0, cut}, QString(), {0, 0}, QStringLiteral("Cut"));
    render(editor);
    for (const int line : {1, shown / 2, shown - 1}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(colorAt(editor, line, 0), Theme::number());
        // A block's length counts its closing separator: "41 kg" has length 6, and 6 - 3 = 3 is
        // the offset of the "k".
        EXPECT_EQ(colorAt(editor, line, editor.document()->findBlockByNumber(line).length() - 3),
                  Theme::unit());
    }
}

// The line typed in is laid out to place the caret before the evaluation after the key colours
// the sheet; a key that leaves its colours as they were leaves it coloured.
TEST(NotebookRecalc, ALineTypedInWithoutChangingItsColoursStaysColoured)
{
    NotebookHarness harness;
    harness.launch();
    NotebookTextView &editor = harness.editor();
    type(&editor, "10\n5 kg");
    render(editor);
    ASSERT_EQ(colorAt(editor, 1, 0), Theme::number());
    // The space lands after "kg", so the line's text changes while the ranges of its number and
    // unit stay the same.
    type(&editor, " ");
    render(editor);
    EXPECT_EQ(colorAt(editor, 1, 0), Theme::number());
    EXPECT_EQ(colorAt(editor, 1, 2), Theme::unit());
}

TEST(NotebookRecalc, SelectedTextKeepsItsColoursOverTheSelectionBackground)
{
    NotebookHarness harness;
    harness.launch();
    NotebookTextView &editor = harness.editor();
    type(&editor, "1234567 kg");
    const auto metric = editor.lineGeometry().lineMetric(0);
    // Spans from the gutter's edge to the end of the text, which keeps the line number and the
    // answer out of the search.
    const QRect textArea(static_cast<int>(editor.lineGeometry().gutterWidth()),
                         static_cast<int>(metric->rect.top()),
                         static_cast<int>(metric->textMaxX - editor.lineGeometry().gutterWidth()),
                         static_cast<int>(metric->rect.height()));
    editor.selectAll();
    const QImage image = render(editor);
    // Had the selection redrawn the text in one colour of its own, the number and the unit could
    // not both be found.
    EXPECT_TRUE(paints(image, textArea, Theme::number()));
    EXPECT_TRUE(paints(image, textArea, Theme::unit()));
}

TEST(NotebookRecalc, CtrlZUndoesTypingAndCtrlShiftZRedoesIt)
{
    NotebookHarness harness;
    harness.launch();
    NotebookTextView &editor = harness.editor();
    type(&editor, "12 + 3");
    EXPECT_EQ(harness.notebook().results().displayed().at(0), "15");

    // One undo takes back all six characters, because keys typed in a row form a single step.
    pressKey(&editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor.text(), "");
    EXPECT_TRUE(harness.notebook().results().displayed().empty());
    EXPECT_EQ(harness.notebook().statusLine().saveLabel()->text(), "Edited");

    pressKey(&editor, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(editor.text(), "12 + 3");
    EXPECT_EQ(harness.notebook().results().displayed().at(0), "15");
    // Redo also puts the caret back where the typing had ended, after the sixth character.
    EXPECT_EQ(editor.selectedRange(), (NotebookTextView::TextRange{6, 0}));
}

TEST(NotebookRecalc, CommandsAndTypingShareOneHistory)
{
    NotebookHarness harness;
    harness.launch();
    NotebookTextView &editor = harness.editor();
    type(&editor, "10");
    // The arguments are the range replaced, the new text, the selection afterwards and the step's
    // name. Six characters go in at offset 2, so the caret lands at 8, where the typing below
    // continues.
    ASSERT_TRUE(editor.replaceCharacters({2, 0}, "\nline1", {8, 0}, "Insert Reference"));
    type(&editor, " * 2");
    EXPECT_EQ(editor.text(), "10\nline1 * 2");
    EXPECT_EQ(harness.notebook().results().displayed().at(1), "20");

    UndoHistory &history = harness.notebook().undo();
    // There are three steps now: typing, the insertion, typing. The named command keeps the two
    // runs of typing from merging.
    EXPECT_EQ(history.undoActionName(), "Typing");
    history.undo();
    EXPECT_EQ(editor.text(), "10\nline1");
    EXPECT_EQ(history.undoActionName(), "Insert Reference");
    history.undo();
    EXPECT_EQ(editor.text(), "10");
    history.undo();
    EXPECT_EQ(editor.text(), "");
    EXPECT_FALSE(history.canUndo());
    history.redo();
    // Two redos bring back "10" and the reference but not " * 2", so the second line answers 10
    // and no longer 20.
    history.redo();
    EXPECT_EQ(editor.text(), "10\nline1");
    EXPECT_EQ(harness.notebook().results().displayed().at(1), "10");
}

TEST(NotebookRecalc, SwitchingSheetsForgetsTheHistoryAndShowsTheNewSheet)
{
    NotebookHarness harness;
    harness.launch();
    type(&harness.editor(), "1 + 1");
    // The path is taken before the switch, so the last check reads the first sheet's file
    // whichever sheet is then shown.
    const QString firstFile = harness.sheetFile();
    auto other = std::make_shared<NoteStore>(harness.dataDirectory() + "/other.txt");
    // Written after the store is made, so the text shown must come from a read later than the
    // store's construction.
    writeFileText(other->path(), "3 * 3");

    harness.notebook().switchTo(other);
    EXPECT_EQ(harness.editor().text(), "3 * 3");
    EXPECT_EQ(harness.notebook().results().displayed().at(0), "9");
    // The old steps hold offsets into the first sheet's text and would not fit this one.
    EXPECT_FALSE(harness.notebook().undo().canUndo());
    EXPECT_EQ(harness.editor().selectedRange(), (NotebookTextView::TextRange{5, 0}));
    EXPECT_EQ(harness.notebook().statusLine().saveLabel()->text(), "Saved");
    EXPECT_EQ(fileText(firstFile), "1 + 1"); // the first sheet was flushed
}

TEST(NotebookRecalc, AChangedSettingReformatsTheAnswersAndResizesTheFont)
{
    NotebookHarness harness;
    harness.launch();
    type(&harness.editor(), "1/3");
    EXPECT_EQ(harness.notebook().results().displayed().at(0), "0.33333333");
    // Selects one character inside the text, so the last check can tell a kept selection from a
    // caret reset to either end.
    harness.editor().setSelectedRange({1, 1});

    // Setting the preferences is all the test does: the notebook has to notice the change and
    // format the answer again by itself.
    harness.prefs().setMaxDecimals(2);
    harness.prefs().setFontSize(20);
    EXPECT_EQ(harness.notebook().results().displayed().at(0), "0.33");
    EXPECT_EQ(harness.editor().lineGeometry().fontSize(), 20);
    EXPECT_EQ(harness.editor().selectedRange(), (NotebookTextView::TextRange{1, 1}));
}

TEST(NotebookRecalc, AFailedSaveShowsItsMessageInTheErrorColour)
{
    NotebookHarness harness;
    harness.launch();
    type(&harness.editor(), "1");
    {
        // A full disk: the write cannot be made.
        const FileSizeLimit fullDisk(0);
        // The limit lives to the closing brace, so the write is tried under it and the checks run
        // after it is gone.
        harness.notebook().notes().flush();
    }
    // Only the beginning is compared, as the reason that follows is left open.
    EXPECT_TRUE(harness.notebook().statusLine().saveLabel()->text().startsWith("Not saved: "));
    EXPECT_EQ(harness.notebook().statusLine().saveLabel()->textColor(), Theme::error());
}

} // namespace
} // namespace devev::testing
