#include "UpdateControllerFakes.h"
#include "update/UpdateLaunch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace devev;
using namespace devev::testing;
using Kind = UpdateState::Kind;

namespace {

// A manifest whose image is `image`, with its real size and digest.
UpdateManifest manifestFor(const std::string &image, std::int64_t build = 52)
{
    TempFolder scratch;
    writeFile(scratch / "image", image);
    UpdateManifest m = ControllerRig::manifest(build);
    m.sha256 = *UpdateRules::sha256Hex(scratch / "image");
    m.size = static_cast<std::int64_t>(image.size());
    return m;
}

void offer(ControllerRig &rig, const UpdateManifest &m)
{
    rig.controller->checkNow(true);
    rig.answerWith(m);
    ASSERT_TRUE(rig.state().is(Kind::available));
}

} // namespace

TEST(UpdateControllerInstall, BeginningTidiesAndKeepsTheManifestBytes)
{
    ControllerRig rig;
    rig.make();
    const auto m = manifestFor("the image");
    offer(rig, m);
    const auto updates = rig.folder / "updates";
    writeFile(updates / "DEVEV-2.0-50.dmg", "old");
    writeFile(updates / "staging-1/DEVEV.app/x", "x");
    writeFile(updates / "mnt-2/y", "y");
    writeFile(updates / "last-update.log", "log");
    writeFile(updates / "DEVEV-2.1-52.dmg", "the image");

    rig.controller->installAndRelaunch();
    EXPECT_EQ(rig.state(), UpdateState::downloading(0));
    EXPECT_EQ(readFile(updates / "pending-update.json"), ControllerRig::bytesOf(m));
    EXPECT_EQ(listTree(updates), (std::vector<std::string>{"DEVEV-2.1-52.dmg", "last-update.log",
                                                           "pending-update.json"}));

    // The image already there verifies: no download, straight to installing.
    EXPECT_TRUE(rig.work->runOne());
    EXPECT_EQ(rig.state(), UpdateState::installing());
    EXPECT_TRUE(rig.downloader->calls.empty());
    EXPECT_TRUE(logged(rig, "reusing the verified download"));

    // It is no real image, so staging fails; the image stays for a manual install.
    EXPECT_EQ(rig.work->drain(), 1);
    ASSERT_TRUE(rig.controller->failure());
    EXPECT_EQ(*rig.controller->failure(), (UpdateFailure{UpdateMessages::installFailed, true}));
    EXPECT_TRUE(rig.state().is(Kind::available));
    EXPECT_TRUE(std::filesystem::exists(updates / "DEVEV-2.1-52.dmg"));
}

TEST(UpdateControllerInstall, DamagedImageIsDownloadedAgain)
{
    ControllerRig rig;
    rig.make();
    const auto m = manifestFor("the image");
    offer(rig, m);
    const auto image = rig.folder / "updates/DEVEV-2.1-52.dmg";
    writeFile(image, "the imagE");
    rig.controller->installAndRelaunch();
    rig.work->drain();
    EXPECT_FALSE(std::filesystem::exists(image));
    ASSERT_EQ(rig.downloader->calls.size(), 1u);
    EXPECT_EQ(rig.downloader->calls[0].address, m.url);
    EXPECT_EQ(rig.downloader->calls[0].destination, image);
    EXPECT_TRUE(logged(rig, "downloading build 52"));

    // The download arrives but does not match: deleted, and nothing to install by hand.
    writeFile(image, "wrong");
    rig.downloader->calls[0].progress(1.0);
    rig.downloader->calls[0].completion(image);
    EXPECT_EQ(rig.state(), UpdateState::installing());
    rig.work->drain();
    EXPECT_EQ(*rig.controller->failure(), (UpdateFailure{UpdateMessages::verifyFailed, false}));
    EXPECT_FALSE(std::filesystem::exists(image));
}

// The downloads folder holds the pending manifest and the image before they are verified: other
// users of the machine may not read or replace them.
TEST(UpdateControllerInstall, TheUpdatesFolderIsMadeForTheOwnerOnly)
{
    ControllerRig rig;
    rig.make([](UpdateEnvironment &env) { env.updatesDirectory = env.updatesDirectory / "a/b"; });
    offer(rig, manifestFor("the image"));
    ASSERT_FALSE(std::filesystem::exists(rig.folder / "updates"));

    rig.controller->installAndRelaunch();
    EXPECT_EQ(rig.state(), UpdateState::downloading(0));
    for (const auto &folder :
         {rig.folder / "updates", rig.folder / "updates/a", rig.folder / "updates/a/b"}) {
        struct stat status
        { };
        ASSERT_EQ(::stat(folder.c_str(), &status), 0) << folder;
        EXPECT_EQ(status.st_mode & 0777, 0700u) << folder;
    }
}

