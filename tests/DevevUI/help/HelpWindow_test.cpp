/*
 * Checks where the help panel opens, how tall it gets and what its controller remembers. The first
 * tests call the placement functions with plain rectangles, so they depend on no real screen. The
 * others drive a real window over an in-memory store: they seed the store before the controller is
 * built, act on the window or its tabs, then read the stored tab or position back. A close is
 * reported through onClose in a later turn of the event loop, so those tests spin the loop before
 * they count.
 */
#include "help/HelpPlacement.h"
#include "help/HelpWindowController.h"
#include "storage/MemoryIntStore.h"
#include "storage/Preferences.h"
#include "testsupport/ui/WidgetTesting.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>

namespace devev::testing {
namespace {

using HelpContent::Section;

// A fresh set of preferences for one test, with the raw store beside it so that a test can plant
// values the Preferences object did not write.
struct Store
{
    std::shared_ptr<MemoryIntStore> store = std::make_shared<MemoryIntStore>();
    // Built from the store above, so the two members must stay in this order.
    std::shared_ptr<Preferences> prefs = std::make_shared<Preferences>(store);
};

// A remembered point wins if the panel would still touch a screen there. Otherwise the panel goes
// to the right of the main window, then to its left, then centred on it, and is finally pushed
// inside the screen.
TEST(HelpPlacement, PanelGoesWhereItFitsOnTheScreens)
{
    const QSize panel(680, 500);
    const QRect wide(0, 0, 1920, 1080);
    const QRect small(0, 0, 1280, 800);
    const QRect second(1920, 0, 1440, 900);
    struct Row
    {
        const char *what;
        // Empty when the user has not moved the panel yet.
        std::optional<QPoint> remembered;
        std::vector<QRect> screens;
        std::optional<QRect> mainScreen;
        std::optional<QRect> mainWindow;
        QPoint expected;
    };
    // The gap to the main window is 12. On the right: 100 + 800 + 12 = 912. On the left: 1200 - 12
    // - 680 = 508, as the right side would end beyond 1920. Centred: 200 + 450 - 340 = 310. At the
    // bottom: 800 - 500 = 300. At the left edge, centring gives -300 + 450 - 340 = -190, which
    // becomes 0. Without a main window the panel is centred on the screen: (1920 - 680) / 2 = 620
    // and (1080 - 500) / 2 = 290.
    const Row rows[] = {
        {"remembered and on a screen",
         QPoint(40, 30),
         {wide},
         wide,
         QRect(100, 100, 800, 600),
         {40, 30}},
        {"remembered, partly on a screen",
         QPoint(1800, 1000),
         {wide},
         wide,
         QRect(100, 100, 800, 600),
         {1800, 1000}},
        {"remembered on a removed display",
         QPoint(2500, 100),
         {wide},
         wide,
         QRect(100, 100, 800, 600),
         {912, 100}},
        {"right of the main window",
         std::nullopt,
         {wide},
         wide,
         QRect(100, 100, 800, 600),
         {912, 100}},
        {"left when the right edge is near",
         std::nullopt,
         {wide},
         wide,
         QRect(1200, 100, 700, 600),
         {508, 100}},
        {"centred on the window when neither side fits",
         std::nullopt,
         {small},
         small,
         QRect(200, 50, 900, 700),
         {310, 50}},
        {"kept above the screen's bottom",
         std::nullopt,
         {small},
         small,
         QRect(100, 600, 400, 150),
         {512, 300}},
        {"kept inside the left edge",
         std::nullopt,
         {small},
         small,
         QRect(-300, 40, 900, 500),
         {0, 40}},
        {"on the main window's own screen",
         std::nullopt,
         {wide, second},
         second,
         QRect(2000, 100, 600, 500),
         {2612, 100}},
        {"centred without a main window", std::nullopt, {wide}, wide, std::nullopt, {620, 290}},
    };
    for (const Row &row : rows) {
        HelpPlacement::Screens screens{row.screens, row.mainScreen, row.screens.front()};
        EXPECT_EQ(HelpPlacement::origin(row.remembered, panel, screens, row.mainWindow),
                  row.expected)
            << row.what;
    }
    // A panel taller than the screen keeps its top edge on the screen.
    HelpPlacement::Screens low{{QRect(0, 0, 1280, 300)}, QRect(0, 0, 1280, 300), std::nullopt};
    // Keeping the bottom on the screen would put the top at 300 - 500 = -200, so the limit at the
    // top edge has to win. The x is 400 + 12 = 412.
    EXPECT_EQ(HelpPlacement::origin(std::nullopt, panel, low, QRect(0, 100, 400, 100)),
              QPoint(412, 0));
}

TEST(HelpPlacement, ContentHeightFollowsTheTallestTextWithinTheScreen)
{
    // Each row is tallest text, screen height and result, with 88 for the parts around the text.
    // 500 + 88 = 588 fits. 900 + 88 = 988 is cut to 800 - 80 = 720, and 100 + 88 = 188 is raised
    // to 240. On a screen of 300 the cut would give 220, but the minimum of 240 wins. With no
    // screen known there is no cut.
    const std::tuple<int, std::optional<int>, int> rows[] = {
        {500, 1000, 588}, {900, 800, 720},          {100, 1000, 240},
        {900, 300, 240},  {900, std::nullopt, 988},
    };
    for (const auto &[tallest, screen, expected] : rows)
        EXPECT_EQ(HelpPlacement::contentHeight(tallest, 88, screen), expected) << tallest;
    EXPECT_EQ(HelpPlacement::contentHeight(500, 96, 1000), 596); // a taller tab bar
}

TEST(HelpWindow, OpensOnTheStoredTabAndRewritesItInRange)
{
    // A value outside 0 to 2 goes to the nearest tab: 5 opens the last one and -3 the first.
    // Nothing stored also opens the first.
    const std::pair<std::optional<int>, Section> rows[] = {{std::nullopt, Section::shortcuts},
                                                           {5, Section::notes},
                                                           {-3, Section::shortcuts},
                                                           {1, Section::examples}};
    for (const auto &[stored, expected] : rows) {
        Store s;
        if (stored)
            s.store->set(*stored, "helpTab");
        int changes = 0;
        // Connected before the controller exists, because the tab is corrected and written back
        // while it is being built.
        QObject::connect(s.prefs.get(), &Preferences::didChange, [&] { ++changes; });
        HelpWindowController help(s.prefs);
        EXPECT_EQ(help.selected(), expected);
        EXPECT_EQ(s.store->intForKey("helpTab"), static_cast<int>(expected));
        // One change is expected only where the stored value had to be corrected or was missing.
        // An empty optional equals no number, so the missing value counts as a change, while the
        // stored 1 is left alone.
        EXPECT_EQ(changes, stored == static_cast<int>(expected) ? 0 : 1);
        // Building the controller must not bring the panel up.
        EXPECT_FALSE(help.window()->isVisible());
    }
}

TEST(HelpWindow, TabsShowOnePaneFromItsTop)
{
    Store s;
    HelpWindowController help(s.prefs);
    EXPECT_EQ(help.window()->windowTitle(), QStringLiteral("DEVEV Help"));
    ASSERT_EQ(help.tabs()->count(), 3);
    EXPECT_EQ(help.tabs()->tabText(1), QStringLiteral("Try Typing"));
    ASSERT_EQ(help.panes().size(), 3u);
    // Collects the panes that would show if the window did. isVisible() would be false for all of
    // them here, since the window has not been shown yet.
    const auto visiblePanes = [&] {
        std::vector<int> shown;
        for (std::size_t i = 0; i < help.panes().size(); ++i)
            if (help.panes()[i]->isVisibleTo(help.window()))
                shown.push_back(int(i));
        return shown;
    };
    EXPECT_EQ(visiblePanes(), std::vector<int>{0});

    help.tabs()->setCurrentIndex(2); // as a click on the tab does
    EXPECT_EQ(help.selected(), Section::notes);
    EXPECT_EQ(visiblePanes(), std::vector<int>{2});
    EXPECT_EQ(s.store->intForKey("helpTab"), 2);

    help.window()->show();
    QScrollBar *scroll = help.panes()[0]->verticalScrollBar();
    // The last tab is still selected from above, so the first pane has to be brought back before
    // it is scrolled.
    help.select(Section::shortcuts);
    scroll->setValue(scroll->maximum());
    // Leaving the pane and coming back is what must reset it; the scroll position is not kept for
    // each tab.
    help.select(Section::examples);
    help.select(Section::shortcuts);
    EXPECT_EQ(scroll->value(), 0);
    EXPECT_EQ(s.store->intForKey("helpTab"), 0);

    // The panel is as tall as its tallest section allows on this screen.
    const int width = help.window()->width();
    EXPECT_EQ(width, 680);
    const int visibleHeight = QGuiApplication::primaryScreen()->availableGeometry().height();
    // The same limits as in contentHeight: 80 less than the usable screen height, but not below
    // 240.
    EXPECT_LE(help.window()->height(), std::max(visibleHeight - 80, 240));
    EXPECT_GE(help.window()->height(), 240);
    const auto hints = help.window()->findChildren<QLabel *>();
    ASSERT_EQ(hints.size(), 1);
    EXPECT_EQ(hints.front()->text(), QStringLiteral("Press Ctrl+? to Show or Hide Help"));
}

TEST(HelpWindow, RemembersWhereTheUserLeftIt)
{
    Store s;
    HelpWindowController help(s.prefs);
    QWidget main;
    main.setGeometry(60, 40, 300, 200);
    help.show(&main);
    ASSERT_TRUE(help.window()->isVisible());
    // Placing the window moves it too, and storing that would pin the panel to a spot the user did
    // not choose.
    EXPECT_FALSE(s.prefs->helpOrigin()); // placing it is not a move by the user

    help.window()->move(33, 21);
    EXPECT_EQ(s.prefs->helpOrigin(), QPointF(33, 21));
    // A second move shows that the stored point follows each move and is not fixed by the first.
    help.window()->move(35, 22);
    EXPECT_EQ(s.prefs->helpOrigin(), QPointF(35, 22));
    help.window()->close();
    help.window()->move(90, 90); // while hidden: not stored
    EXPECT_EQ(s.prefs->helpOrigin(), QPointF(35, 22));

    // Showing it again places the window from the stored point, so the move to (90, 90) made while
    // it was hidden has no effect.
    help.show(&main);
    EXPECT_EQ(help.window()->pos(), QPoint(35, 22));
}

TEST(HelpWindow, EscClosesThePanelAndReportsItAfterwardsOnce)
{
    Store s;
    HelpWindowController help(s.prefs);
    int closed = 0;
    help.onClose = [&] { ++closed; };
    // With no main window the panel still has to open.
    help.show(nullptr);
    ASSERT_TRUE(help.window()->isVisible());
    pressKey(help.window(), Qt::Key_Escape);
    EXPECT_FALSE(help.window()->isVisible());
    EXPECT_EQ(closed, 0); // one event-loop turn later
    EXPECT_TRUE(spinUntil([&] { return closed == 1; }, 10000));
    // Spins on after the first report, so that a second one would be caught.
    spinEventLoop(20);
    EXPECT_EQ(closed, 1);
}

// The desktop tells the application it lost or regained the front.
void applicationBecomes(Qt::ApplicationState state)
{
    // Emits the signal by hand, which reaches the connected slots but leaves
    // QGuiApplication::applicationState() as it was. The controller must therefore act on the
    // state passed with the signal for these tests to see it.
    emit qGuiApp->applicationStateChanged(state);
}

TEST(HelpWindow, StepsAsideWithTheApplicationAndComesBackUnlessClosedMeanwhile)
{
    struct Row
    {
        const char *what;
        bool closedWhileAside;
        bool shownAgain;
    };
    // Stepping aside only hides the panel, and it returns by itself. A close in between has to
    // cancel that return and still be reported, although the window is already hidden by then.
    const Row rows[] = {{"another application in front, then back", false, true},
                        {"closed while another application was in front", true, false}};
    for (const Row &row : rows) {
        Store s;
        HelpWindowController help(s.prefs);
        int closed = 0;
        help.onClose = [&] { ++closed; };
        help.show(nullptr);
        ASSERT_TRUE(help.window()->isVisible()) << row.what;

        applicationBecomes(Qt::ApplicationInactive);
        EXPECT_FALSE(help.window()->isVisible()) << row.what;
        EXPECT_EQ(closed, 0) << row.what; // only stepped aside
        if (row.closedWhileAside)
            help.close();
        applicationBecomes(Qt::ApplicationActive);
        EXPECT_EQ(help.window()->isVisible(), row.shownAgain) << row.what;
        // The report comes in a later turn, so the count is read after a short spin. In the first
        // row this also shows that coming back reports nothing.
        spinEventLoop(5);
        EXPECT_EQ(closed, row.closedWhileAside ? 1 : 0) << row.what;
    }
}

} // namespace
} // namespace devev::testing
