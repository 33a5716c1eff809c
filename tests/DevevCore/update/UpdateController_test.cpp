#include "UpdateControllerFakes.h"

#include <gtest/gtest.h>

using namespace devev;
using namespace devev::testing;
using Kind = UpdateState::Kind;

TEST(UpdateControllerSchedule, StartChecksAndReschedulesByOutcome)
{
    ControllerRig rig;
    rig.make();
    rig.controller->start();
    ASSERT_EQ(rig.fetcher->addresses.size(), 1u);
    EXPECT_EQ(rig.fetcher->addresses[0], "https://updates.example/devev/update.json");
    EXPECT_TRUE(rig.controller->isChecking());
    // An automatic check shows nothing while it runs.
    EXPECT_TRUE(rig.changes.empty());

    rig.answerFailure();
    EXPECT_EQ(rig.state(), UpdateState::idle());
    EXPECT_EQ(rig.controller->nextCheckDelay(), 3600.0);
    ASSERT_EQ(rig.scheduled.size(), 1u);
    EXPECT_TRUE(logged(rig, "update check failed (network)"));

    rig.advance(3600);
    rig.scheduled.back().action();
    ASSERT_EQ(rig.fetcher->addresses.size(), 2u);
    EXPECT_FALSE(rig.controller->nextCheckDelay());
    rig.answerWith(ControllerRig::manifest(51));
    EXPECT_EQ(rig.state(), UpdateState::idle());
    EXPECT_EQ(rig.controller->nextCheckDelay(), 86400.0);
    EXPECT_EQ(rig.controller->lastSuccessfulCheck(), rig.clock);
}

TEST(UpdateControllerSchedule, SpacingAndStaleTimers)
{
    ControllerRig rig;
    rig.make();
    rig.controller->start();
    rig.answerFailure();
    ASSERT_EQ(rig.scheduled.size(), 1u);

    // Twenty minutes later a wake asks for a check: it waits for the hour to pass instead.
    rig.advance(1200);
    rig.controller->handleWake();
    EXPECT_EQ(rig.fetcher->addresses.size(), 1u);
    EXPECT_EQ(rig.controller->nextCheckDelay(), 2400.0);
    ASSERT_EQ(rig.scheduled.size(), 2u);
    EXPECT_EQ(rig.scheduled[1].delay, 2400.0);

    // The replaced timer fires and does nothing; the live one checks.
    rig.scheduled[0].action();
    EXPECT_EQ(rig.fetcher->addresses.size(), 1u);
    rig.advance(2400);
    rig.scheduled[1].action();
    EXPECT_EQ(rig.fetcher->addresses.size(), 2u);
}

TEST(UpdateControllerSchedule, TheSwitch)
{
    ControllerRig rig;
    rig.prefs["updatesOff"] = 1;
    rig.make();
    rig.controller->start();
    EXPECT_TRUE(rig.fetcher->addresses.empty());

    // Turning it on checks at once.
    rig.prefs["updatesOff"] = 0;
    rig.controller->preferencesChanged();
    ASSERT_EQ(rig.fetcher->addresses.size(), 1u);
    rig.answerFailure();
    ASSERT_EQ(rig.scheduled.size(), 1u);
    // Another preference change while a check is pending changes nothing.
    rig.controller->preferencesChanged();
    EXPECT_EQ(rig.fetcher->addresses.size(), 1u);

    // Turning it off retires the pending timer.
    rig.prefs["updatesOff"] = 1;
    rig.controller->preferencesChanged();
    EXPECT_FALSE(rig.controller->nextCheckDelay());
    rig.advance(3600);
    rig.scheduled[0].action();
    EXPECT_EQ(rig.fetcher->addresses.size(), 1u);
    // A user check still works with the switch off.
    rig.controller->checkNow(true);
    EXPECT_EQ(rig.fetcher->addresses.size(), 2u);
    EXPECT_EQ(rig.state(), UpdateState::checking());
}

