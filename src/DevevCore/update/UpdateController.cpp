/*
 * Decides when to look for an update and what to make of the answer. A check goes from the
 * schedule or the user to the fetcher, comes back to the main thread, has its signature verified
 * and is weighed by the update rules; the outcome becomes a state, an offer or a failure message.
 * Each finished check books the next one, and a generation number makes older timers harmless. The
 * manifest, its raw text and the offer are set and cleared together. The launch step uses the same
 * verification and rules to bring back an offer whose swap didn't finish. A small one-thread work
 * queue is defined here too.
 */
#include "update/UpdateController.h"

#include "update/UpdateInstaller.h"
#include "update/UpdateMessages.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace devev {

namespace {

// The worker holds its own share of the state, so the mutex and the pending work outlive this
// object when the thread is detached.
class SerialWorkQueue final : public UpdateWorkQueue
{
public:
    ~SerialWorkQueue() override
    {
        {
            std::lock_guard lock(state_->mutex);
            state_->stopping = true;
        }
        state_->arrived.notify_all();
        if (!worker_.joinable())
            return;
        // The last owner may let go from inside a piece of work, on the worker itself: it then
        // finishes what is queued on its own (it shares the state) and ends.
        if (worker_.get_id() == std::this_thread::get_id())
            worker_.detach();
        else
            worker_.join();
    }

    void run(std::function<void()> work) override
    {
        std::lock_guard lock(state_->mutex);
        state_->pending.push_back(std::move(work));
        // The thread is made on the first piece of work, under the lock, so two callers can't both
        // start one.
        if (!worker_.joinable())
            worker_ = std::thread([state = state_] { loop(*state); });
        state_->arrived.notify_all();
    }

private:
    struct State
    {
        std::mutex mutex;
        std::condition_variable arrived;
        std::deque<std::function<void()>> pending;
        bool stopping = false;
    };

    // Ends only when stopping is set and nothing is pending: with two pieces queued at that
    // moment, both still run.
    static void loop(State &state)
    {
        for (;;) {
            std::function<void()> next;
            {
                std::unique_lock lock(state.mutex);
                state.arrived.wait(lock, [&] { return state.stopping || !state.pending.empty(); });
                if (state.pending.empty())
                    return;
                next = std::move(state.pending.front());
                state.pending.pop_front();
            }
            // Runs with the lock released, so a piece of work may queue more work without a
            // deadlock.
            next();
        }
    }

    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::thread worker_;
};

// Text for the log only; what the user reads comes from UpdateMessages.
std::string decisionText(const UpdateDecision &decision)
{
    switch (decision.kind) {
    case UpdateDecision::Kind::unsupported:
        return "unsupported(" + decision.minimumMacOS + ")";
    case UpdateDecision::Kind::upToDate:
        return "upToDate";
    case UpdateDecision::Kind::skipped:
        return "skipped";
    case UpdateDecision::Kind::available:
        return "available";
    }
    return "?";
}

std::string verificationText(UpdateVerificationError error)
{
    switch (error) {
    case UpdateVerificationError::noPublicKey:
        return "no public key";
    case UpdateVerificationError::badPublicKey:
        return "bad public key";
    case UpdateVerificationError::unreadable:
        return "unreadable";
    case UpdateVerificationError::missingSignature:
        return "missing signature";
    case UpdateVerificationError::badSignature:
        return "bad signature";
    case UpdateVerificationError::badFields:
        return "bad fields";
    }
    return "?";
}

} // namespace

std::shared_ptr<UpdateWorkQueue> makeSerialWorkQueue()
{
    return std::make_shared<SerialWorkQueue>();
}

UpdateController::UpdateController(Parts parts)
    : parts_(std::move(parts))
{ }

std::shared_ptr<UpdateController> UpdateController::create(Parts parts)
{
    return std::shared_ptr<UpdateController>(new UpdateController(std::move(parts)));
}

// On the main thread the work runs at once, so its effects are there when the call returns. From
// elsewhere it is posted with a weak reference and dropped if the controller is gone by then.
void UpdateController::onMain(std::function<void(UpdateController &)> work)
{
    if (parts_.mainQueue->isMainThread()) {
        work(*this);
        return;
    }
    parts_.mainQueue->post([weak = weak_from_this(), work = std::move(work)] {
        if (auto self = weak.lock())
            work(*self);
    });
}

bool UpdateController::automaticChecksOn() const
{
    // A missing preference hook counts as automatic checks being on.
    return !parts_.prefs.automaticChecksOn || parts_.prefs.automaticChecksOn();
}

