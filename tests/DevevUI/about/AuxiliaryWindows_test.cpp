/*
 * Checks the object that opens the About, Settings and Help windows on demand and keeps them
 * between showings. The fixture hands it callbacks that read the fixture's own members, so a test
 * steers a showing by assigning the update state or the motion flag beforehand. Windows are opened
 * by menu command or by direct call, and the results are read from their controllers.
 */
#include "about/AboutWindowController.h"
#include "app/AuxiliaryWindows.h"
#include "chrome/StatusButton.h"
#include "commands/CommandSet.h"
#include "help/HelpWindowController.h"
#include "settings/SettingsWindowController.h"
#include "storage/MemoryIntStore.h"
#include "storage/Preferences.h"
#include "testsupport/ui/WidgetTesting.h"

#include <gtest/gtest.h>

#include <QEvent>
#include <QLineEdit>
#include <QTemporaryDir>

namespace devev::testing {
namespace {

class AuxiliaryWindowsTest : public ::testing::Test
{
protected:
    AuxiliaryWindowsTest()
    {
        main.resize(400, 300);
        AuxiliaryWindows::Setup setup;
        setup.prefs = prefs;
        setup.dataDirectory = folder.path();
        setup.mainWindow = [this] { return &main; };
        // Runs at each call, so assigning the member later in a test is enough to change what the
        // next reader gets.
        setup.updateState = [this] { return state; };
        setup.reduceMotion = [this] { return reduceMotion; };
        setup.clickGIF = std::nullopt;
        windows = std::make_unique<AuxiliaryWindows>(std::move(setup));
        windows->installCommands(commands);
    }

    QTemporaryDir folder;
    std::shared_ptr<Preferences> prefs
        = std::make_shared<Preferences>(std::make_shared<MemoryIntStore>());
    QWidget main;
    UpdateState state;
    bool reduceMotion = false;
    CommandSet commands;
    // Declared last and so destroyed first, while the main window, the state and the flag its
    // callbacks capture are still alive.
    std::unique_ptr<AuxiliaryWindows> windows;
};

TEST_F(AuxiliaryWindowsTest, MenuCommandsOpenEachWindowOnceAndKeepIt)
{
    for (const char16_t *id : {u"showAbout", u"showHelp", u"showSettings"})
        EXPECT_TRUE(commands.action(id)->isEnabled());
    EXPECT_FALSE(windows->about());
    EXPECT_FALSE(windows->settings());
    EXPECT_FALSE(windows->help());

    ASSERT_TRUE(commands.trigger(u"showAbout"));
    AboutWindowController *about = windows->about();
    ASSERT_TRUE(about);
    EXPECT_TRUE(about->window()->isVisible());
    EXPECT_EQ(about->playCount(), 1);
    about->close();
    commands.trigger(u"showAbout");
    // The same controller must come back after a close. Its play count carries on from 1 to 2,
    // where a rebuilt one would start again at 1.
    EXPECT_EQ(windows->about(), about);
    EXPECT_EQ(about->playCount(), 2);

    ASSERT_TRUE(commands.trigger(u"showSettings"));
    ASSERT_TRUE(windows->settings());
    EXPECT_TRUE(windows->settings()->window()->isVisible());
    EXPECT_EQ(windows->settings()->window()->windowTitle(), QStringLiteral("Settings"));

    ASSERT_TRUE(commands.trigger(u"showHelp"));
    ASSERT_TRUE(windows->help());
    EXPECT_TRUE(windows->help()->window()->isVisible());
    commands.trigger(u"showHelp"); // the same command hides it again
    EXPECT_FALSE(windows->help()->window()->isVisible());
}

TEST_F(AuxiliaryWindowsTest, AboutShowsTheUpdateStateOfEachShowing)
{
    int opened = 0;
    windows->onUpdateClick = [&] { ++opened; };
    state = UpdateState::available(UpdateInfo("9.0", 90, {}, "13.0"));
    windows->showAbout();
    // The line shows the version text "9.0", not the number 90 beside it.
    EXPECT_EQ(windows->about()->updateLineText(), QStringLiteral("Update Available: 9.0"));
    windows->about()->updateLine()->click();
    EXPECT_EQ(opened, 1);

    windows->about()->close();
    state = UpdateState::upToDate(); // changed while closed
    windows->showAbout();
    EXPECT_EQ(windows->about()->updateLineText(), QStringLiteral("You're Up to Date"));
    state = UpdateState::idle();
    // About is still open here, so the new state reaches it by this call instead of by another
    // showing. Idle leaves the line empty.
    windows->updateStateChanged();
    EXPECT_TRUE(windows->about()->updateLineText().isEmpty());
}

TEST_F(AuxiliaryWindowsTest, AboutAsksForReduceMotionAtEveryShowing)
{
    reduceMotion = true;
    windows->showAbout();
    AboutWindowController *about = windows->about();
    ASSERT_TRUE(about);
    EXPECT_FALSE(about->isAnimating());
    EXPECT_EQ(about->playCount(), 0);
    EXPECT_TRUE(about->isShowingStaticIcon());

    // The setting changed while the window was open: the next showing plays.
    reduceMotion = false;
    // No close comes before this, so showing a window that is already open must ask for the
    // setting again; the count goes from 0 to 1.
    windows->showAbout();
    EXPECT_TRUE(about->isAnimating());
    EXPECT_EQ(about->playCount(), 1);

    // Turned on again during a run: showing again stops it on the still icon.
    reduceMotion = true;
    commands.trigger(u"showAbout");
    EXPECT_FALSE(about->isAnimating());
    // Stopping on the still icon is not a play, so the count stays at 1.
    EXPECT_EQ(about->playCount(), 1);
    EXPECT_TRUE(about->isShowingStaticIcon());
}

// Counts the key presses that reach a widget.
struct KeyCounter : QObject
{
    int seen = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress)
            ++seen;
        // Passes the event on, so counting does not change what the field does with the key.
        return false;
    }
};

TEST_F(AuxiliaryWindowsTest, EscInTheMainWindowClosesHelp)
{
    main.show();
    auto *field = new QLineEdit(&main);
    KeyCounter counter;
    // A filter on the field sees only keys delivered to it, so a press taken earlier on the way
    // leaves the count at 0.
    field->installEventFilter(&counter);
    windows->showHelp();
    ASSERT_TRUE(windows->help()->window()->isVisible());
    pressKey(field, Qt::Key_Escape);
    EXPECT_FALSE(windows->help()->window()->isVisible());
    EXPECT_EQ(counter.seen, 0); // Help took it
    // Once Help is closed, Esc reaches the main window's own widgets again.
    spinEventLoop(10);
    pressKey(field, Qt::Key_Escape);
    EXPECT_EQ(counter.seen, 1);
}

} // namespace
} // namespace devev::testing
