// The drawer in the notebook window: its width within its clamps, remembered and reset; opening
// and closing with the title row's toggle; layout-only settings that evaluate nothing.
#include "DrawerHarness.h"
#include "chrome/HelpButton.h"
#include "chrome/StatusButton.h"
#include "notebook/DrawerHost.h"
#include "notebook/NotebookShell.h"
#include "notebook/StatusLine.h"
#include "storage/Preferences.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

namespace devev::testing {
namespace {

// Sends a whole drag straight to the edge. The local position stays the same throughout and only
// the window and global positions change, as when the edge follows the pointer: going from 200 to
// 250 has to widen the drawer by 50.
void dragEdge(DrawerEdgeView *edge, double fromX, double toX)
{
    const QPointF local(edge->width() / 2.0, 50);
    QMouseEvent press(QEvent::MouseButtonPress, local, QPointF(fromX, 50), QPointF(fromX, 50),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edge, &press);
    // Qt reports a move with no button of its own and the held ones in the next argument. The
    // release below is the reverse: the left button, with none held any more.
    QMouseEvent move(QEvent::MouseMove, local, QPointF(toX, 50), QPointF(toX, 50), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edge, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, local, QPointF(toX, 50), QPointF(toX, 50),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(edge, &release);
}

TEST(DrawerHosting, TheDrawerStandsLeftOfTheEditorAtItsDefaultWidth)
{
    DrawerHarness h;
    h.launch();
    EXPECT_EQ(h.drawer().view()->geometry(), QRect(0, 0, 200, h.notebook().rootView()->height()));
    EXPECT_EQ(h.notebook().textView()->x(), 200);
    // 0 stands for the default width, here 200. The window's minimum of 600 is that width and 400
    // for the editor.
    EXPECT_EQ(h.prefs().drawerWidth(), 0);
    EXPECT_EQ(h.window().minimumWidth(), 600);
    // The harness sets a title bar height of 28, which leaves 8 above the field.
    EXPECT_EQ(h.drawer().searchField()->y(), 36);
    EXPECT_TRUE(h.drawer().addButton()->isVisible());
    EXPECT_TRUE(h.drawer().addGroupButton()->isVisible());
    EXPECT_EQ(h.drawer().addButton()->toolTip(), QStringLiteral("New Sheet (Ctrl+N)"));
    EXPECT_EQ(h.drawer().addGroupButton()->toolTip(), QStringLiteral("New Folder (Ctrl+Shift+N)"));
    EXPECT_EQ(h.drawer().searchField()->placeholderText(), QStringLiteral("Search"));
    EXPECT_EQ(h.drawer().searchField()->accessibleName(), QStringLiteral("Search the Drawer"));
}

TEST(DrawerHosting, AlongTheFootThePointerReachesTheDrawerBetweenTheStatusLinesViews)
{
    DrawerHarness h;
    h.launch();
    QWidget *root = h.notebook().rootView();
    QWidget *gear = h.notebook().statusLine().settingsButton();
    // childAt takes a point in the coordinates of the widget it is called on, so the gear's centre
    // is mapped to the root first.
    const QPoint gearCentre = gear->mapTo(root, gear->rect().center());
    EXPECT_EQ(root->childAt(gearCentre), gear);
    // Right of the gear, left of the save label, on the status line's row.
    QWidget *below = root->childAt(QPoint(100, gearCentre.y()));
    // A view of the status line lying across this stretch would be found here instead and would
    // take the drawer's clicks.
    ASSERT_NE(below, nullptr);
    EXPECT_TRUE(below == h.drawer().view() || h.drawer().view()->isAncestorOf(below));
}

TEST(DrawerHosting, TheWidthStaysWithinItsClampsAndTheWindow)
{
    struct Case
    {
        int windowWidth;
        double requested;
        double expected;
    };
    // The upper limit is 420 or the window's width less 400, whichever is smaller: a window of 700
    // allows 300, one of 600 allows 200, and one of 1000 would leave 600 but stops at 420. The
    // lower limit is 160, and 333.5 is rounded to 334.
    const Case cases[] = {
        {700, 500, 300}, {600, 500, 200}, {1000, 500, 420}, {1200, 100, 160}, {1000, 333.5, 334},
    };
    for (const Case &c : cases) {
        DrawerHarness h({c.windowWidth, 500});
        h.launch();
        h.notebook().shell().setDrawerWidth(c.requested);
        EXPECT_EQ(h.notebook().shell().drawerWidth(), c.expected)
            << c.windowWidth << " " << c.requested;
        // The minimum follows the width in force and not the one requested, so the editor keeps
        // its 400.
        EXPECT_EQ(h.window().minimumWidth(), c.expected + 400);
    }
}

TEST(DrawerHosting, BeforeInstallationTheDrawerOperationsDoNothing)
{
    DrawerHarness h;
    EXPECT_TRUE(h.notebook().shell().hasDrawer());
    // The harness has installed its drawer already, so a second host on the same shell shows the
    // state before installation. The preferences are shared, and the checks on them show that
    // these early calls store nothing.
    DrawerHost host(h.notebook().shell());
    EXPECT_FALSE(host.isInstalled());
    host.setDrawerWidth(300);
    host.setDrawerOpen(false, false);
    EXPECT_EQ(host.drawerWidth(), 0);
    EXPECT_EQ(h.prefs().drawerWidth(), 0);
    EXPECT_TRUE(h.prefs().drawerOpen());
}

TEST(DrawerHosting, StoredWidthsAreReadClampedAtInstallation)
{
    for (const auto &[stored, expected] : {std::pair{100, 160}, std::pair{1000, 420}}) {
        // A window of 1200 leaves 800 for the drawer, so 420 comes from the fixed limit and not
        // from the window.
        DrawerHarness h({1200, 500});
        // Written by its key before the host exists, so that installation meets a value outside
        // the limits.
        h.prefs().store().set(stored, "drawerWidth");
        DrawerHost host(h.notebook().shell());
        QWidget drawer;
        host.install(&drawer, 200);
        EXPECT_EQ(host.drawerWidth(), expected) << stored;
        // A Qt parent deletes its children, and this widget is on the stack, so it leaves its
        // parent before the scope ends.
        drawer.setParent(nullptr);
    }
}

TEST(DrawerHosting, DraggingTheEdgeResizesStoresAndADoubleClickResets)
{
    DrawerHarness h({800, 500});
    h.launch();
    DrawerEdgeView *edge = h.notebook().shell().drawerHost().edge();
    dragEdge(edge, 200, 250);
    EXPECT_EQ(h.notebook().shell().drawerWidth(), 250);
    EXPECT_EQ(h.prefs().drawerWidth(), 250);
    EXPECT_EQ(h.notebook().textView()->x(), 250);
    dragEdge(edge, 250, 200);
    EXPECT_EQ(h.prefs().drawerWidth(), 0) << "the default width is stored as 0";

    // The width has to be away from 200 first, or the double click would have nothing to reset.
    // 300 fits, as the window of 800 allows up to 400.
    dragEdge(edge, 200, 300);
    QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(4, 50), QPointF(300, 50), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edge, &click);
    EXPECT_EQ(h.notebook().shell().drawerWidth(), 200);
    EXPECT_EQ(h.prefs().drawerWidth(), 0);
    EXPECT_EQ(h.window().minimumWidth(), 600);
}

TEST(DrawerHosting, TheToggleAnimatesClosedAndOpenWithItsTip)
{
    DrawerHarness h;
    h.launch();
    HelpButton *toggle = h.notebook().shell().drawerHost().button();
    EXPECT_EQ(toggle->hoverText(), QStringLiteral("Close the Drawer (Ctrl+Alt+S)"));
    // The focus starts inside the drawer, so that closing has to move it: a hidden field cannot
    // take the keys.
    h.drawer().focusSearch();
    ASSERT_TRUE(h.drawer().searchField()->hasFocus());

    toggle->click();
    EXPECT_FALSE(h.notebook().shell().isDrawerOpen());
    EXPECT_FALSE(h.prefs().drawerOpen());
    EXPECT_TRUE(h.notebook().textView()->hasFocus()) << "the focus leaves the closing drawer";
    EXPECT_FALSE(h.notebook().shell().drawerHost().edge()->isVisible()) << "the edge goes at once";
    EXPECT_TRUE(h.drawer().view()->isVisible()) << "the drawer only after the animation";
    EXPECT_EQ(toggle->hoverText(), QStringLiteral("Open the Drawer (Ctrl+Alt+S)"));
    EXPECT_EQ(toggle->accessibleName(), QStringLiteral("Open the Drawer"));
    QPropertyAnimation &animation = h.notebook().shell().drawerHost().animation();
    ASSERT_EQ(animation.state(), QAbstractAnimation::Running);
    EXPECT_EQ(animation.duration(), 180);
    // Jumps to the end, which also finishes the animation, so the test does not wait for the 180
    // milliseconds.
    animation.setCurrentTime(animation.duration());
    EXPECT_FALSE(h.drawer().view()->isVisible());
    EXPECT_EQ(h.notebook().textView()->x(), 0);
    // Closing moves the editor to 0 but leaves the width alone, which is how the next click finds
    // its way back to 200.
    EXPECT_EQ(h.notebook().shell().drawerWidth(), 200) << "the open width is kept";

    toggle->click();
    EXPECT_TRUE(h.drawer().view()->isVisible()) << "shown before it grows";
    animation.setCurrentTime(animation.duration());
    EXPECT_EQ(h.notebook().textView()->x(), 200);
}

TEST(DrawerHosting, ASecondToggleDuringTheAnimationWins)
{
    DrawerHarness h;
    h.launch();
    h.notebook().shell().toggleDrawer();
    // Arrives while the drawer is still closing. Once the time runs out the drawer must be
    // visible: hiding it at the end of the first toggle would be wrong by then.
    h.notebook().shell().toggleDrawer();
    QPropertyAnimation &animation = h.notebook().shell().drawerHost().animation();
    animation.setCurrentTime(animation.duration());
    EXPECT_TRUE(h.notebook().shell().isDrawerOpen());
    EXPECT_TRUE(h.drawer().view()->isVisible());
    EXPECT_EQ(h.notebook().textView()->x(), 200);
}

TEST(DrawerHosting, WithoutAShownWindowOrWithReduceMotionThereIsNoAnimation)
{
    {
        DrawerHarness h;
        h.notebook().shell().setDrawerOpen(false, true);
        EXPECT_NE(h.notebook().shell().drawerHost().animation().state(),
                  QAbstractAnimation::Running);
        // isHidden and not isVisible: in a window that was never shown, isVisible is false for
        // every child and would prove nothing.
        EXPECT_TRUE(h.drawer().view()->isHidden());
    }
    {
        DrawerHarness h;
        h.launch();
        h.drawer().setReduceMotion(true);
        h.notebook().shell().toggleDrawer();
        // Here the window is shown, so only the reduced motion can be the reason. The end state is
        // checked at once, with no time set on the animation.
        EXPECT_NE(h.notebook().shell().drawerHost().animation().state(),
                  QAbstractAnimation::Running);
        EXPECT_FALSE(h.drawer().view()->isVisible());
        EXPECT_EQ(h.notebook().textView()->x(), 0);
    }
}

TEST(DrawerHosting, SearchTheDrawerOpensItAndFocusesTheField)
{
    DrawerHarness h;
    h.launch();
    // Lets the drawer close and open at once, so the checks below need no animation time.
    h.drawer().setReduceMotion(true);
    h.notebook().shell().setDrawerOpen(false, false);
    // Text already in the field shows that the search selects it, so that typing replaces it.
    h.drawer().searchField()->setText(QStringLiteral("abc"));
    h.drawer().searchDrawer();
    EXPECT_TRUE(h.notebook().shell().isDrawerOpen());
    EXPECT_TRUE(h.drawer().searchField()->hasFocus());
    EXPECT_EQ(h.drawer().searchField()->selectedText(), QStringLiteral("abc"));
}

TEST(DrawerHosting, LayoutSettingsDoNotEvaluateTheSheetAgain)
{
    DrawerHarness h;
    h.launch();
    // Typing goes through the change notice, so this evaluates the sheet and gives a known result
    // to start from.
    type(h.notebook().textView(), QStringLiteral("1+1"));
    ASSERT_EQ(h.notebook().results().displayed().at(0), QStringLiteral("2"));
    // The editor's text changes without the change notice: only an evaluation would show it.
    h.notebook().textView()->setText(QStringLiteral("2+2"));
    h.prefs().setDrawerWidth(250);
    h.prefs().setDrawerOpen(false);
    h.prefs().setResultsFraction(0.4);
    EXPECT_EQ(h.notebook().results().displayed().at(0), QStringLiteral("2"));
    // The counterpart: this setting does evaluate, and the 4 shows that the new text was there to
    // be found. Without it, the 2 above could also mean that no evaluation would ever have picked
    // up the text.
    h.prefs().setMaxDecimals(3);
    EXPECT_EQ(h.notebook().results().displayed().at(0), QStringLiteral("4"));
}

} // namespace
} // namespace devev::testing
