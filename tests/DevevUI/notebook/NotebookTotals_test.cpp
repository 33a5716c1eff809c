/*
 * Drives a notebook window by typing, clicking the total button, pressing the mouse and switching
 * windows, and checks how its totals respond. With a single total a click copies it at once; with
 * totals in several units it opens a popover whose buttons copy one each. An edit reaches the
 * results first, then the status line's button and the open popover, so the tests ask for the
 * popover's buttons anew after an edit. Each test builds its own fixture, but the active window is
 * shared by the whole application.
 */
#include "AnswersFixture.h"
#include "chrome/StatusButton.h"
#include "notebook/StatusLine.h"
#include "notebook/TotalsPopover.h"
#include "testsupport/ui/WidgetTesting.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

namespace devev::testing {
namespace {

using namespace std::chrono_literals;

// Keeps the order of the buttons, so a comparison with a list checks the order of the totals too.
QStringList titles(const QList<QAbstractButton *> &buttons)
{
    QStringList result;
    for (QAbstractButton *button : buttons)
        result.append(button->text());
    return result;
}

TEST(NotebookTotals, OneTotalIsCopiedWithoutItsPrefix)
{
    AnswersFixture fixture;
    fixture.typeText("10\n20\n30");
    ASSERT_EQ(fixture.notebook().results().totalText(), "Total 60");
    fixture.notebook().statusLine().totalButton()->click();
    EXPECT_EQ(fixture.clipboard->text(), "60");
    EXPECT_EQ(fixture.status(), "Copied 60");
    // A single total needs no list, so the click must not even have created the popover.
    EXPECT_EQ(fixture.notebook().totals().popover(), nullptr);
    // The fixture's clock is moved by hand: "Copied 60" gives way to the usual status without a
    // real wait.
    fixture.clock->advance(1500ms);
    EXPECT_EQ(fixture.status(), fixture.notebook().notes().statusText());
}

TEST(NotebookTotals, MixedUnitsOpenAPopoverOfTotalsThatCopyAndStayCurrent)
{
    AnswersFixture fixture;
    // 5 kg and 4 kg add up to 9 kg, listed where kg first occurs, before 3 m. With two dimensions
    // in the sheet, the plain 2 remains a total of its own.
    fixture.typeText("2\n5 kg\n3 m\n4 kg");
    NotebookController &notebook = fixture.notebook();
    ASSERT_EQ(notebook.results().totalText(), "Mixed Units");
    notebook.statusLine().totalButton()->click();
    TotalsPopover *popover = notebook.totals().popover();
    ASSERT_TRUE(popover);
    ASSERT_TRUE(popover->isVisible());
    EXPECT_EQ(popover->titleLabel()->text(), "Total by Unit");
    EXPECT_EQ(popover->hintLabel()->text(), "Click a Total to Copy It");
    EXPECT_EQ(titles(notebook.totals().buttons()), (QStringList{"2", "9 kg", "3 m"}));
    EXPECT_GE(popover->width(), 150);
    // Above the total button.
    const QPoint buttonTop = notebook.statusLine().totalButton()->mapToGlobal(QPoint(0, 0));
    EXPECT_LE(popover->geometry().bottom(), buttonTop.y());
    EXPECT_FALSE(fixture.editor().text().isEmpty());
    // Without an active window no widget has the focus, which is accepted too; the popover must
    // not have taken it.
    EXPECT_TRUE(fixture.editor().hasFocus() || !QApplication::focusWidget());

    // Typing goes on into the sheet and the popover follows.
    fixture.typeText("\n7 s");
    EXPECT_EQ(titles(notebook.totals().buttons()), (QStringList{"2", "9 kg", "3 m", "7 seconds"}));
    EXPECT_TRUE(popover->isVisible());

    notebook.totals().buttons()[1]->click();
    EXPECT_EQ(fixture.clipboard->text(), "9 kg");
    EXPECT_EQ(fixture.status(), "Copied 9 kg");
    EXPECT_FALSE(popover->isVisible());

    // The button toggles it; once one total is left it closes.
    notebook.statusLine().totalButton()->click();
    ASSERT_TRUE(notebook.totals().popover()->isVisible());
    notebook.statusLine().totalButton()->click();
    EXPECT_FALSE(notebook.totals().popover()->isVisible());
    notebook.statusLine().totalButton()->click();
    ASSERT_TRUE(notebook.totals().popover()->isVisible());
    notebook.setText("2\n5 kg");
    EXPECT_EQ(notebook.results().totalText(),
              "Total 7 kg"); // a plain number joins a single dimension
    EXPECT_FALSE(notebook.totals().popover()->isVisible());
}

// The popover stands on the total button's top edge and, refilled with one total more while it
// shows, grows upwards from there: it never covers the button.
TEST(NotebookTotals, ARefilledPopoverGrowsUpwardsFromTheTotalButton)
{
    AnswersFixture fixture;
    fixture.typeText("5 kg\n3 m");
    NotebookController &notebook = fixture.notebook();
    StatusButton *total = notebook.statusLine().totalButton();
    // Read again at each call, since an edit may lay out the status line anew.
    const auto buttonTop = [total] { return total->mapToGlobal(QPoint(0, 0)).y(); };
    total->click();
    TotalsPopover *popover = notebook.totals().popover();
    ASSERT_TRUE(popover && popover->isVisible());
    // QRect::bottom() is the last row inside: a popover with top 100 and height 50 has bottom 149
    // and ends at 150.
    EXPECT_EQ(popover->geometry().bottom() + 1, buttonTop());
    // Kept to show that the third total adds height; an unchanged popover would also pass the edge
    // check.
    const int shorter = popover->height();

    fixture.typeText("\n2 s");
    // The new buttons show an event-loop turn after the refill.
    spinEventLoop(20);
    ASSERT_EQ(titles(notebook.totals().buttons()), (QStringList{"5 kg", "3 m", "2 seconds"}));
    EXPECT_GT(popover->height(), shorter);
    EXPECT_EQ(popover->geometry().bottom() + 1, buttonTop());
}

TEST(NotebookTotals, APressOutsideThePopoverClosesIt)
{
    AnswersFixture fixture;
    fixture.typeText("5 kg\n3 m");
    fixture.notebook().statusLine().totalButton()->click();
    TotalsPopover *popover = fixture.notebook().totals().popover();
    ASSERT_TRUE(popover && popover->isVisible());
    fixture.mouse(QEvent::MouseButtonPress, {30, 10});
    fixture.mouse(QEvent::MouseButtonRelease, {30, 10});
    // The pointer was taken before the press, so closing has to hide the popover and not delete
    // it.
    EXPECT_FALSE(popover->isVisible());
    // A button that is no longer in the list copies nothing.
    const QString before = fixture.clipboard->text().value_or(QString());
    fixture.notebook().totals().copyTotalByUnit(nullptr);
    EXPECT_EQ(fixture.clipboard->text().value_or(QString()), before);
}

TEST(NotebookTotals, TheWindowLosingTheActivationClosesThePopover)
{
    // A click on another window of the application, or outside the application, takes the
    // activation from the notebook's window.
    for (const bool otherWindow : {true, false}) {
        SCOPED_TRACE(otherWindow ? "another window" : "outside the application");
        AnswersFixture fixture;
        QWidget *window = fixture.notebook().rootView()->window();
        // The window must hold the activation first, or there would be none to lose. Activation
        // can arrive through events, hence the wait.
        window->activateWindow();
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(spinUntil([&] { return QApplication::activeWindow() == window; }, 10000));
        fixture.typeText("5 kg\n3 m");
        fixture.notebook().statusLine().totalButton()->click();
        TotalsPopover *popover = fixture.notebook().totals().popover();
        ASSERT_TRUE(popover && popover->isVisible());

        // Declared outside the branch so that it lives through the wait below; destroyed earlier,
        // it could no longer hold the activation.
        QWidget other;
        if (otherWindow) {
            other.show();
            other.activateWindow();
            QApplication::setActiveWindow(&other);
        } else {
            QApplication::setActiveWindow(nullptr);
        }
        EXPECT_TRUE(spinUntil([&] { return !popover->isVisible(); }, 10000));
    }
}

TEST(NotebookTotals, ATotalThatAppearsStandsAtTheStatusLinesRightEndBesideTheRatesStatus)
{
    // The empty sheet shows no total, which is placed only once it has one to show.
    AnswersFixture fixture;
    StatusLine &line = fixture.notebook().statusLine();
    StatusButton *total = line.totalButton();
    ASSERT_TRUE(total->isHidden());
    // The total appears, goes away and appears again with a text of another width, so its place
    // and size must be worked out anew.
    for (const char *sheet : {"10\n20", "", "7 kg\n8 kg"}) {
        fixture.editor().selectAll();
        pressKey(&fixture.editor(), Qt::Key_Backspace);
        fixture.typeText(sheet);
        const bool shown = *sheet != 0;
        // isHidden() tells of the button's own state, whether or not its window is on screen.
        ASSERT_EQ(!total->isHidden(), shown) << sheet;
        if (!shown)
            continue;
        EXPECT_EQ(total->geometry().right() + 1, line.width() - 16) << sheet;
        EXPECT_EQ(total->width(), total->sizeHint().width()) << sheet;
        EXPECT_EQ(total->height(), total->sizeHint().height()) << sheet;
        // center() rounds to whole pixels, so buttons of odd and even height may differ by one.
        EXPECT_NEAR(total->geometry().center().y(), line.ratesButton()->geometry().center().y(), 1)
            << sheet;
        // A widget's mask clips its children too: outside it the button could be neither seen nor
        // clicked.
        EXPECT_TRUE(line.mask().contains(total->geometry().center())) << sheet;
    }
}

} // namespace
} // namespace devev::testing
