#include "app/AppDelegate.h"
#include "app/AppEnvironment.h"
#include "notebook/NotebookController.h"
#include "selfcheck/ShortcutCheck.h"
#include "testsupport/ui/LaunchedShell.h"
#include "testsupport/ui/ScratchHome.h"
#include "testsupport/ui/WidgetTesting.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include <QApplication>
#include <QTemporaryDir>

namespace devev {
namespace {

// A launched application in an isolated folder asked for the About check; its lines and quits are
// recorded instead of ending the test program.
struct CheckedApp : testing::Shell
{
    explicit CheckedApp(AppEnvironment::ProcessEnvironment extra = {})
        : Shell(std::move(extra))
    {
        CheckFlags flags;
        flags.runShortcutCheck = true;
        flags.aboutCheckOnly = true;
        delegate->setCheckFlags(flags);
    }
};

TEST(ShortcutCheckQuit, TheCheckStartsAfterLaunchAndTheQuitSaysPassOnceAtTheEnd)
{
    CheckedApp app(AppEnvironment::ProcessEnvironment{{"DEVEV_CHECK_FORCE_FAIL", "close About"}});
    app.delegate->applicationDidFinishLaunching();
    EXPECT_EQ(app.delegate->shortcutCheck(), nullptr);
    ASSERT_TRUE(
        testing::spinUntil([&] { return app.delegate->shortcutCheck() != nullptr; }, 10000));
    ShortcutCheck &check = *app.delegate->shortcutCheck();
    EXPECT_TRUE(check.aboutOnly);
    EXPECT_EQ(check.steps.size(), 15u);
    EXPECT_EQ(check.forcedFailure, QStringLiteral("close About"));

    // The quit, then the event loop's own end: one closing line, the last one.
    app.delegate->terminate();
    app.delegate->applicationWillTerminate();
    ASSERT_FALSE(app.lines.empty());
    EXPECT_EQ(app.lines.back(), QByteArray("PASS \xe2\x8c\x98Q Quit"));
    EXPECT_EQ(std::count(app.lines.begin(), app.lines.end(), app.lines.back()), 1);
    EXPECT_EQ(app.quits, std::vector<int>{0});
}

TEST(ShortcutCheckQuit, WithoutAnIsolatedFolderNoCheckStartsAndTheForcedFailureIsIgnored)
{
    for (const bool aboutOnly : {false, true}) {
        testing::ScratchHome home;
        auto env = AppEnvironment::live({{"DEVEV_CHECK_FORCE_FAIL", "close About"}});
        EXPECT_FALSE(env.isolated);
        EXPECT_TRUE(env.forcedCheckFailure.isEmpty());
        // The user's run fetches rates at launch; the test keeps off the network.
        env.fetcher.reset();
        env.cryptoFetcher.reset();

        AppDelegate delegate(env);
        std::vector<int> quits;
        std::vector<QByteArray> lines;
        delegate.quitEventLoop = [&quits](int status) { quits.push_back(status); };
        delegate.writeLine = [&lines](const QByteArray &line) { lines.push_back(line); };
        CheckFlags flags;
        flags.runShortcutCheck = true;
        flags.aboutCheckOnly = aboutOnly;
        delegate.setCheckFlags(flags);

        ::testing::internal::CaptureStdout();
        delegate.applicationDidFinishLaunching();
        // Well past the moment an isolated run starts its check.
        testing::spinEventLoop(AppDelegate::shortcutCheckDelayMilliseconds + 700);
        const std::string printed = ::testing::internal::GetCapturedStdout();

        EXPECT_EQ(delegate.shortcutCheck(), nullptr) << "about only " << aboutOnly;
        EXPECT_TRUE(lines.empty()) << lines.front().toStdString();
        EXPECT_EQ(printed, "");
        // The application simply runs: its window stays and nothing quits it.
        EXPECT_TRUE(quits.empty());
        EXPECT_TRUE(delegate.window()->isVisible());
    }
}

} // namespace
} // namespace devev