TEST(UpdateControllerSchedule, Wake)
{
    for (const auto &[hours, checks] : {std::pair{5.0, false}, std::pair{7.0, true}}) {
        ControllerRig rig;
        rig.make();
        rig.controller->start();
        rig.answerWith(ControllerRig::manifest(51));
        rig.advance(hours * 3600);
        rig.controller->handleWake();
        EXPECT_EQ(rig.fetcher->addresses.size(), checks ? 2u : 1u) << hours;
    }

    // Seven hours after the last success, but half an hour after an automatic check that failed:
    // the check waits for the end of that hour.
    ControllerRig rig;
    rig.make();
    rig.controller->start();
    rig.answerWith(ControllerRig::manifest(51));
    rig.advance(6.5 * 3600);
    rig.prefs["updatesOff"] = 1;
    rig.controller->preferencesChanged();
    rig.prefs["updatesOff"] = 0;
    rig.controller->preferencesChanged();
    ASSERT_EQ(rig.fetcher->addresses.size(), 2u);
    rig.answerFailure();
    rig.advance(0.5 * 3600);
    rig.controller->handleWake();
    EXPECT_EQ(rig.fetcher->addresses.size(), 2u);
    EXPECT_EQ(rig.controller->nextCheckDelay(), 1800.0);

    // Before any successful check, a wake checks.
    ControllerRig fresh;
    fresh.make();
    fresh.controller->start();
    fresh.answerFailure();
    fresh.advance(4000);
    fresh.controller->handleWake();
    EXPECT_EQ(fresh.fetcher->addresses.size(), 2u);
}

TEST(UpdateControllerChecks, OutcomesByStateAndReporting)
{
    const auto newer = ControllerRig::manifest(52);
    struct Row
    {
        const char *name;
        bool user;
        std::function<void(ControllerRig &)> before; // puts the controller in a state
        std::function<void(ControllerRig &)> answer;
        UpdateState expected;
    };
    auto offer = [&](ControllerRig &rig) {
        rig.controller->checkNow(false);
        rig.answerWith(newer);
    };
    auto failedCheck = [](ControllerRig &rig) {
        rig.controller->checkNow(true);
        rig.answerFailure();
    };
    auto upToDate = [](ControllerRig &rig) {
        rig.controller->checkNow(true);
        rig.answerWith(ControllerRig::manifest(51));
    };
    auto failAnswer = [](ControllerRig &rig) { rig.answerFailure(); };
    auto badSignature = [](ControllerRig &rig) {
        auto json = signedJson(ControllerRig::manifest(52));
        json["build"] = 53;
        rig.fetcher->answer(json.dump());
    };
    auto sameBuild = [](ControllerRig &rig) { rig.answerWith(ControllerRig::manifest(51)); };
    auto none = [](ControllerRig &) {};
    UpdateInfo info(newer.version, newer.build, newer.notes, newer.minimumMacOS);
    info.released = newer.released;
    info.size = newer.size;
    const std::vector<Row> rows = {
        {"user, network failure", true, none, failAnswer,
         UpdateState::failed(UpdateMessages::checkFailed)},
        {"user, bad signature", true, none, badSignature,
         UpdateState::failed(UpdateMessages::notVerified)},
        {"user, same build", true, none, sameBuild, UpdateState::upToDate()},
        {"user, newer", true, none, [&](ControllerRig &r) { r.answerWith(newer); },
         UpdateState::available(info)},
        {"automatic failure keeps the offer", false, offer, failAnswer,
         UpdateState::available(info)},
        {"automatic failure after a failed user check", false, failedCheck, failAnswer,
         UpdateState::idle()},
        {"automatic failure after up to date", false, upToDate, badSignature, UpdateState::idle()},
        {"automatic, same build", false, none, sameBuild, UpdateState::idle()},
    };
    for (const auto &row : rows) {
        ControllerRig rig;
        rig.make();
        row.before(rig);
        rig.controller->checkNow(row.user);
        if (row.user) {
            EXPECT_EQ(rig.state(), UpdateState::checking()) << row.name;
        }
        row.answer(rig);
        EXPECT_EQ(rig.state(), row.expected) << row.name;
        EXPECT_FALSE(rig.controller->isChecking()) << row.name;
    }
}

