/*
 * Plays the game through its controller in a real window, with keys, clicks and menus as a user
 * would send them. The controller lays an overlay over the window, passes keys to the game, runs
 * the step timer and keeps the best score in the preferences. Tests call `tick` themselves to move
 * the snake and replace `random` to choose where food lands, so rounds do not depend on time or
 * chance. `random` has to be set before `present` for the first food to follow it. Closing removes
 * the overlay and returns the focus.
 */
#include "snake/SnakeController.h"
#include "snake/SnakeOverlayView.h"
#include "storage/MemoryIntStore.h"
#include "storage/Preferences.h"
#include "testsupport/ui/WidgetTesting.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWindow>

namespace devev::testing {
namespace {

using State = SnakeGame::State;

// A window with an editor in it (below a menu bar the window holds, when asked), and the game's
// controller over shared preferences.
struct SnakeHarness
{
    // Members are destroyed in reverse order, so the window and the widgets in it go first, while
    // the controller and the preferences still exist.
    explicit SnakeHarness(bool withMenuBar = false)
        : prefs(std::make_shared<Preferences>(std::make_shared<MemoryIntStore>()))
        , controller(prefs)
    {
        auto *layout = new QVBoxLayout(&window);
        if (withMenuBar) {
            menuBar = new QMenuBar(&window);
            // A native menu bar could move out of the window on some systems. It has to take up
            // room inside, since the tests measure what lies below it.
            menuBar->setNativeMenuBar(false);
            menuBar->addMenu(QStringLiteral("File"))->addAction(QStringLiteral("New"));
            layout->setMenuBar(menuBar);
        }
        editor = new QTextEdit(&window);
        layout->addWidget(editor);
        window.resize(600, 500);
        window.show();
        window.activateWindow();
        // The editor has the focus before a game opens, which is what closing has to restore. The
        // window is activated first and the event loop runs afterwards, so the focus has settled
        // when a test begins.
        editor->setFocus();
        spinEventLoop(1);
    }
    // Null while no game is showing, so `press` may be used just between `present` and closing.
    QWidget *overlay() { return controller.overlay(); }
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, QString text = {})
    {
        pressKey(overlay(), key, modifiers, text);
    }

    std::shared_ptr<Preferences> prefs;
    SnakeController controller;
    QWidget window;
    QMenuBar *menuBar = nullptr;
    QTextEdit *editor = nullptr;
};

// Food always on the cell straight ahead of the head, wherever the snake goes.
SnakeGame::Random foodAhead(const SnakeController &controller)
{
    // The controller is captured by reference and read at each call, so the function follows the
    // snake as it moves and must not outlive the controller.
    return [&controller](std::int64_t n) -> std::int64_t {
        const SnakeGame &game = controller.game();
        const SnakeCell ahead{game.head().x + dx(game.direction()),
                              game.head().y + dy(game.direction())};
        // The result is a position among the free inner cells, counted row by row from (1, 1).
        // With the snake on (8, 10) to (10, 10) heading right, rows 1 to 9 hold 9 × 18 = 162 cells
        // and row 10 has 7 before the snake. The cells of the snake are skipped, so (11, 10) gets
        // 169.
        std::int64_t index = 0;
        for (std::int64_t y = 1; y <= game.height() - 2; ++y) {
            for (std::int64_t x = 1; x <= game.width() - 2; ++x) {
                const SnakeCell cell{x, y};
                if (std::find(game.snake().begin(), game.snake().end(), cell)
                    != game.snake().end()) {
                    continue;
                }
                if (cell == ahead) {
                    return index;
                }
                ++index;
            }
        }
        // The cell ahead is wall or snake and cannot take food, so a position in the middle of the
        // range is used instead.
        return n / 2;
    };
}

TEST(SnakeController, OpensAReadyRoundOverTheWindowAndTakesTheFocus)
{
    SnakeHarness h;
    h.controller.present(&h.window);
    ASSERT_TRUE(h.controller.isShowing());
    ASSERT_NE(h.overlay(), nullptr);
    EXPECT_EQ(h.controller.game().state(), State::ready);
    EXPECT_EQ(h.controller.game().width(), 20);
    // An opened round waits for a key: no timer runs yet.
    EXPECT_FALSE(h.controller.isStepping());
    EXPECT_EQ(h.overlay()->accessibleDescription(), QStringLiteral("Score 0, Best 0"));
    EXPECT_EQ(h.overlay()->accessibleName(),
              QStringLiteral("Snake game. Arrow keys to steer, Escape to close."));
    // Assistive technologies meet one group, named by how to play, valued by the score.
    QAccessibleInterface *overlay = QAccessible::queryAccessibleInterface(h.overlay());
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->role(), QAccessible::Grouping);
    EXPECT_EQ(overlay->text(QAccessible::Name),
              QStringLiteral("Snake game. Arrow keys to steer, Escape to close."));
    EXPECT_EQ(overlay->text(QAccessible::Value), QStringLiteral("Score 0, Best 0"));
    EXPECT_EQ(h.overlay()->geometry(), h.window.rect());
    EXPECT_TRUE(h.overlay()->hasFocus());

