#include "chrome/WordmarkLabel.h"
#include "snake/SnakeController.h"
#include "testsupport/ui/NotebookHarness.h"

#include <gtest/gtest.h>

#include <QTest>

namespace devev::testing {
namespace {

TEST(NotebookSnake, AltOrCtrlClickOnTheWordmarkOpensTheGameOverTheWindow)
{
    for (const Qt::KeyboardModifier modifier : {Qt::AltModifier, Qt::ControlModifier}) {
        NotebookHarness harness;
        harness.launch();
        QTest::mouseClick(harness.notebook().wordmark(), Qt::LeftButton, modifier);
        SnakeController &snake = harness.notebook().snake();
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
    QTest::mouseClick(harness.notebook().wordmark(), Qt::LeftButton);
    EXPECT_FALSE(harness.notebook().snake().isShowing());
}

} // namespace
} // namespace devev::testing
