#pragma once

#include "platform/MainQueue.h"
#include "update/UpdateDriving.h"
#include "update/UpdateEnvironment.h"
#include "update/UpdateLaunch.h"
#include "update/UpdateManifest.h"
#include "update/UpdateNetwork.h"
#include "update/UpdateRules.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace devev {

// A queue that runs work one piece at a time, in order, away from the main thread.
class UpdateWorkQueue
{
public:
    virtual ~UpdateWorkQueue() = default;
    virtual void run(std::function<void()> work) = 0;
};

// The serial queue of the install road: one thread of its own, started on the first work. Work
// still queued when the queue is destroyed runs to the end first.
std::shared_ptr<UpdateWorkQueue> makeSerialWorkQueue();

// What the controller reads and writes of the preferences.
struct UpdatePreferenceAccess
{
    // "updatesOff" missing or below 1.
    std::function<bool()> automaticChecksOn;
    // "skippedUpdateBuild" when 1 or more.
    std::function<std::optional<std::int64_t>()> skippedBuild;
    std::function<void(std::int64_t build)> skipBuild;
};

// The updater's engine: checks on a schedule and on demand, evaluates verified manifests, and
// downloads, stages and hands the update over to the swap script. All state lives on the main
// thread; the public operations move there themselves. Made with `create` (callbacks hold it
// weakly).
class UpdateController final :
    public UpdateStateHolder,
    public std::enable_shared_from_this<UpdateController>
{
public:
    using Clock = std::chrono::system_clock;
    using TimePoint = Clock::time_point;
    using Scheduler = std::function<void(double seconds, std::function<void()> action)>;

    static constexpr double dailyInterval = 86400;
    static constexpr double retryInterval = 3600;
    static constexpr double wakeThreshold = 21600;
    static constexpr double minimumSpacing = 3600;

    struct Parts
    {
        UpdatePreferenceAccess prefs;
        UpdateEnvironment environment;
        UpdateSignatureVerifier verifier;
        std::shared_ptr<UpdateFetching> fetcher;
        std::shared_ptr<UpdateDownloading> downloader;
        std::shared_ptr<platform::MainQueue> mainQueue;
        std::shared_ptr<UpdateWorkQueue> work;
    };

    // Stores the parts; registers nothing, starts nothing, touches no file.
    static std::shared_ptr<UpdateController> create(Parts parts);

    // --- Hooks, replaceable ---
    // Quits the application for the swap; called on the main thread once the swap script runs.
    std::function<void()> terminate;
    // Shows the disk image to the user.
    std::function<void(const std::filesystem::path &)> openInFinder;
    std::function<TimePoint()> now = [] { return Clock::now(); };
    // Runs the action once after the delay, on the main thread.
    Scheduler scheduler;

    // --- Launch and schedule ---
    // Reads the swap script's result and tidies up; after an unfinished swap, offers the pending
    // update again with the reason beside it. Once, before `start()`.
    std::optional<UpdateResult> handleLaunch();
    // Begins automatic checking (nothing when this run has updates disabled).
    void start();
    // The owner calls these for a preference change and for the machine waking up.
    void preferencesChanged();
    void handleWake();

    // --- UpdateDriving ---
    void checkNow(bool userInitiated) override;
    void installAndRelaunch() override;
    void skipThisVersion() override;
    void remindLater() override;
    void installManually() override;

    // --- Read-only ---
    const UpdateEnvironment &environment() const { return parts_.environment; }
    const std::optional<UpdateInfo> &availableUpdate() const { return availableUpdate_; }
    std::optional<TimePoint> lastCheck() const { return lastCheck_; }
    std::optional<TimePoint> lastSuccessfulCheck() const { return lastSuccessfulCheck_; }
    std::optional<double> nextCheckDelay() const { return nextCheckDelay_; }
    bool isChecking() const { return checking_; }
    bool isSupported() const { return !availableUpdate_ || availableUpdate_->isSupported; }
    const std::optional<std::string> &disabledReason() const
    {
        return parts_.environment.disabledReason;
    }
    // The image of an offer, checked by size and digest or by size alone; nothing when absent or
    // not matching.
    std::optional<std::filesystem::path> verifiedDiskImage(const UpdateManifest &manifest,
                                                           bool checkHash) const;

private:
    explicit UpdateController(Parts parts);

    void onMain(std::function<void(UpdateController &)> work);
    bool automaticChecksOn() const;

    void beginCheck(bool userInitiated);
    void finishCheck(Expected<std::string, UpdateError> result);
    UpdateInfo adopt(const UpdateManifest &manifest, std::string data,
                     const UpdateDecision &decision);
    void automaticCheck();
    void schedule(double seconds);
    void scheduleNext(bool succeeded);
    double secondsSince(TimePoint then) const;

    // The install road.
    void beginInstall();
    void startDownload(const UpdateInfo &info, const UpdateManifest &manifest, int generation);
    void install(const std::filesystem::path &image, const UpdateInfo &info,
                 const UpdateManifest &manifest);
    void failBack(const std::string &message);
    void doInstallManually();
    std::filesystem::path diskImagePath(const UpdateManifest &manifest) const;

    Parts parts_;
    std::optional<UpdateInfo> availableUpdate_;
    std::optional<TimePoint> lastCheck_;
    std::optional<TimePoint> lastSuccessfulCheck_;
    std::optional<double> nextCheckDelay_;
    std::optional<UpdateManifest> manifest_;
    std::optional<std::string> manifestData_;
    bool checking_ = false;
    bool reportCheck_ = false;
    bool started_ = false;
    std::optional<TimePoint> lastAutomaticCheck_;
    int scheduleGeneration_ = 0;
    int downloadGeneration_ = 0;
    std::optional<std::filesystem::path> downloadingTo_;
};

// Removes "staging-" and "mnt-" entries and every image but the one kept; never fails.
void cleanStaleStaging(const std::filesystem::path &updates, const std::filesystem::path &keeping);

} // namespace devev