double UpdateController::secondsSince(TimePoint then) const
{
    return std::chrono::duration<double>(now() - then).count();
}

// --- Launch ---

std::optional<UpdateResult> UpdateController::handleLaunch()
{
    const auto &env = parts_.environment;
    auto result = UpdateLaunch::cleanUp(env);
    // Nothing to report, or a finished swap, needs no offer; below here the swap failed and its
    // reason is to be shown.
    if (!result || result->outcome == UpdateResult::Outcome::installed)
        return result;

    env.log.error("the last update didn't finish: " + result->reason);
    const std::string message = UpdateMessages::helperReason(result->reason);
    const auto bytes = UpdateLaunch::readBookkeepingFile(env.updatesDirectory,
                                                         UpdateLaunch::pendingManifestName);
    std::optional<UpdateManifest> manifest;
    if (bytes) {
        // The manifest was kept on disk since the last run, so its signature is verified again
        // before anything in it is used.
        auto verified = parts_.verifier.verify(*bytes, env.testMode);
        if (verified)
            manifest = std::move(*verified);
    }
    if (!manifest) {
        setFailure(UpdateFailure{message, false});
        return result;
    }
    // No skipped build is passed, so a skip preference can't hide the update whose installation
    // was already under way.
    const auto decision
        = UpdateRules::decide(*manifest, env.runningBuild, std::nullopt, env.osVersion);
    if (decision.kind != UpdateDecision::Kind::available) {
        setFailure(UpdateFailure{message, false});
        return result;
    }
    const UpdateInfo info = adopt(*manifest, *bytes, decision);
    // The image's digest is checked in full here, and the result tells whether the failure can
    // offer the manual way.
    setFailure(UpdateFailure{message, verifiedDiskImage(*manifest, true).has_value()});
    setState(UpdateState::available(info));
    return result;
}

// --- Schedule ---

void UpdateController::start()
{
    const auto &env = parts_.environment;
    if (env.disabledReason) {
        env.log.info("update checks off: " + *env.disabledReason);
        return;
    }
    // Stays false when updates are disabled, which keeps timers, wake-ups and preference changes
    // from starting a check.
    started_ = true;
    if (automaticChecksOn())
        automaticCheck();
}

void UpdateController::automaticCheck()
{
    if (!started_ || !automaticChecksOn())
        return;
    if (lastAutomaticCheck_) {
        const double elapsed = secondsSince(*lastAutomaticCheck_);
        // Keeps automatic checks an hour apart, however often they are asked for: 600 seconds
        // after the last one, the next is booked in 3600 - 600 = 3000 seconds.
        if (elapsed < minimumSpacing) {
            schedule(minimumSpacing - elapsed);
            return;
        }
    }
    // Makes a timer that is still waiting outdated, so this check and that timer don't both run.
    ++scheduleGeneration_;
    nextCheckDelay_.reset();
    lastAutomaticCheck_ = now();
    beginCheck(false);
}

void UpdateController::handleWake()
{
    if (!started_ || !automaticChecksOn())
        return;
    // A successful check within the last six hours is recent enough and the booked timer stands.
    // After eight hours of sleep, 28800 seconds exceed 21600 and a check follows; so does a
    // wake-up with no success yet.
    if (lastSuccessfulCheck_ && secondsSince(*lastSuccessfulCheck_) <= wakeThreshold)
        return;
    automaticCheck();
}

void UpdateController::preferencesChanged()
{
    if (automaticChecksOn()) {
        // Called for preference changes in general, so a check that is booked or running is left
        // alone; only turning checks back on finds neither.
        if (!nextCheckDelay_ && !checking_)
            automaticCheck();
        return;
    }
    // The scheduler has no cancel, so the pending timer still fires but finds a newer generation
    // and does nothing.
    ++scheduleGeneration_;
    nextCheckDelay_.reset();
}

// Replaces an earlier booking, since only the latest generation may act. The delay is recorded
// even when no scheduler is set.
void UpdateController::schedule(double seconds)
{
    const int generation = ++scheduleGeneration_;
    nextCheckDelay_ = seconds;
    if (!scheduler)
        return;
    scheduler(seconds, [weak = weak_from_this(), generation] {
        auto self = weak.lock();
        if (!self || self->scheduleGeneration_ != generation)
            return;
        self->nextCheckDelay_.reset();
        self->automaticCheck();
    });
}

