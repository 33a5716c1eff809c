/*
 * Drives ApplicationUpdates without a network and without ending the test process. The tests cover
 * the preference access handed to the update controller, the quit made for an update, and an
 * offline launch. Each test builds its own Preferences over an in-memory store, so nothing carries
 * over between them. Hooks such as quit and exitProcess are replaced before quitForUpdate runs, so
 * an exit is recorded instead of carried out.
 */
#include "FakeUpdates.h"
#include "platform/QtMainQueue.h"
#include "storage/MemoryIntStore.h"
#include "storage/Preferences.h"
#include "testsupport/ui/WidgetTesting.h"
#include "update/ApplicationUpdates.h"
#include "update/UpdateMessages.h"

#include <gtest/gtest.h>

#include <QDialog>

using namespace devev;
using namespace devev::testing;

namespace {

std::unique_ptr<ApplicationUpdates> makeUpdates(std::shared_ptr<Preferences> prefs)
{
    // An offline run: nothing reaches the network.
    return std::make_unique<ApplicationUpdates>(
        prefs, std::make_shared<platform::QtMainQueue>(), UpdatePresenter::View{},
        std::vector<std::string>{"DEVEV"}, EnvironmentMap{{"DEVEV_OFFLINE", "1"}});
}

} // namespace

TEST(ApplicationUpdates, PreferencesAsTheControllerReadsThem)
{
    // With nothing stored, automatic checks count as on and no build is skipped.
    auto prefs = std::make_shared<Preferences>(std::make_shared<MemoryIntStore>());
    const auto access = ApplicationUpdates::preferenceAccess(prefs);
    EXPECT_TRUE(access.automaticChecksOn());
    EXPECT_EQ(access.skippedBuild(), std::nullopt);
    int changes = 0;
    QObject::connect(prefs.get(), &Preferences::didChange, [&] { ++changes; });
    access.skipBuild(52);
    EXPECT_EQ(access.skippedBuild(), 52);
    EXPECT_EQ(changes, 1);
    // Written straight to the store after access was made: the answer has to be read afresh on
    // each call, not captured once. The key is inverted, so 1 means no automatic checks.
    prefs->store().set(1, "updatesOff");
    EXPECT_FALSE(access.automaticChecksOn());
    prefs->store().set(0, "updatesOff");
    EXPECT_TRUE(access.automaticChecksOn());
}

TEST(ApplicationUpdates, AStalledQuitStillEndsTheProcess)
{
    auto prefs = std::make_shared<Preferences>(std::make_shared<MemoryIntStore>());
    auto updates = makeUpdates(prefs);
    QWidget window;
    window.show();
    auto *sheet = new QDialog(&window);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
    // Starts true so that the expectation below also fails if quit is never called.
    bool sheetOpenAtQuit = true;
    int willTerminate = 0;
    std::vector<int> exits;
    // The ordinary quit is refused: nothing happens.
    updates->quit = [&] { sheetOpenAtQuit = sheet->isVisible(); };
    updates->willTerminate = [&] { ++willTerminate; };
    updates->exitProcess = [&](int status) { exits.push_back(status); };
    // Even with no delay the fallback waits for the event loop: exits is still empty when
    // quitForUpdate returns, and spinUntil lets it arrive.
    updates->quitFallbackMilliseconds = 0;

    updates->quitForUpdate();
    EXPECT_FALSE(sheetOpenAtQuit);
    EXPECT_TRUE(exits.empty());
    ASSERT_TRUE(spinUntil([&] { return !exits.empty(); }, 10000));
    EXPECT_EQ(exits, std::vector<int>{0});
    EXPECT_EQ(willTerminate, 1);
}

TEST(ApplicationUpdates, AnOfflineRunChecksNothingAndSaysWhyWhenAsked)
{
    auto prefs = std::make_shared<Preferences>(std::make_shared<MemoryIntStore>());
    auto updates = makeUpdates(prefs);
    updates->launch(true, true);
    EXPECT_EQ(updates->controller().state(), UpdateState::idle());
    // The silent launch left the state idle; a check the user asks for must end in a message.
    updates->presenter().checkForUpdates();
    EXPECT_EQ(updates->controller().state(), UpdateState::failed(UpdateMessages::checksOff));
}
