/*
 * Checks the editor where the sheet does not fit its window: the thin scroller's showing and
 * hiding, the caret's place after a resize, and the tips of shortened results. The scrolling and
 * resizing tests write the sheet's file first and then launch, while the tip test puts its own
 * items into the overlay. Changes that arrive through events need the event loop to spin before
 * they are checked.
 */
#include "notebook/OverlayScroller.h"
#include "testsupport/ui/NotebookHarness.h"

#include <gtest/gtest.h>

#include <QScrollBar>

namespace devev::testing {
namespace {

// Multiples of 7 with no line feed at the end: a count of 3 gives 7, 14 and 21 on three lines.
QString numberedLines(int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines.append(QString::number(i * 7));
    return lines.join(QLatin1Char('\n'));
}

bool caretInView(NotebookTextView &editor)
{
    // The whole caret has to fit, as a partly hidden one is not contained in the viewport.
    return editor.viewport()->rect().contains(editor.cursorRect());
}

TEST(EditorRoughness, TheThinScrollerShowsWhileTheSheetScrollsAndHidesWhenScrollingRests)
{
    NotebookHarness harness;
    NotebookTextView &editor = harness.editor();
    editor.scroller().setHideDelay(0);
    writeFileText(harness.sheetFile(), numberedLines(80));
    harness.launch();
    QScrollBar *scroller = editor.scroller().bar();
    ASSERT_GT(editor.verticalScrollBar()->maximum(), 0);
    // Launching may show the scroller too, so it must be hidden first for the next showing to come
    // from the scroll below.
    ASSERT_TRUE(spinUntil([&] { return scroller->isHidden(); }, 10000));

    editor.verticalScrollBar()->setValue(0);
    // No events run between the scroll and this check, so even a hide delay of 0 cannot have
    // hidden the scroller yet.
    EXPECT_TRUE(scroller->isVisible());
    EXPECT_EQ(scroller->value(), 0);
    EXPECT_TRUE(spinUntil([&] { return scroller->isHidden(); }, 10000));

    // A sheet that fits never shows it.
    harness.notebook().setText("1\n2");
    editor.verticalScrollBar()->setValue(0);
    EXPECT_TRUE(scroller->isHidden());
}

TEST(EditorRoughness, TheCaretStaysInViewWhenTheWindowShrinks)
{
    const QSize sizes[] = {{749, 300}, {560, 516}, {520, 360}};
    for (const QSize size : sizes) {
        // Packs both sides into one number: 749 by 300 is traced as 7490300.
        SCOPED_TRACE(size.width() * 10000 + size.height());
        NotebookHarness harness;
        writeFileText(harness.sheetFile(),
                      numberedLines(20)
                          + "\nthe last line is a long comment that wraps once "
                            "the window grows narrower than it is now");
        harness.launch();
        NotebookTextView &editor = harness.editor();
        ASSERT_TRUE(caretInView(editor));
        harness.window().resize(size);
        spinEventLoop(1);
        EXPECT_TRUE(caretInView(editor));
    }
}

TEST(EditorRoughness, TheTipOfAShortenedAnswerOrErrorShowsItWhole)
{
    NotebookHarness harness(QSize(520, 360));
    harness.launch();
    NotebookTextView &editor = harness.editor();
    editor.setText("a\nb\nc");
    const QString longError = "Can't convert from kilograms per cubic metre to metres per "
                              "second squared, because the dimensions differ";
    const QString longAnswer = "123,456,789,012,345,678,901,234,567,890.12345678";
    // The flag beside each text marks an error when true and an answer when false. The keys are
    // line indexes, so the three lines are set before the items.
    editor.overlay().setItems(
        {{0, {longError, true}}, {1, {"Unknown unit", true}}, {2, {longAnswer, false}}});

    // Points at the middle of the result as it is laid out. The line must exist and have an item,
    // since neither is checked here.
    const auto tipAt = [&](std::int64_t line) {
        const auto metric = editor.lineGeometry().lineMetric(line);
        return editor.overlay().tooltipText(
            editor.overlay()
                .resultLayout(editor.overlay().items().at(line), *metric)
                .rect.center());
    };
    ASSERT_TRUE(editor.overlay().isTruncated(0));
    EXPECT_EQ(tipAt(0), longError);
    ASSERT_FALSE(editor.overlay().isTruncated(1));
    // The short error is drawn in full, so a tip would add nothing.
    EXPECT_EQ(tipAt(1), "");
    ASSERT_TRUE(editor.overlay().isTruncated(2));
    // An answer's tip also says what its button does.
    EXPECT_EQ(tipAt(2), longAnswer + "\nCtrl + click to copy · Click to insert line3");
    // Off the answers, no tip.
    const auto metric = editor.lineGeometry().lineMetric(0);
    EXPECT_EQ(editor.overlay().tooltipText({metric->rect.left() + 4, metric->baseline}), "");
}

} // namespace
} // namespace devev::testing