    // Presenting again only takes the focus back.
    h.editor->setFocus();
    // Keeps the address of the overlay to prove that a second `present` does not build another
    // one.
    QWidget *first = h.overlay();
    h.controller.present(&h.window);
    EXPECT_EQ(h.overlay(), first);
    EXPECT_TRUE(h.overlay()->hasFocus());
}

TEST(SnakeController, SteeringStartsTheRoundAndSpacePausesTheTimer)
{
    SnakeHarness h;
    // Food in the far corner: a step of the real timer on a slow machine must not eat it.
    h.controller.random = [](std::int64_t) { return 0; };
    h.controller.present(&h.window);
    h.press(Qt::Key_Left); // refused as a turn, but the round starts
    EXPECT_EQ(h.controller.game().state(), State::playing);
    EXPECT_TRUE(h.controller.isStepping());
    // A new snake takes 7 steps a second.
    EXPECT_DOUBLE_EQ(h.controller.stepInterval(), 1.0 / 7);
    h.controller.tick();
    // The head went from (10, 10) to the right, so the refused turn did not change its direction.
    EXPECT_EQ(h.controller.game().head(), (SnakeCell{11, 10}));

    // Space switches between pause and play, and the timer stops and starts with it. The interval
    // is the same afterwards.
    h.press(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    EXPECT_EQ(h.controller.game().state(), State::paused);
    EXPECT_FALSE(h.controller.isStepping());
    h.press(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    EXPECT_EQ(h.controller.game().state(), State::playing);
    EXPECT_DOUBLE_EQ(h.controller.stepInterval(), 1.0 / 7);

    h.press(Qt::Key_W, Qt::ShiftModifier, QStringLiteral("W")); // Shift-W steers up too
    h.controller.tick();
    // One row up is one less in y, as rows are counted from the top.
    EXPECT_EQ(h.controller.game().head(), (SnakeCell{11, 9}));
}

TEST(SnakeController, TheIntervalFollowsTheLengthAndReducedMotion)
{
    for (const bool reduce : {false, true}) {
        SnakeHarness h;
        h.controller.random = foodAhead(h.controller);
        h.controller.reduceMotion = [reduce] { return reduce; };
        h.controller.present(&h.window);
        h.press(Qt::Key_Return);
        h.controller.tick();
        EXPECT_EQ(h.controller.game().length(), 4);
        // The food eaten makes the length 4 and adds a quarter step to the 7 a second: 7.25.
        // Reduced motion takes two steps off, which leaves 5.25.
        EXPECT_DOUBLE_EQ(h.controller.stepInterval(), reduce ? 1 / 5.25 : 1 / 7.25);
    }
}

TEST(SnakeController, ANewBestFlashesOnceARoundAndIsStoredAtOnce)
{
    SnakeHarness h;
    h.prefs->setSnakeBest(50);
    h.controller.random = foodAhead(h.controller);
    h.controller.present(&h.window);
    h.press(Qt::Key_Return);
    // Each food is worth 10. The fifth brings the score to 50, which equals the stored best but
    // does not beat it, so no badge may show yet.
    for (int food = 1; food <= 5; ++food) {
        h.controller.tick();
        EXPECT_FALSE(h.controller.isNewBest()) << food;
    }
    h.controller.tick(); // 60
    EXPECT_TRUE(h.controller.isNewBest());
    EXPECT_TRUE(h.controller.isFlashingNewBest());
    // The best is stored during the round, not at its end, so closing the game cannot lose it.
    EXPECT_EQ(h.prefs->snakeBest(), 60);
    EXPECT_TRUE(h.controller.flashTimer().isActive());
    EXPECT_EQ(h.controller.flashTimer().interval(), 1600);
    // Ends the flash by hand, so the test need not wait for the 1600 of the timer.
    h.controller.endNewBestFlash();
    EXPECT_FALSE(h.controller.isFlashingNewBest());
    h.controller.tick(); // 70: stored, but no second badge
    EXPECT_EQ(h.prefs->snakeBest(), 70);
    EXPECT_FALSE(h.controller.isFlashingNewBest());
    EXPECT_FALSE(h.controller.flashTimer().isActive());
    EXPECT_EQ(h.overlay()->accessibleDescription(), QStringLiteral("Score 70, Best 70"));
    // The accessible value has to follow the score during play, not just when the overlay opens.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(h.overlay())->text(QAccessible::Value),
              QStringLiteral("Score 70, Best 70"));
}

TEST(SnakeController, TheFirstRoundEverShowsNoBadge)
{
    SnakeHarness h;
    h.controller.random = foodAhead(h.controller);
    h.controller.present(&h.window);
    h.press(Qt::Key_Return);
    for (int food = 1; food <= 3; ++food) {
        h.controller.tick();
    }
    // The stored best was 0. The 30 points are saved all the same, but beating nothing is not
    // announced.
    EXPECT_EQ(h.prefs->snakeBest(), 30);
    EXPECT_FALSE(h.controller.isNewBest());
}

TEST(SnakeController, ANewRoundAfterGameOverTakesTheNewBest)
{
    SnakeHarness h;
    h.prefs->setSnakeBest(10);
    h.controller.random = foodAhead(h.controller);
    h.controller.present(&h.window);
    h.press(Qt::Key_Return);
    h.controller.tick();
    h.controller.tick(); // 20 beats 10
    EXPECT_TRUE(h.controller.isNewBest());
    // From now on new food goes to the first free cell, (1, 1). Food already lying ahead can still
    // be eaten, but none follows on the snake's row, so it runs on into the wall and the loop
    // ends.
    h.controller.random = [](std::int64_t) { return 0; };
    while (h.controller.game().state() == State::playing) {
        h.controller.tick(); // into the wall
    }
    EXPECT_EQ(h.controller.game().state(), State::over);
    EXPECT_FALSE(h.controller.isStepping());
    // Space restarts after game over, where during play it would pause. The score and the new-best
    // mark begin afresh.
    h.press(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    EXPECT_EQ(h.controller.game().state(), State::playing);
    EXPECT_EQ(h.controller.game().score(), 0);
    EXPECT_FALSE(h.controller.isNewBest());
    // The steering keys do nothing after game over: only Return, Enter or Space restart.
}

TEST(SnakeController, CtrlWAndCtrlPeriodCloseAndGiveTheFocusBack)
{
    for (const int key : {Qt::Key_W, Qt::Key_Period}) {
        // A new window for each key, since the first one closes the game.
        SnakeHarness h;
        h.controller.present(&h.window);
        // Ctrl+W closes although W alone steers up, so the modifier has to be looked at before the
        // letter.
        h.press(key, Qt::ControlModifier);
        EXPECT_FALSE(h.controller.isShowing());
        EXPECT_EQ(h.controller.overlay(), nullptr);
        spinEventLoop(1);
        EXPECT_TRUE(h.editor->hasFocus());
    }
    // Escape too, and the focus goes to the window's first focusable view when the one that had
    // it is gone.
    SnakeHarness h;
    auto *field = new QLineEdit(&h.window);
    h.window.layout()->addWidget(field);
    field->setFocus();
    h.controller.present(&h.window);
    // The widget that had the focus is deleted while the game is open. The controller has to
    // notice this on closing and must not touch the deleted field.
    delete field;
    h.press(Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
    EXPECT_FALSE(h.controller.isShowing());
    EXPECT_TRUE(h.editor->hasFocus());
}

TEST(SnakeController, ShortcutsOfTheWindowWaitButQuitStillWorks)
{
    SnakeHarness h;
    h.editor->setPlainText(QStringLiteral("typed"));
    int undos = 0;
    int quits = 0;
    auto *undo = new QAction(&h.window);
    undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    // An application-wide shortcut would fire wherever the focus is, so having the focus on the
    // overlay is not enough to hold it back.
    undo->setShortcutContext(Qt::ApplicationShortcut);
    QObject::connect(undo, &QAction::triggered, [&undos] { ++undos; });
    auto *quit = new QAction(&h.window);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setShortcutContext(Qt::ApplicationShortcut);
    QObject::connect(quit, &QAction::triggered, [&quits] { ++quits; });
    // An action's shortcut works once the action is added to a widget. Without these two lines the
    // undo check would pass for the wrong reason.
    h.window.addAction(undo);
    h.window.addAction(quit);

    h.controller.present(&h.window);
    // Through the window, as the keyboard delivers them: the shortcut map first.
    QTest::keyClick(h.window.windowHandle(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(undos, 0);
    EXPECT_TRUE(h.controller.isShowing());
    EXPECT_EQ(h.editor->toPlainText(), QStringLiteral("typed"));
    QTest::keyClick(h.window.windowHandle(), Qt::Key_Right);
    EXPECT_EQ(h.controller.game().state(), State::playing);
    QTest::keyClick(h.window.windowHandle(), Qt::Key_Q, Qt::ControlModifier);
    // Ctrl+Q is let through even during a round, so the game cannot keep the user from quitting.
    EXPECT_EQ(quits, 1);
}

TEST(SnakeController, KeysOfAnotherWindowPassThrough)
{
    SnakeHarness h;
    QLineEdit other;
    other.show();
    h.controller.present(&h.window);
    // The key is sent to a second top-level window while the game is open in the first. It must be
    // typed there and must not start a round.
    pressKey(&other, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    EXPECT_EQ(other.text(), QStringLiteral("a"));
    EXPECT_EQ(h.controller.game().state(), State::ready);
}

TEST(SnakeController, ClicksOutsideTheCardCloseButNotInTheTitleStrip)
{
    // The title row is the top of the window's content: below a menu bar the window holds.
    for (const bool withMenuBar : {false, true}) {
        SCOPED_TRACE(withMenuBar ? "below a menu bar" : "no menu bar");
        SnakeHarness h(withMenuBar);
        // `QRect::bottom()` is the last row inside the rectangle, so the row below the menu bar is
        // one further down.
        const int top = withMenuBar ? h.menuBar->geometry().bottom() + 1 : 0;
        // Makes sure the menu bar really takes up height. At 0 both rounds of the loop would test
        // the same layout.
        ASSERT_EQ(top > 0, withMenuBar);
        // A button in the title row, where the notebook has its own.
        auto *button = new QPushButton(QStringLiteral("?"), &h.window);
        button->setGeometry(560, top + 5, 18, 18);
        button->show();
        int presses = 0;
        QObject::connect(button, &QPushButton::clicked, [&presses] { ++presses; });

        h.controller.present(&h.window);
        // The overlay leaves out the menu bar but does reach over the title row.
        EXPECT_EQ(h.overlay()->geometry(), h.window.rect().adjusted(0, top, 0, 0));
        h.window.resize(640, 520); // the cover follows the window
        spinEventLoop(1);
        EXPECT_EQ(h.overlay()->geometry(), h.window.rect().adjusted(0, top, 0, 0));
        // The point lies in the title row, within the overlay's rectangle, yet the overlay is not
        // what is found there. That is what lets the button beneath be clicked.
        EXPECT_NE(h.window.childAt(300, top + 10), h.controller.overlay());
        // Clicks go in through the window, so each reaches whatever the pointer is over.
        QWindow *handle = h.window.windowHandle();
        ASSERT_NE(handle, nullptr);
        QTest::mouseClick(handle, Qt::LeftButton, {}, button->geometry().center());
        EXPECT_EQ(presses, 1);
        EXPECT_TRUE(h.controller.isShowing());
        // The window is 640 by 520 now, so this is the middle across and well within the card's
        // height.
        QTest::mouseClick(handle, Qt::LeftButton, {}, QPoint(320, top + 250)); // on the card
        EXPECT_TRUE(h.controller.isShowing());
        // The card begins no further left than (640 - 360) / 2 = 140, so x = 20 is outside it. A
        // right click there does nothing; the left click that follows closes the game.
        QTest::mouseClick(handle, Qt::RightButton, {}, QPoint(20, 500));
        EXPECT_TRUE(h.controller.isShowing());
        QTest::mouseClick(handle, Qt::LeftButton, {}, QPoint(20, 500));
        EXPECT_FALSE(h.controller.isShowing());
    }
}

TEST(SnakeController, EditingCommandsAreTakenAndMenusPause)
{
    SnakeHarness h;
    h.controller.present(&h.window);
    // `overlay()` gives a plain widget pointer, and the command checks need the overlay's own
    // type. The cast relies on the game being open.
    auto *overlay = static_cast<SnakeOverlayView *>(h.controller.overlay());
    for (const char16_t *command : {u"copy", u"cut", u"paste", u"selectAll", u"undo", u"redo",
                                    u"delete", u"pasteAsPlainText"}) {
        // False means the overlay takes the command and refuses it, which ends the search. The
        // empty result for `newPage` means it has no say, so another responder may answer.
        EXPECT_EQ(overlay->validateCommand(command), false);
    }
    EXPECT_EQ(overlay->validateCommand(u"newPage"), std::nullopt);
    // Through the chain the focus widget answers first: the editor beneath never gets them.
    ResponderChain chain;
    h.editor->setPlainText(QStringLiteral("typed"));
    EXPECT_TRUE(overlay->hasFocus());
    EXPECT_FALSE(chain.validate(u"selectAll"));
    EXPECT_FALSE(chain.validate(u"paste"));
    // Performs the command without regard to the check above: even then it must not reach the
    // editor and select its text.
    chain.perform(u"selectAll");
    EXPECT_FALSE(h.editor->textCursor().hasSelection());

    h.press(Qt::Key_Return);
    ASSERT_EQ(h.controller.game().state(), State::playing);
    QMenu menu;
    menu.addAction(QStringLiteral("Item"));
    // `popup` returns at once, unlike `exec`, so the state can be read while the menu is open.
    menu.popup(QPoint(10, 10));
    EXPECT_EQ(h.controller.game().state(), State::paused);
    menu.close();
}

TEST(SnakeController, ClosingTheWindowEndsTheGameAndKeepsTheBest)
{
    SnakeHarness h;
    h.controller.random = foodAhead(h.controller);
    h.controller.present(&h.window);
    h.press(Qt::Key_Return);
    h.controller.tick();
    // The window closes with a round running and no key to end the game first. The overlay and the
    // timer must both be gone, or steps would go on for a window no longer shown.
    h.window.close();
    EXPECT_FALSE(h.controller.isShowing());
    EXPECT_FALSE(h.controller.isStepping());
    EXPECT_EQ(h.prefs->snakeBest(), 10);
}

} // namespace
} // namespace devev::testing
