/*
 * Checks what the mouse does over a sheet's answers and divider: hovering, clicking, copying, tips
 * and resizing the column. Most tests type a short sheet into an AnswersFixture, send it pointer
 * events, and read the outcome back from the overlay, cursor, clipboard, preferences or text.
 * Pills and status messages that fade are timed by advancing fixture.clock, so their limits are
 * tested to the millisecond without waiting. The overlay counts lines from 0, while inserted
 * references and tips count from 1, so a click on answer 1 gives "line2". The last two tests
 * launch a whole AppDelegate on a temporary data folder instead.
 */
#include "AnswersFixture.h"
#include "app/AppDelegate.h"
#include "app/AppEnvironment.h"
#include "commands/CommandSet.h"
#include "storage/Preferences.h"
#include "theme/Theme.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QHelpEvent>
#include <QImage>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolTip>

namespace devev::testing {
namespace {

using namespace std::chrono_literals;

// Read from the viewport, because that is the widget the pointer events go to; the editor around
// it can have a cursor of its own.
Qt::CursorShape cursorOf(AnswersFixture &fixture)
{
    return fixture.viewport()->cursor().shape();
}

// Renders the viewport off screen and looks for one pixel close to the colour, so true means the
// colour occurs in the area, not that it fills it. The area is taken in viewport coordinates: a
// rect in content coordinates matches only while the view is unscrolled.
bool paintsColor(NotebookTextView &editor, const QRectF &area, const QColor &color)
{
    QImage image(editor.viewport()->size(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it is filled first; otherwise a spot the view leaves
    // unpainted could match by chance.
    image.fill(Theme::tintBase());
    editor.viewport()->render(&image);
    const QRect box = area.toAlignedRect();
    // The box is clamped to the image, so an area wholly outside it runs no loop and gives false.
    // QRect's bottom and right are the last pixels inside, hence the <= in both loops.
    for (int y = std::max(0, box.top()); y <= std::min(image.height() - 1, box.bottom()); ++y) {
        for (int x = std::max(0, box.left()); x <= std::min(image.width() - 1, box.right()); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Each channel may be off by up to 11, which leaves room for blending and smoothed
            // edges: a target of 200 accepts 189 to 211. Alpha is not compared.
            if (std::abs(pixel.red() - color.red()) < 12
                && std::abs(pixel.green() - color.green()) < 12
                && std::abs(pixel.blue() - color.blue()) < 12)
                return true;
        }
    }
    return false;
}

TEST(NotebookPointer, HoveringAnAnswerGivesALimeCapsuleAndAPointingHand)
{
    AnswersFixture fixture;
    // The caret ends on "30", away from "x =", so the unfinished line already shows its error when
    // the test reaches it.
    fixture.typeText("10\n20\nx =\n30");
    NotebookTextView &editor = fixture.editor();
    const auto answer = editor.overlay().resultRect(1);
    ASSERT_TRUE(answer);
    // The lime must be absent before the pointer arrives, or finding it afterwards would prove
    // nothing about the hover.
    EXPECT_FALSE(paintsColor(editor, editor.overlay().pillRect(*answer), Theme::lime()));

    fixture.moveTo(fixture.answerPoint(1));
    EXPECT_EQ(editor.overlay().hoveredLine(), 1);
    EXPECT_EQ(cursorOf(fixture), Qt::PointingHandCursor);
    EXPECT_EQ(editor.overlay().pillColor(1), Theme::lime());
    EXPECT_TRUE(paintsColor(editor, editor.overlay().pillRect(*answer), Theme::lime()));

    // In the text: the text cursor and no hover.
    fixture.moveTo({editor.lineGeometry().gutterWidth() + 4, fixture.answerPoint(1).y()});
    EXPECT_EQ(editor.overlay().hoveredLine(), std::nullopt);
    EXPECT_EQ(cursorOf(fixture), Qt::IBeamCursor);

    // An error answer (line 3 once the caret has left it) is no button.
    ASSERT_TRUE(editor.overlay().items().at(2).isError);
    // An error has no button to aim at, so the point is built by hand: 30 in from the right edge,
    // at the middle of the line's height.
    const auto errorMetric = editor.lineGeometry().lineMetric(2);
    fixture.moveTo({editor.lineGeometry().viewWidth() - 30, errorMetric->rect.center().y()});
    EXPECT_EQ(editor.overlay().hoveredLine(), std::nullopt);
    EXPECT_EQ(cursorOf(fixture), Qt::IBeamCursor);

    // Over the divider: the resize cursor, and the hover goes.
    fixture.moveTo(fixture.answerPoint(0));
    // An answer is hovered first, so that the empty hover over the divider is a change and not
    // just what was there before.
    EXPECT_EQ(editor.overlay().hoveredLine(), 0);
    fixture.moveTo(fixture.dividerPoint(3));
    EXPECT_EQ(editor.overlay().hoveredLine(), std::nullopt);
    EXPECT_EQ(cursorOf(fixture), Qt::SizeHorCursor);

    // Leaving the editor drops the hover.
    fixture.moveTo(fixture.answerPoint(3));
    EXPECT_EQ(editor.overlay().hoveredLine(), 3);
    // Moving the pointer outside would need a real window system, so the leave event is sent to
    // the viewport directly.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(fixture.viewport(), &leave);
    EXPECT_EQ(editor.overlay().hoveredLine(), std::nullopt);
}

// Pins the hit areas on both sides of each limit, so that widening or narrowing either by a point
// fails. The divider's reach must also end at the top of the content: a y of -1 is not near it.
TEST(NotebookPointer, AnswerButtonsReachSixPointsAndTheDividerFourPointsEitherSide)
{
    AnswersFixture fixture;
    fixture.typeText("12345\n");
    NotebookTextView &editor = fixture.editor();
    const auto answer = editor.overlay().resultRect(0);
    ASSERT_TRUE(answer);
    // Every probe stays at the answer's middle height, so only x decides the result.
    const double y = answer->center().y();
    struct Row
    {
        double x;
        bool onAnswer;
    };
    const Row answerRows[] = {
        {answer->left() - 6, true},   {answer->left() - 7, false},  {answer->right() + 5.9, true},
        {answer->right() + 7, false}, {answer->center().x(), true},
    };
    for (const Row &row : answerRows) {
        // Names the failing row by its distance from the answer's left edge, since the absolute x
        // depends on the window's layout.
        SCOPED_TRACE(row.x - answer->left());
        EXPECT_EQ(editor.overlay().resultLine({row.x, y}).has_value(), row.onAnswer);
    }
    const double divider = editor.lineGeometry().dividerX();
    const std::pair<double, bool> dividerRows[]
        = {{-4, true}, {4, true}, {0, true}, {-5, false}, {5, false}};
    for (const auto &[dx, near] : dividerRows) {
        SCOPED_TRACE(dx);
        EXPECT_EQ(editor.overlay().isNearDivider({divider + dx, y}), near);
    }
    EXPECT_FALSE(editor.overlay().isNearDivider({divider, -1}));
}

// A plain click writes the reference at the caret, as one undo step, and the pill that lights up
// belongs to the clicked line, not to the line written into.
TEST(NotebookPointer, ClickingAnAnswerInsertsItsLineReferenceWithAShortPill)
{
    AnswersFixture fixture;
    fixture.typeText("10\n20\n");
    NotebookTextView &editor = fixture.editor();
    const NotebookTextView::TextRange caret = editor.selectedRange();

    fixture.click(fixture.answerPoint(1));
    EXPECT_EQ(editor.text(), "10\n20\nline2");
    // The caret moves past the five letters of "line2", from 6 to 11.
    EXPECT_EQ(editor.selectedRange(), (NotebookTextView::TextRange{caret.location + 5, 0}));
    EXPECT_EQ(fixture.notebook().results().displayed().at(2), "20");
    EXPECT_EQ(fixture.notebook().undo().undoActionName(), "Insert Reference");
    EXPECT_EQ(editor.overlay().pillColor(1), Theme::withAlpha(Theme::lime(), Theme::pressedAlpha));
    // The pill lasts exactly 250 ms: still there at 249, gone one later.
    fixture.clock->advance(249ms);
    EXPECT_TRUE(editor.overlay().pillFeedback());
    fixture.clock->advance(1ms);
    EXPECT_FALSE(editor.overlay().pillFeedback());

    pressKey(&editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor.text(), "10\n20\n");

    // With the caret on the clicked line the reference goes on a new line below it.
    fixture.notebook().setText("10\n20\n30");
    // Offset 4 lies inside "20", the very line clicked next. A reference written there would make
    // the line refer to itself.
    editor.setSelectedRange({4, 0});
    fixture.click(fixture.answerPoint(1));
    EXPECT_EQ(editor.text(), "10\n20\nline2\n30");
    EXPECT_EQ(editor.selectedRange(), (NotebookTextView::TextRange{4, 0})); // the caret stays

    // An error answer is text: a click there puts the caret, nothing is inserted.
    fixture.notebook().setText("10\nx =\n5");
    // Offset 8 is the end of the text, on "5". With the caret off "x =", the recalculation shows
    // that line's error.
    editor.setSelectedRange({8, 0});
    fixture.notebook().recalc();
    ASSERT_TRUE(editor.overlay().items().at(1).isError);
    const QString before = editor.text();
    fixture.click({editor.lineGeometry().viewWidth() - 30,
                   editor.lineGeometry().lineMetric(1)->rect.center().y()});
    EXPECT_EQ(editor.text(), before);
}

TEST(NotebookPointer, AReferenceInsertedOutOfSightIsScrolledIntoView)
{
    AnswersFixture fixture;
    QStringList lines;
    for (int i = 1; i <= 80; ++i)
        lines.append(QString::number(i));
    fixture.notebook().setText(lines.join('\n') + "\n");
    NotebookTextView &editor = fixture.editor();
    // The caret is placed before the scroll is reset, since placing it may scroll the view. The
    // check below makes sure it really is out of sight before the click.
    editor.setSelectedRange({editor.text().size(), 0});
    editor.verticalScrollBar()->setValue(0);
    ASSERT_GT(editor.cursorRect().top(), editor.viewport()->height());

    fixture.click(fixture.answerPoint(0));
    EXPECT_TRUE(editor.text().endsWith("\n80\nline1"));
    const QRect caret = editor.cursorRect();
    EXPECT_GE(caret.top(), 0);
    EXPECT_LE(caret.bottom(), editor.viewport()->height());

    // Scrolled down, the pointer still finds the answer under it.
    ASSERT_GT(editor.verticalScrollBar()->value(), 0);
    // The view now has an offset, so a hit test that ignored it would find a line near the top
    // instead of index 79, whose answer is 80.
    fixture.moveTo(fixture.answerPoint(79));
    EXPECT_EQ(editor.overlay().hoveredLine(), 79);
    fixture.click(fixture.answerPoint(79), Qt::AltModifier);
    EXPECT_EQ(fixture.clipboard->text(), "80");
}

TEST(NotebookPointer, AltClickAndCtrlClickCopyTheAnswerAndSayCopiedForASecondAndAHalf)
{
    for (const Qt::KeyboardModifier modifier : {Qt::AltModifier, Qt::ControlModifier}) {
        SCOPED_TRACE(modifier);
        AnswersFixture fixture;
        fixture.typeText("10\n20\n30");
        // Lets timers started by the typing run out, so that the status read next is the settled
        // one that must return after the copy message.
        fixture.clock->advance(10s);
        const QString text = fixture.editor().text();
        const QString saved = fixture.notebook().notes().statusText();

        fixture.click(fixture.answerPoint(1), modifier);
        EXPECT_EQ(fixture.clipboard->text(), "20");
        EXPECT_EQ(fixture.status(), "Copied 20");
        EXPECT_EQ(fixture.editor().overlay().pillColor(1), Theme::copied());
        EXPECT_EQ(fixture.editor().text(), text);
        fixture.clock->advance(1499ms);
        EXPECT_EQ(fixture.status(), "Copied 20");
        fixture.clock->advance(1ms);
        EXPECT_EQ(fixture.status(), saved);
        EXPECT_FALSE(fixture.editor().overlay().pillFeedback()); // the copied pill lasts 0.7 s
    }
}

// The narrow window cuts the long number and the long error but not the short ones. A cut answer's
// tip has its full text above the help, a whole answer's has the help alone, a cut error's has
// just its message, and a whole error's is empty.
TEST(NotebookPointer, TooltipsShowTheFullAnswerOfAShortenedOneAndTheButtonsHelp)
{
    AnswersFixture fixture({440, 400});
    fixture.typeText("12345678901234\n5\nzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz + 1\nq =\n1");
    NotebookTextView &editor = fixture.editor();
    const QString help = QStringLiteral("Ctrl + click to copy · Click to insert line");
    ASSERT_TRUE(editor.overlay().isTruncated(0));
    ASSERT_FALSE(editor.overlay().isTruncated(1));
    const QString full = editor.overlay().items().at(0).text;

    // The overlay takes content coordinates while the fixture's points are in the viewport, so
    // each point is converted first.
    const QPointF shortened = editor.contentPoint(fixture.answerPoint(0));
    EXPECT_EQ(editor.overlay().tooltipText(shortened), full + "\n" + help + "1");
    EXPECT_EQ(editor.overlay().tooltipText(editor.contentPoint(fixture.answerPoint(1))),
              help + "2");

    // Gives the middle of an error's drawn text. Line metrics are already in content coordinates,
    // so this point needs no conversion.
    auto errorPoint = [&](std::int64_t line) {
        const auto metric = editor.lineGeometry().lineMetric(line);
        const auto layout
            = editor.overlay().resultLayout(editor.overlay().items().at(line), *metric);
        return layout.rect.center();
    };
    ASSERT_TRUE(editor.overlay().items().at(2).isError);
    ASSERT_TRUE(editor.overlay().isTruncated(2));
    EXPECT_EQ(editor.overlay().tooltipText(errorPoint(2)), editor.overlay().items().at(2).text);
    ASSERT_TRUE(editor.overlay().items().at(3).isError);
    ASSERT_FALSE(editor.overlay().isTruncated(3));
    EXPECT_EQ(editor.overlay().tooltipText(errorPoint(3)), "");
    // In the text there is no tip.
    EXPECT_EQ(
        editor.overlay().tooltipText({editor.lineGeometry().gutterWidth() + 2, shortened.y()}), "");

    // The tip reaches the user through the platform's tooltip event.
    const QPoint at = fixture.answerPoint(0).toPoint();
    QHelpEvent event(QEvent::ToolTip, at, fixture.viewport()->mapToGlobal(at));
    QApplication::sendEvent(fixture.viewport(), &event);
    // The tooltip holds rich text, so the expected plain text goes through the same conversion,
    // which turns its line break into markup.
    EXPECT_EQ(QToolTip::text(), Qt::convertFromPlainText(full + "\n" + help + "1"));
    // QToolTip is shared by the whole process; a tip left showing could be read by a later test.
    QToolTip::hideText();
}

TEST(NotebookPointer, DraggingTheDividerResizesTheColumnOnceAndADoubleClickResetsIt)
{
    AnswersFixture fixture;
    fixture.typeText("10\n20");
    NotebookTextView &editor = fixture.editor();
    Preferences &prefs = fixture.harness.prefs();
    int reports = 0;
    // Counts preference changes from before the press, so that a report on every mouse move would
    // show up.
    QObject::connect(&prefs, &Preferences::didChange, [&reports] { ++reports; });
    const double width = editor.lineGeometry().viewWidth();
    const double before = editor.lineGeometry().resultsWidth();

    // Grabbed 3 right of the divider, moved 60 left: the column is 60 wider.
    fixture.mouse(QEvent::MouseButtonPress, fixture.dividerPoint(3));
    EXPECT_TRUE(editor.overlay().isDraggingDivider());
    const QString text = editor.text();
    fixture.dragTo(fixture.dividerPoint(-57));
    EXPECT_EQ(cursorOf(fixture), Qt::SizeHorCursor);
    // The column grows by the distance dragged, 3 - (-57) = 60. A divider that jumped to the
    // pointer would give 57.
    EXPECT_EQ(editor.lineGeometry().resultsWidth(), before + 60);
    EXPECT_EQ(reports, 0); // reported on release only
    fixture.mouse(QEvent::MouseButtonRelease, fixture.dividerPoint(-57));
    EXPECT_FALSE(editor.overlay().isDraggingDivider());
    EXPECT_EQ(reports, 1);
    ASSERT_TRUE(prefs.resultsFraction());
    EXPECT_NEAR(*prefs.resultsFraction(), (before + 60) / width, 0.001);
    EXPECT_EQ(editor.text(), text);

    // Far past its limit it stops at the clamp.
    fixture.mouse(QEvent::MouseButtonPress, fixture.dividerPoint());
    fixture.dragTo({5, fixture.dividerPoint().y()});
    fixture.mouse(QEvent::MouseButtonRelease, {5, fixture.dividerPoint().y()});
    // A pointer at x 5 asks for almost the whole view, but the column stops where minColumnWidth
    // is still left between the gutter and the divider.
    EXPECT_EQ(editor.lineGeometry().resultsWidth(),
              width - editor.lineGeometry().gutterWidth() - LineGeometry::minColumnWidth);

    fixture.doubleClick(fixture.dividerPoint());
    // The reset removes the stored fraction rather than saving the default as a number, so the
    // width follows defaultResultsFraction again.
    EXPECT_EQ(editor.lineGeometry().resultsFraction(), std::nullopt);
    EXPECT_EQ(prefs.resultsFraction(), std::nullopt);
    EXPECT_EQ(editor.lineGeometry().resultsWidth(),
              std::round(width * LineGeometry::defaultResultsFraction));
    EXPECT_EQ(editor.text(), text);
}

// Two apps run one after the other on the same data folder, so the width can only reach the second
// through what the first stored.
TEST(NotebookPointer, TheDraggedColumnWidthSurvivesARelaunch)
{
    QTemporaryDir folder;
    const AppEnvironment environment = AppEnvironment::live(
        {{"DEVEV_DATA_DIR", folder.path().toStdString()}, {"DEVEV_OFFLINE", "1"}});
    double dragged = 0;
    {
        // The scope destroys the first app before the second starts, so the two never use the
        // folder at the same time.
        AppDelegate app(environment);
        app.applicationDidFinishLaunching();
        NotebookTextView *editor = app.notebook()->textView();
        const double y = 20;
        // Qt reports the buttons still down after an event, so the press and the move pass the
        // left button as held and the release passes none.
        auto send = [&](QEvent::Type type, double x, Qt::MouseButtons held) {
            const QPointF at(x, y);
            QMouseEvent event(type, at, editor->viewport()->mapToGlobal(at), Qt::LeftButton, held,
                              Qt::NoModifier);
            QApplication::sendEvent(editor->viewport(), &event);
        };
        const double divider = editor->lineGeometry().dividerX();
        send(QEvent::MouseButtonPress, divider, Qt::LeftButton);
        send(QEvent::MouseMove, divider - 80, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, divider - 80, Qt::NoButton);
        dragged = editor->lineGeometry().resultsWidth();
        app.applicationWillTerminate();
    }
    AppDelegate again(environment);
    again.applicationDidFinishLaunching();
    // Without this, two widths of zero would agree and the test would pass.
    EXPECT_GT(dragged, 0);
    // The width is kept as a fraction of the view and turned back into points, so it may differ by
    // rounding.
    EXPECT_NEAR(again.notebook()->textView()->lineGeometry().resultsWidth(), dragged, 1);
}

TEST(NotebookInTheApp, TheMenusCommandsReachTheNotebookAndTheEditor)
{
    QTemporaryDir folder;
    AppDelegate app(AppEnvironment::live(
        {{"DEVEV_DATA_DIR", folder.path().toStdString()}, {"DEVEV_OFFLINE", "1"}}));
    app.applicationDidFinishLaunching();
    NotebookTextView *editor = app.notebook()->textView();
    app.window()->activateWindow();
    QApplication::setActiveWindow(app.window());
    // Activation can arrive through the event loop, so the test waits for it before giving the
    // editor the focus.
    spinUntil([&app] { return QApplication::activeWindow() == app.window(); }, 10000);
    editor->setFocus();
    type(editor, "10\n20\nTotal");
    CommandSet &commands = *app.commands();

    // Validation comes first so that the enabled flags reflect the sheet just typed.
    commands.validate();
    EXPECT_TRUE(commands.action(u"copyAllResults")->isEnabled());
    EXPECT_TRUE(commands.action(u"toggleDrawer")->isEnabled()); // the drawer is installed

    // Copy from the Edit menu takes a selected "Total" row by its value.
    editor->setSelectedRange({6, 5});
    ASSERT_TRUE(commands.trigger(u"copy"));
    EXPECT_EQ(QApplication::clipboard()->text(), "30");

    // The caret goes back to the last line, because the move acts on the line it stands on; one
    // undo then restores the order.
    editor->setSelectedRange({editor->text().size(), 0});
    ASSERT_TRUE(commands.trigger(u"moveLineUp"));
    EXPECT_EQ(editor->text(), "10\nTotal\n20");
    ASSERT_TRUE(commands.trigger(u"undo"));
    EXPECT_EQ(editor->text(), "10\n20\nTotal");
    app.applicationWillTerminate();
}

} // namespace
} // namespace devev::testing
