#pragma once

#include "UpdateTestSupport.h"
#include "testsupport/net/TestMainQueue.h"
#include "update/UpdateController.h"
#include "update/UpdateMessages.h"

#include <algorithm>
#include <deque>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace devev::testing {

// A fetcher whose fetches the test answers by hand.
struct FakeFetcher final : UpdateFetching
{
    std::vector<std::string> addresses;
    std::deque<Completion> pending;

    void fetch(const std::string &address, Completion completion) override
    {
        addresses.push_back(address);
        pending.push_back(std::move(completion));
    }
    void answer(Expected<std::string, UpdateError> result)
    {
        ASSERT_FALSE(pending.empty());
        auto completion = std::move(pending.front());
        pending.pop_front();
        completion(std::move(result));
    }
};

// A downloader the test drives by hand.
struct FakeDownloader final : UpdateDownloading
{
    struct Call
    {
        std::string address;
        std::filesystem::path destination;
        std::optional<std::int64_t> limit;
        Progress progress;
        Completion completion;
    };
    std::vector<Call> calls;
    int cancels = 0;

    void download(const std::string &address, const std::filesystem::path &destination,
                  std::optional<std::int64_t> limit, Progress progress,
                  Completion completion) override
    {
        calls.push_back({address, destination, limit, std::move(progress), std::move(completion)});
    }
    void cancel() override { ++cancels; }
};

// Work the test runs when it wants to.
struct ManualWorkQueue final : UpdateWorkQueue
{
    std::deque<std::function<void()>> pending;
    void run(std::function<void()> work) override { pending.push_back(std::move(work)); }
    // Runs the first piece of work only.
    bool runOne()
    {
        if (pending.empty())
            return false;
        auto next = std::move(pending.front());
        pending.pop_front();
        next();
        return true;
    }
    int drain()
    {
        int ran = 0;
        while (!pending.empty()) {
            auto next = std::move(pending.front());
            pending.pop_front();
            next();
            ++ran;
        }
        return ran;
    }
};

struct ScheduledCheck
{
    double delay;
    std::function<void()> action;
};

// Everything a controller needs, faked, with the manifests it can be fed.
struct ControllerRig
{
    TempFolder folder;
    std::shared_ptr<TestMainQueue> main = std::make_shared<TestMainQueue>();
    std::shared_ptr<FakeFetcher> fetcher = std::make_shared<FakeFetcher>();
    std::shared_ptr<FakeDownloader> downloader = std::make_shared<FakeDownloader>();
    std::shared_ptr<ManualWorkQueue> work = std::make_shared<ManualWorkQueue>();
    std::map<std::string, std::int64_t> prefs;
    std::vector<ScheduledCheck> scheduled;
    std::vector<UpdateState> changes;
    std::vector<std::string> log;
    std::vector<std::filesystem::path> opened;
    UpdateController::TimePoint clock = UpdateController::TimePoint(std::chrono::hours(500'000));
    std::shared_ptr<UpdateController> controller;

    UpdateEnvironment environment()
    {
        UpdateEnvironment env;
        env.feedURL = "https://updates.example/devev/update.json";
        env.runningVersion = "2.0";
        env.runningBuild = 51;
        env.bundleID = UpdateEnvironment::bundleIdentifier;
        env.bundlePath = (folder / "apps/DEVEV.app").string();
        env.osVersion = {14, 0, 0};
        env.updatesDirectory = folder / "updates";
        env.trashDirectory = folder / "trash";
        env.log.write = [this](UpdateLog::Level, const std::string &text) { log.push_back(text); };
        return env;
    }

    void make(const std::function<void(UpdateEnvironment &)> &adjust = nullptr)
    {
        UpdateEnvironment env = environment();
        if (adjust)
            adjust(env);
        UpdatePreferenceAccess access;
        access.automaticChecksOn = [this] {
            auto found = prefs.find("updatesOff");
            return found == prefs.end() || found->second < 1;
        };
        access.skippedBuild = [this]() -> std::optional<std::int64_t> {
            auto found = prefs.find("skippedUpdateBuild");
            if (found == prefs.end() || found->second < 1)
                return std::nullopt;
            return found->second;
        };
        access.skipBuild = [this](std::int64_t build) { prefs["skippedUpdateBuild"] = build; };
        controller
            = UpdateController::create({access, env, UpdateSignatureVerifier{testPublicKeyBase64()},
                                        fetcher, downloader, main, work});
        controller->now = [this] { return clock; };
        controller->scheduler = [this](double delay, std::function<void()> action) {
            scheduled.push_back({delay, std::move(action)});
        };
        controller->openInFinder
            = [this](const std::filesystem::path &path) { opened.push_back(path); };
        controller->setOnChange([this](const UpdateState &state) { changes.push_back(state); });
    }

    void advance(double seconds)
    {
        clock += std::chrono::duration_cast<UpdateController::Clock::duration>(
            std::chrono::duration<double>(seconds));
    }

    static UpdateManifest manifest(std::int64_t build, std::string minimumOS = "13.0")
    {
        UpdateManifest m = sampleManifest();
        m.build = build;
        m.minimumMacOS = std::move(minimumOS);
        return m;
    }
    static std::string bytesOf(const UpdateManifest &m) { return signedJson(m).dump(); }

    void answerWith(const UpdateManifest &m) { fetcher->answer(bytesOf(m)); }
    void answerFailure() { fetcher->answer(Unexpected(UpdateError::network("bad response"))); }

    const UpdateState &state() const { return controller->state(); }
};

// Whether the controller wrote this line to its log.
inline bool logged(const ControllerRig &rig, const std::string &text)
{
    return std::find(rig.log.begin(), rig.log.end(), text) != rig.log.end();
}

} // namespace devev::testing