void UpdateController::scheduleNext(bool succeeded)
{
    if (!started_ || !automaticChecksOn())
        return;
    // A day after a success, an hour after a failure.
    schedule(succeeded ? dailyInterval : retryInterval);
}

// --- Checks ---

void UpdateController::checkNow(bool userInitiated)
{
    onMain([userInitiated](UpdateController &self) { self.beginCheck(userInitiated); });
}

void UpdateController::beginCheck(bool userInitiated)
{
    using Kind = UpdateState::Kind;
    // A running download or installation works from the current manifest, so no check may start
    // that could replace it.
    if (state().is(Kind::downloading) || state().is(Kind::installing))
        return;
    const auto &env = parts_.environment;
    if (env.disabledReason) {
        env.log.info("check skipped: " + *env.disabledReason);
        if (userInitiated)
            setState(UpdateState::failed(UpdateMessages::checksOff));
        return;
    }
    if (checking_) {
        // The user joins the check already in flight instead of starting a second one. Once set,
        // the wish to see the result stays until that check ends, even if a background request
        // follows.
        reportCheck_ = reportCheck_ || userInitiated;
        if (userInitiated)
            setState(UpdateState::checking());
        return;
    }
    if (!env.allows(env.feedURL)) {
        if (userInitiated)
            setState(UpdateState::failed(UpdateMessages::checkFailed));
        return;
    }
    checking_ = true;
    reportCheck_ = userInitiated;
    // A background check shows nothing while it runs; the previous state and failure stay visible.
    if (userInitiated) {
        setFailure(std::nullopt);
        setState(UpdateState::checking());
    }
    env.log.info(std::string("checking for updates (user: ") + (userInitiated ? "true" : "false")
                 + ")");
    parts_.fetcher->fetch(
        env.feedURL, [weak = weak_from_this()](Expected<std::string, UpdateError> result) {
            auto self = weak.lock();
            if (!self)
                return;
            // The shared holder lets a copyable function carry the result, and finishCheck can
            // still move the text out of it.
            auto shared = std::make_shared<Expected<std::string, UpdateError>>(std::move(result));
            self->onMain([shared](UpdateController &controller) {
                controller.finishCheck(std::move(*shared));
            });
        });
}

void UpdateController::finishCheck(Expected<std::string, UpdateError> result)
{
    using Kind = UpdateState::Kind;
    const auto &env = parts_.environment;
    // Both flags are reset before any return, so no outcome can block the next check.
    checking_ = false;
    lastCheck_ = now();
    const bool user = reportCheck_;
    reportCheck_ = false;

    // The user may start an installation while a background check is in flight. Its result then
    // counts for the schedule only, and the manifest being installed stays in place.
    if (state().is(Kind::downloading) || state().is(Kind::installing)) {
        if (result)
            lastSuccessfulCheck_ = now();
        scheduleNext(result.hasValue());
        return;
    }
    // The user is in the middle of installing by hand, so a background result mustn't take those
    // instructions away.
    if (state().is(Kind::needsManualInstall) && !user) {
        scheduleNext(true);
        return;
    }
    // What a failed background check leaves on screen: an existing offer or manual step survives,
    // and everything else becomes idle.
    const UpdateState fallback = state().is(Kind::available) || state().is(Kind::needsManualInstall)
                                     ? state()
                                     : UpdateState::idle();
    if (!result) {
        env.log.error("update check failed (network)");
        setState(user ? UpdateState::failed(UpdateMessages::checkFailed) : fallback);
        scheduleNext(false);
        return;
    }
    // The raw text is verified before any field is read. A rejected manifest is retried after an
    // hour, like a network failure, and doesn't count as a successful check.
    auto verified = parts_.verifier.verify(*result, env.testMode);
    if (!verified) {
        env.log.error("update manifest rejected: " + verificationText(verified.error()));
        setState(user ? UpdateState::failed(UpdateMessages::notVerified) : fallback);
        scheduleNext(false);
        return;
    }
    lastSuccessfulCheck_ = now();
    scheduleNext(true);

    const UpdateManifest &manifest = *verified;
    const auto skipped = parts_.prefs.skippedBuild ? parts_.prefs.skippedBuild() : std::nullopt;
    const auto decision = UpdateRules::decide(manifest, env.runningBuild, skipped, env.osVersion);
    env.log.info("manifest verified: build " + std::to_string(manifest.build) + ", running "
                 + std::to_string(env.runningBuild) + ", " + decisionText(decision));
    // A skipped build is shown to a user who asked as being up to date. An unsupported one goes on
    // below and becomes an offer marked as not installable.
    if (decision.kind == UpdateDecision::Kind::upToDate
        || decision.kind == UpdateDecision::Kind::skipped) {
        manifest_.reset();
        manifestData_.reset();
        availableUpdate_.reset();
        setFailure(std::nullopt);
        setState(user ? UpdateState::upToDate() : UpdateState::idle());
        return;
    }
    // Must be read before adopt replaces the offer. If build 120 failed to download and a
    // background check finds 120 again, the failure message stays; build 121 or a check by the
    // user clears it.
    const bool sameOffer = !user && availableUpdate_ && availableUpdate_->build == manifest.build;
    if (!sameOffer)
        setFailure(std::nullopt);
    const UpdateInfo info = adopt(manifest, std::move(*result), decision);
    setState(UpdateState::available(info));
}