TEST(UpdateControllerChecks, UserCheckJoinsARunningAutomaticOne)
{
    ControllerRig rig;
    rig.make();
    rig.controller->start();
    rig.controller->checkNow(true);
    EXPECT_EQ(rig.fetcher->addresses.size(), 1u);
    EXPECT_EQ(rig.state(), UpdateState::checking());
    rig.answerWith(ControllerRig::manifest(51));
    EXPECT_EQ(rig.state(), UpdateState::upToDate());
}

TEST(UpdateControllerChecks, FailureBesideTheSameOffer)
{
    ControllerRig rig;
    rig.make();
    // A failed install leaves a failure beside the offer.
    rig.controller->checkNow(false);
    rig.answerWith(ControllerRig::manifest(52));
    rig.controller->installAndRelaunch();
    rig.work->drain();
    ASSERT_EQ(rig.downloader->calls.size(), 1u);
    rig.downloader->calls[0].completion(Unexpected(UpdateError::network("HTTP 500")));
    ASSERT_TRUE(rig.controller->failure());
    EXPECT_EQ(rig.controller->failure()->message, UpdateMessages::downloadFailed);
    EXPECT_FALSE(rig.controller->failure()->canInstallManually);
    EXPECT_TRUE(rig.state().is(Kind::available));

    // An automatic check finding the same build keeps it; a user check clears it.
    rig.controller->checkNow(false);
    rig.answerWith(ControllerRig::manifest(52));
    EXPECT_TRUE(rig.controller->failure());
    rig.controller->checkNow(true);
    rig.answerWith(ControllerRig::manifest(52));
    EXPECT_FALSE(rig.controller->failure());
}

TEST(UpdateControllerChecks, UnsupportedOfferAndDisabledRuns)
{
    ControllerRig rig;
    rig.make();
    rig.controller->checkNow(true);
    rig.answerWith(ControllerRig::manifest(52, "15.1"));
    ASSERT_TRUE(rig.state().info());
    EXPECT_FALSE(rig.state().info()->isSupported);
    EXPECT_EQ(rig.state().info()->unsupportedReason, "Needs macOS 15.1 or later.");
    // Installing it fails with the reason, touching nothing.
    rig.controller->installAndRelaunch();
    EXPECT_EQ(rig.state(), UpdateState::failed("Needs macOS 15.1 or later."));
    EXPECT_FALSE(std::filesystem::exists(rig.folder / "updates"));

    ControllerRig off;
    off.make([](UpdateEnvironment &env) { env.disabledReason = "offline"; });
    off.controller->start();
    off.controller->checkNow(false);
    EXPECT_TRUE(off.fetcher->addresses.empty());
    EXPECT_TRUE(off.changes.empty());
    off.controller->checkNow(true);
    EXPECT_EQ(off.state(), UpdateState::failed(UpdateMessages::checksOff));
    EXPECT_TRUE(logged(off, "update checks off: offline"));
    EXPECT_TRUE(logged(off, "check skipped: offline"));

    ControllerRig http;
    http.make([](UpdateEnvironment &env) { env.feedURL = "http://updates.example/update.json"; });
    http.controller->start();
    http.controller->checkNow(true);
    EXPECT_TRUE(http.fetcher->addresses.empty());
    EXPECT_EQ(http.state(), UpdateState::failed(UpdateMessages::checkFailed));
    EXPECT_TRUE(http.scheduled.empty());
}

