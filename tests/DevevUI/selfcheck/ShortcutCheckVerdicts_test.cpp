// The self-check's verdicts look at what the user would see: a step passes when the behaviour
// happened and prints FAIL when a fault keeps it from happening, whatever the application believes.
#include "app/AppDelegate.h"
#include "app/AppEnvironment.h"
#include "notebook/NotebookController.h"
#include "selfcheck/ShortcutCheck.h"
#include "testsupport/ui/LaunchedShell.h"
#include "testsupport/ui/WidgetTesting.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace devev {
namespace {

using Verdict = std::optional<QString>;

// A launched application in an isolated folder with the full run's steps built, none run: a test
// plays one step's act and verdict itself.
class LaunchedCheck : public testing::Shell
{
public:
    LaunchedCheck()
    {
        launch();
        check = std::make_unique<ShortcutCheck>(*delegate);
        check->buildSteps();
    }

    const ShortcutCheck::Step &step(const QString &name) const
    {
        for (const ShortcutCheck::Step &step : check->steps) {
            if (step.name == name)
                return step;
        }
        ADD_FAILURE() << "no step " << name.toStdString();
        return check->steps.front();
    }

    std::unique_ptr<ShortcutCheck> check;
};

// Gives the keyboard back to one window whenever another takes it.
class KeepsTheKeyboard : public QObject
{
public:
    explicit KeepsTheKeyboard(QWidget *window)
        : window_(window)
    {
        qApp->installEventFilter(this);
    }
    ~KeepsTheKeyboard() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::WindowActivate && watched != window_ && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->isWindow()) {
            QTimer::singleShot(0, window_, [window = window_] {
                window->activateWindow();
                QApplication::setActiveWindow(window);
            });
        }
        return false;
    }

private:
    QWidget *window_;
};

// Keeps the window system's state reports from a window: what a desktop without a window manager
// does to a window that asks to be minimised, which stays on the screen while Qt's own flag says
// it is minimised.
class NoWindowManager : public QObject
{
public:
    explicit NoWindowManager(QWindow *window)
        : window_(window)
    {
        window_->installEventFilter(this);
    }
    ~NoWindowManager() override { window_->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        return event->type() == QEvent::WindowStateChange && event->spontaneous();
    }

private:
    QWindow *window_;
};

TEST(ShortcutCheckVerdicts, MinimizeFailsWhileTheWindowStaysOnTheScreen)
{
    const QString minimize = QStringLiteral("⌘M Minimize");
    {
        LaunchedCheck run;
        QWidget *window = run.delegate->window();
        run.step(minimize).act();
        ASSERT_TRUE(testing::spinUntil([&] { return !run.step(minimize).verify(); }, 10000));
        EXPECT_TRUE(window->isMinimized());

        // Restored: the next step's act, and the window system says so too.
        const ShortcutCheck::Step &restore = run.step(QStringLiteral("restore"));
        restore.act();
        EXPECT_TRUE(testing::spinUntil([&] { return !restore.verify(); }, 10000));
    }
    {
        // The fault: the window was asked to go and Qt says it is minimised, but nothing took it
        // off the screen.
        LaunchedCheck run;
        QWidget *window = run.delegate->window();
        NoWindowManager none(window->windowHandle());
        run.step(minimize).act();
        ASSERT_TRUE(testing::spinUntil([window] { return window->isMinimized(); }, 10000));
        testing::spinEventLoop(50);
        EXPECT_EQ(run.step(minimize).verify(), Verdict(QStringLiteral("not minimized")));
    }
}

TEST(ShortcutCheckVerdicts, HideFailsWhileAWindowIsStillOnTheScreen)
{
    LaunchedCheck run;
    const ShortcutCheck::Step &hide = run.step(QStringLiteral("⌘H Hide"));
    QWidget *window = run.delegate->window();
    hide.act();
    ASSERT_TRUE(testing::spinUntil([window] { return !window->isVisible(); }, 10000));
    EXPECT_EQ(hide.verify(), Verdict());

    // The fault: the window is still (or again) on the screen, whatever the application keeps.
    window->show();
    EXPECT_EQ(hide.verify(), Verdict(QStringLiteral("not hidden")));
}

TEST(ShortcutCheckVerdicts, UnhideFailsWhileTheMainWindowStaysOffTheScreen)
{
    LaunchedCheck run;
    const ShortcutCheck::Step &unhide = run.step(QStringLiteral("unhide"));
    QWidget *window = run.delegate->window();
    run.delegate->hideApplication();
    ASSERT_FALSE(window->isVisible());
    unhide.act();
    EXPECT_EQ(unhide.verify(), Verdict());

    // The fault: unhiding forgot the hidden windows but the main window did not come back.
    run.delegate->hideApplication();
    run.delegate->unhideAllApplications();
    window->hide();
    EXPECT_EQ(unhide.verify(), Verdict(QStringLiteral("still hidden")));
}

TEST(ShortcutCheckVerdicts, TheBackgroundClickPressesWhileAnotherWindowIsActive)
{
    const QString name = QStringLiteral("click a result while the window is in the background");
    {
        LaunchedCheck run;
        const ShortcutCheck::Step &click = run.step(name);
        click.act();
        ASSERT_TRUE(testing::spinUntil(
            [&run] { return run.check->activeAtBackgroundPress.has_value(); }, 10000));
        EXPECT_NE(*run.check->activeAtBackgroundPress, run.delegate->window());
        EXPECT_NE(*run.check->activeAtBackgroundPress, nullptr);
        // The click acted, and the main window came to the front after it.
        ASSERT_TRUE(testing::spinUntil(
            [&run] { return QApplication::activeWindow() == run.delegate->window(); }, 10000));
        EXPECT_EQ(run.delegate->notebook()->textView()->text(), QStringLiteral("7\n\n2 * line1"));
        EXPECT_EQ(click.verify(), Verdict());
    }
    {
        // The fault: the main window is the active one as the press goes in (a click that raises
        // its window first); the text changes all the same, and the verdict says what happened.
        LaunchedCheck run;
        const ShortcutCheck::Step &click = run.step(name);
        QWidget *window = run.delegate->window();
        KeepsTheKeyboard keeper(window);
        click.act();
        ASSERT_TRUE(testing::spinUntil(
            [&run] { return run.check->activeAtBackgroundPress.has_value(); }, 10000));
        ASSERT_TRUE(testing::spinUntil(
            [&run] {
                return run.delegate->notebook()->textView()->text()
                       == QLatin1String("7\n\n2 * line1");
            },
            10000));
        EXPECT_EQ(click.verify(), Verdict(QStringLiteral("main window was key at the press")));
    }
}

} // namespace
} // namespace devev