// Keeps the raw text beside the parsed manifest, because the signature can only be verified again
// over the original bytes: installing writes them to disk and the next launch reads them back.
UpdateInfo UpdateController::adopt(const UpdateManifest &manifest, std::string data,
                                   const UpdateDecision &decision)
{
    UpdateInfo info(manifest.version, manifest.build, manifest.notes, manifest.minimumMacOS);
    info.released = manifest.released;
    info.size = manifest.size;
    if (decision.kind == UpdateDecision::Kind::unsupported) {
        info.isSupported = false;
        info.unsupportedReason = UpdateMessages::needsMacOS(decision.minimumMacOS);
    }
    manifest_ = manifest;
    manifestData_ = std::move(data);
    availableUpdate_ = info;
    return info;
}

std::filesystem::path UpdateController::diskImagePath(const UpdateManifest &manifest) const
{
    return UpdateLaunch::diskImageURL(parts_.environment.updatesDirectory, manifest.version,
                                      manifest.build);
}

std::optional<std::filesystem::path>
UpdateController::verifiedDiskImage(const UpdateManifest &manifest, bool checkHash) const
{
    const auto image = diskImagePath(manifest);
    std::error_code error;
    if (!std::filesystem::is_regular_file(image, error))
        return std::nullopt;
    if (checkHash) {
        if (!UpdateInstaller::verifyDownload(image, manifest, parts_.environment.log))
            return std::nullopt;
        return image;
    }
    // The cheap check reads no content, so it can tell that an image is complete but not that it
    // is genuine.
    const auto size = std::filesystem::file_size(image, error);
    if (error || static_cast<std::int64_t>(size) != manifest.size)
        return std::nullopt;
    return image;
}

// --- Skip and remind later ---

void UpdateController::skipThisVersion()
{
    onMain([](UpdateController &self) {
        using Kind = UpdateState::Kind;
        // Refused while downloading or installing, since the files removed below would be in use.
        if (!self.availableUpdate_ || self.state().is(Kind::downloading)
            || self.state().is(Kind::installing))
            return;
        const auto build = self.availableUpdate_->build;
        if (self.parts_.prefs.skipBuild)
            self.parts_.prefs.skipBuild(build);
        self.parts_.environment.log.info("skipped build " + std::to_string(build));
        self.manifest_.reset();
        self.manifestData_.reset();
        self.availableUpdate_.reset();
        self.setFailure(std::nullopt);
        UpdateLaunch::removeDownloads(self.parts_.environment);
        self.setState(UpdateState::idle());
    });
}

void UpdateController::remindLater()
{
    onMain([](UpdateController &self) {
        using Kind = UpdateState::Kind;
        switch (self.state().kind()) {
        case Kind::available:
            // The offer itself stays available; only the failure beside it is dismissed.
            self.setFailure(std::nullopt);
            return;
        case Kind::downloading: {
            // Raised before cancelling, so that a progress or completion call arriving during or
            // after the cancel is recognised as outdated.
            ++self.downloadGeneration_;
            self.parts_.downloader->cancel();
            // Set only while a download is writing. A cancel during the earlier check of an
            // existing image therefore leaves that image for next time.
            if (self.downloadingTo_) {
                std::error_code ignored;
                std::filesystem::remove(*self.downloadingTo_, ignored);
                self.downloadingTo_.reset();
            }
            self.parts_.environment.log.info("download cancelled");
            self.setState(self.availableUpdate_ ? UpdateState::available(*self.availableUpdate_)
                                                : UpdateState::idle());
            return;
        }
        // An installation can't be called off from here.
        case Kind::installing:
            return;
        default:
            self.setFailure(std::nullopt);
            self.setState(UpdateState::idle());
            return;
        }
    });
}

} // namespace devev
