/*
 * Checks how the wordmark in the notebook window opens the snake game, and what the game does with
 * the focus and the keys. Most cases launch a harness, work the wordmark with a click or its
 * accessibility action, then read the controller reached through the notebook. The last case needs
 * no notebook: it uses a bare label and shows that the accessible action rests on the label's
 * onOptionClick callback.
 */
#include "chrome/WordmarkLabel.h"
#include "notebook/NotebookShell.h"
#include "snake/SnakeController.h"
#include "testsupport/ui/NotebookHarness.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QTest>

namespace devev::testing {
namespace {

TEST(NotebookSnake, AltOrCtrlClickOnTheWordmarkOpensTheGameOverTheWindow)
{
    // Each modifier gets a harness of its own, so the second round starts from a closed game and
    // an untouched sheet.
    for (const Qt::KeyboardModifier modifier : {Qt::AltModifier, Qt::ControlModifier}) {
        NotebookHarness harness;
        harness.launch();
        QTest::mouseClick(harness.notebook().shell().wordmark(), Qt::LeftButton, modifier);
        SnakeController &snake = harness.notebook().snake();
        // The lines below work on the overlay, so a game that did not open ends the test here.
        ASSERT_TRUE(snake.isShowing());
        EXPECT_EQ(snake.hostWindow(), &harness.window());
        EXPECT_TRUE(snake.overlay()->hasFocus());

        // Typing goes to the game, not into the sheet.
        type(snake.overlay(), QStringLiteral("d"));
        EXPECT_EQ(harness.editor().text(), QString());
        EXPECT_EQ(snake.game().state(), SnakeGame::State::playing);

        pressKey(snake.overlay(), Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
        EXPECT_FALSE(snake.isShowing());
        EXPECT_TRUE(harness.editor().hasFocus());
    }
}

TEST(NotebookSnake, APlainClickOnTheWordmarkOpensNothing)
{
    NotebookHarness harness;
    harness.launch();
    QTest::mouseClick(harness.notebook().shell().wordmark(), Qt::LeftButton);
    EXPECT_FALSE(harness.notebook().snake().isShowing());
}

TEST(NotebookSnake, TheWordmarksPlaySnakeActionOpensTheGameAsAnAltClickDoes)
{
    NotebookHarness harness;
    harness.launch();
    QAccessibleInterface *wordmark
        = QAccessible::queryAccessibleInterface(harness.notebook().shell().wordmark());
    ASSERT_NE(wordmark, nullptr);
    EXPECT_EQ(wordmark->role(), QAccessible::StaticText);
    EXPECT_EQ(wordmark->text(QAccessible::Name), QStringLiteral("DEVEV"));
    QAccessibleActionInterface *actions = wordmark->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_TRUE(actions->actionNames().contains(QStringLiteral("Play Snake")));

    actions->doAction(QStringLiteral("Play Snake"));
    SnakeController &snake = harness.notebook().snake();
    ASSERT_TRUE(snake.isShowing());
    EXPECT_EQ(snake.hostWindow(), &harness.window());
    EXPECT_TRUE(snake.overlay()->hasFocus());
    // While the game shows, the action keeps the same round.
    type(snake.overlay(), QStringLiteral("d"));
    actions->doAction(QStringLiteral("Play Snake"));
    EXPECT_TRUE(snake.isShowing());
    EXPECT_EQ(snake.game().state(), SnakeGame::State::playing);
    // Another action name opens nothing.
    pressKey(snake.overlay(), Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
    // Escape has just closed the game, so a game showing after this call could only come from the
    // press action.
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_FALSE(snake.isShowing());
}

TEST(NotebookSnake, AWordmarkWithoutAGameOffersNoPlayAction)
{
    WordmarkLabel label;
    QAccessibleInterface *wordmark = QAccessible::queryAccessibleInterface(&label);
    ASSERT_NE(wordmark, nullptr);
    ASSERT_NE(wordmark->actionInterface(), nullptr);
    EXPECT_FALSE(wordmark->actionInterface()->actionNames().contains(QStringLiteral("Play Snake")));
    // The same interface is asked again after the callback is set: the list of names follows
    // onOptionClick as it stands at the call, and running the action calls it once.
    int runs = 0;
    label.onOptionClick = [&runs] { ++runs; };
    EXPECT_TRUE(wordmark->actionInterface()->actionNames().contains(QStringLiteral("Play Snake")));
    wordmark->actionInterface()->doAction(QStringLiteral("Play Snake"));
    EXPECT_EQ(runs, 1);
}

} // namespace
} // namespace devev::testing