TEST(UpdateControllerChecks, SkipThisVersion)
{
    ControllerRig rig;
    rig.make();
    rig.controller->checkNow(true);
    rig.answerWith(ControllerRig::manifest(52));
    writeFile(rig.folder / "updates/DEVEV-2.1-52.dmg", "partial");
    writeFile(rig.folder / "updates/last-update.log", "kept");
    rig.controller->skipThisVersion();
    EXPECT_EQ(rig.prefs["skippedUpdateBuild"], 52);
    EXPECT_EQ(rig.state(), UpdateState::idle());
    EXPECT_FALSE(rig.controller->availableUpdate());
    EXPECT_EQ(listTree(rig.folder / "updates"), std::vector<std::string>{"last-update.log"});
    EXPECT_TRUE(logged(rig, "skipped build 52"));

    rig.controller->checkNow(false);
    rig.answerWith(ControllerRig::manifest(52));
    EXPECT_EQ(rig.state(), UpdateState::idle());
    rig.controller->checkNow(true);
    rig.answerWith(ControllerRig::manifest(52));
    EXPECT_EQ(rig.state(), UpdateState::upToDate());
    rig.controller->checkNow(false);
    rig.answerWith(ControllerRig::manifest(53));
    EXPECT_TRUE(rig.state().is(Kind::available));
}

TEST(UpdateControllerChecks, RemindLaterByState)
{
    ControllerRig rig;
    rig.make();
    rig.controller->checkNow(true);
    rig.answerWith(ControllerRig::manifest(52));
    const UpdateState offered = rig.state();

    rig.controller->remindLater();
    EXPECT_EQ(rig.state(), offered);

    // During a download: cancelled, the partial file deleted, the offer shown again, and the late
    // callbacks of that download change nothing, even a success.
    rig.controller->installAndRelaunch();
    EXPECT_EQ(rig.state(), UpdateState::downloading(0));
    rig.work->drain();
    ASSERT_EQ(rig.downloader->calls.size(), 1u);
    const auto call = rig.downloader->calls[0];
    EXPECT_EQ(call.limit, 1234);
    writeFile(call.destination, "half");
    call.progress(0.5);
    EXPECT_EQ(rig.state(), UpdateState::downloading(0.5));
    rig.controller->remindLater();
    EXPECT_EQ(rig.downloader->cancels, 1);
    EXPECT_FALSE(std::filesystem::exists(call.destination));
    EXPECT_EQ(rig.state(), offered);
    EXPECT_TRUE(logged(rig, "download cancelled"));
    call.progress(0.9);
    call.completion(call.destination);
    EXPECT_EQ(rig.state(), offered);
    EXPECT_TRUE(rig.work->pending.empty());

    // Elsewhere it goes idle and keeps the offer for later.
    rig.controller->checkNow(true);
    rig.answerFailure();
    rig.controller->remindLater();
    EXPECT_EQ(rig.state(), UpdateState::idle());
    EXPECT_TRUE(rig.controller->availableUpdate());
}

TEST(UpdateControllerChecks, ResultsWhileDownloadingOnlyReschedule)
{
    ControllerRig rig;
    rig.make();
    rig.controller->start();
    rig.answerWith(ControllerRig::manifest(52));
    // The daily check begins, and the user installs while it runs.
    rig.advance(86400);
    rig.scheduled.back().action();
    ASSERT_EQ(rig.fetcher->addresses.size(), 2u);
    rig.controller->installAndRelaunch();
    rig.work->drain();
    const UpdateState downloading = rig.state();
    ASSERT_TRUE(downloading.is(Kind::downloading));
    // A check asked for now is not made at all.
    rig.controller->checkNow(true);
    EXPECT_EQ(rig.fetcher->addresses.size(), 2u);

    rig.answerFailure();
    EXPECT_EQ(rig.state(), downloading);
    EXPECT_EQ(rig.controller->nextCheckDelay(), 3600.0);
}