TEST(UpdateControllerInstall, RefusedInstalls)
{
    ControllerRig rig;
    rig.make([](UpdateEnvironment &env) { env.disabledReason = "offline"; });
    // A launch after a timed-out swap re-offers the pending update even in a disabled run.
    const auto m = manifestFor("the image");
    writeFile(rig.folder / "apps/DEVEV.app/Contents/Info.plist", "x");
    writeFile(rig.folder / "updates/pending-update.json", ControllerRig::bytesOf(m));
    writeFile(rig.folder / "updates/DEVEV-2.1-52.dmg", "the image");
    writeFile(rig.folder / "updates/last-update-result.json",
              R"({"outcome":"timeout","from":51,"to":52,"reason":"quit_timeout"})");
    const auto result = rig.controller->handleLaunch();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->outcome, UpdateResult::Outcome::timeout);
    ASSERT_TRUE(rig.state().is(Kind::available));
    EXPECT_EQ(rig.state().info()->build, 52);
    EXPECT_EQ(*rig.controller->failure(),
              (UpdateFailure{UpdateMessages::helperReason("quit_timeout"), true}));
    EXPECT_TRUE(logged(rig, "the last update didn't finish: quit_timeout"));

    rig.controller->installAndRelaunch();
    EXPECT_EQ(*rig.controller->failure(), (UpdateFailure{UpdateMessages::installFailed, true}));
    EXPECT_TRUE(rig.state().is(Kind::available));
    EXPECT_TRUE(rig.work->pending.empty());
}

TEST(UpdateControllerInstall, LaunchAfterAFailedSwapWithoutAnOffer)
{
    ControllerRig rig;
    rig.make();
    writeFile(rig.folder / "apps/DEVEV.app/Contents/Info.plist", "x");
    writeFile(rig.folder / "updates/last-update-result.json",
              R"({"outcome":"failed","from":51,"to":52,"reason":"move_old_failed"})");
    rig.controller->handleLaunch();
    EXPECT_EQ(rig.state(), UpdateState::idle());
    EXPECT_EQ(*rig.controller->failure(),
              (UpdateFailure{UpdateMessages::helperReason("move_old_failed"), false}));
    // Try Again with no offer left starts a user check instead.
    rig.controller->installAndRelaunch();
    EXPECT_FALSE(rig.controller->failure());
    EXPECT_EQ(rig.state(), UpdateState::checking());
    EXPECT_EQ(rig.fetcher->addresses.size(), 1u);
}

TEST(UpdateControllerInstall, InstallManually)
{
    ControllerRig rig;
    rig.make();
    const auto m = manifestFor("the image");
    offer(rig, m);
    rig.controller->installManually();
    EXPECT_EQ(*rig.controller->failure(), (UpdateFailure{UpdateMessages::manualMissing, false}));
    EXPECT_TRUE(rig.opened.empty());

    const auto image = rig.folder / "updates/DEVEV-2.1-52.dmg";
    writeFile(image, "the image");
    rig.controller->installManually();
    EXPECT_FALSE(rig.controller->failure());
    EXPECT_EQ(rig.state(), UpdateState::needsManualInstall(UpdateMessages::manualSteps));
    EXPECT_EQ(rig.opened, std::vector<std::filesystem::path>{image});
    EXPECT_TRUE(rig.controller->hasUpdate());
    // An automatic check leaves the manual install in place.
    rig.controller->checkNow(false);
    rig.answerWith(ControllerRig::manifest(53));
    EXPECT_EQ(rig.state(), UpdateState::needsManualInstall(UpdateMessages::manualSteps));
}

TEST(UpdateControllerInstall, CleanStaleStagingKeepsOnlyTheWantedImage)
{
    TempFolder folder;
    for (const char *name : {"staging-A/x", "mnt-B/y", "DEVEV-1-1.dmg", "DEVEV-2-2.dmg",
                             "last-update.log", ".hidden.dmg", "pending-update.json"})
        writeFile(folder / name, "x");
    cleanStaleStaging(folder.path(), folder / "DEVEV-2-2.dmg");
    EXPECT_EQ(listTree(folder.path()), (std::vector<std::string>{"DEVEV-2-2.dmg", "last-update.log",
                                                                 "pending-update.json"}));
}

TEST(UpdateWorkQueue, RunsInOrderAndSurvivesItsLastOwnerInsideWork)
{
    auto queue = makeSerialWorkQueue();
    std::mutex mutex;
    std::condition_variable done;
    std::vector<int> order;
    bool finished = false;
    for (int i = 0; i < 3; ++i)
        queue->run([&, i] {
            std::lock_guard lock(mutex);
            order.push_back(i);
        });
    // The queue's last owner is the work itself, and lets go while it runs (after the test has let
    // go of its own reference).
    bool released = false;
    auto holder = std::make_shared<std::shared_ptr<UpdateWorkQueue>>(queue);
    queue->run([&, holder] {
        std::unique_lock lock(mutex);
        done.wait(lock, [&] { return released; });
        lock.unlock();
        holder->reset();
        lock.lock();
        finished = true;
        done.notify_all();
    });
    queue.reset();
    std::unique_lock lock(mutex);
    released = true;
    done.notify_all();
    ASSERT_TRUE(done.wait_for(lock, std::chrono::seconds(10), [&] { return finished; }));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}
