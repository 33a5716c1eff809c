/*
 * Takes an offered update from the user's click to the running swap script. The main thread checks
 * the offer and owns every state change, while hashing, unpacking and copying run on the work
 * queue, so the road alternates between the two. An image already on disk is reused if it
 * verifies; otherwise it is downloaded first. A download generation, raised at each start and each
 * cancel, lets late answers be told from current ones. Failures before the script starts lead back
 * to the offer with a message, and where the app can't be replaced in place, the disk image is
 * opened for the user instead.
 */
#include "platform/FileBytes.h"
#include "update/UpdateController.h"
#include "update/UpdateInstaller.h"
#include "update/UpdateMessages.h"

#include <unistd.h>

namespace devev {

namespace {

void removeQuietly(const std::filesystem::path &path)
{
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

// For the log only; the user sees a message from UpdateMessages.
std::string errorText(const UpdateError &error)
{
    switch (error.kind) {
    case UpdateError::Kind::network:
        return "network: " + error.detail;
    case UpdateError::Kind::verification:
        return "verification: " + error.detail;
    case UpdateError::Kind::install:
        return "install: " + error.detail;
    case UpdateError::Kind::notAllowedURL:
        return "address not allowed";
    case UpdateError::Kind::file:
        return "file: " + error.detail;
    }
    return error.detail;
}

} // namespace

void cleanStaleStaging(const std::filesystem::path &updates, const std::filesystem::path &keeping)
{
    std::error_code error;
    // Paths are gathered first and removed afterwards, so the folder doesn't change while it is
    // being walked. A folder that can't be read gives an empty list.
    std::vector<std::filesystem::path> doomed;
    for (std::filesystem::directory_iterator it(updates, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("staging-", 0) == 0 || name.rfind("mnt-", 0) == 0)
            doomed.push_back(it->path());
        else if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".dmg") == 0
                 && name != keeping.filename().string())
            doomed.push_back(it->path());
    }
    for (const auto &path : doomed)
        removeQuietly(path);
}

void UpdateController::installAndRelaunch()
{
    onMain([](UpdateController &self) { self.beginInstall(); });
}

void UpdateController::installManually()
{
    onMain([](UpdateController &self) { self.doInstallManually(); });
}

void UpdateController::failBack(const std::string &message)
{
    // Looks at the size only, which is quick enough for the main thread; the digest is checked
    // when the user really asks to open the image.
    const bool manual = manifest_ && verifiedDiskImage(*manifest_, false).has_value();
    setFailure(UpdateFailure{message, manual});
    if (availableUpdate_)
        setState(UpdateState::available(*availableUpdate_));
}

void UpdateController::beginInstall()
{
    using Kind = UpdateState::Kind;
    const auto &env = parts_.environment;
    if (!state().is(Kind::available) || !manifest_) {
        // With a failure showing but nothing to install, the same button serves as a retry: it
        // clears the message and checks again as a user's request.
        if (failure()) {
            setFailure(std::nullopt);
            beginCheck(true);
        }
        return;
    }
    // Info and manifest are copied, because the state changes below and the work outlives this
    // call.
    const UpdateInfo info = *state().info();
    if (!info.isSupported) {
        setState(
            UpdateState::failed(info.unsupportedReason.value_or(UpdateMessages::installFailed)));
        return;
    }
    const UpdateManifest manifest = *manifest_;
    if (env.disabledReason || !addressScheme(manifest.url) || !env.allows(manifest.url)) {
        failBack(UpdateMessages::installFailed);
        return;
    }
    if (!UpdateInstaller::createPrivateFolder(env.updatesDirectory)) {
        failBack(UpdateMessages::installFailed);
        return;
    }
    const auto image = diskImagePath(manifest);
    // Runs after the image's path is known, so a finished download of this very build is kept
    // while other images and old staging folders go.
    cleanStaleStaging(env.updatesDirectory, image);
    // Stored before the work begins, so that the next launch can verify it and offer the update
    // again if the swap doesn't finish.
    if (manifestData_)
        platform::writeFileAtomically(UpdateLaunch::pendingManifestURL(env.updatesDirectory),
                                      *manifestData_);
    setFailure(std::nullopt);
    // Every later step carries this number and stops if it no longer matches, which is how a
    // cancel reaches work already queued.
    const int generation = ++downloadGeneration_;
    setState(UpdateState::downloading(0));

    // Hashing a large image would block the main thread, so it is done on the queue. The log is
    // captured by copy and the controller only weakly, so the check doesn't keep it alive.
    parts_.work->run([weak = weak_from_this(), image, info, manifest, generation, log = env.log] {
        std::error_code ignored;
        const bool reusable = std::filesystem::is_regular_file(image, ignored)
                              && UpdateInstaller::verifyDownload(image, manifest, log).hasValue();
        auto self = weak.lock();
        if (!self)
            return;
        self->onMain([image, info, manifest, generation, reusable](UpdateController &controller) {
            // The user may have cancelled during the hashing, or cancelled and started again; in
            // the second case the state matches but the generation doesn't.
            if (controller.downloadGeneration_ != generation
                || !controller.state().is(UpdateState::Kind::downloading))
                return;
            if (!reusable) {
                controller.startDownload(info, manifest, generation);
                return;
            }
            controller.parts_.environment.log.info("reusing the verified download");
            controller.setState(UpdateState::installing());
            controller.parts_.work->run(
                [weak = controller.weak_from_this(), image, info, manifest] {
                    if (auto again = weak.lock())
                        again->install(image, info, manifest);
                });
        });
    });
}

void UpdateController::startDownload(const UpdateInfo &info, const UpdateManifest &manifest,
                                     int generation)
{
    const auto image = diskImagePath(manifest);
    parts_.environment.log.info("downloading build " + std::to_string(manifest.build));
    // Recorded before the download starts, so that a cancel knows which partial file to remove.
    downloadingTo_ = image;
    std::weak_ptr<UpdateController> weak = weak_from_this();
    parts_.downloader->download(
        manifest.url, image, manifest.size,
        [weak, generation](double fraction) {
            auto self = weak.lock();
            if (!self)
                return;
            self->onMain([generation, fraction](UpdateController &controller) {
                // Late progress mustn't bring the downloading state back after a cancel or once
                // installing has begun.
                if (controller.downloadGeneration_ == generation
                    && controller.state().is(UpdateState::Kind::downloading))
                    controller.setState(UpdateState::downloading(fraction));
            });
        },
        [weak, generation, info, manifest](Expected<std::filesystem::path, UpdateError> result) {
            auto self = weak.lock();
            if (!self)
                return;
            auto shared
                = std::make_shared<Expected<std::filesystem::path, UpdateError>>(std::move(result));
            self->onMain([generation, info, manifest, shared](UpdateController &controller) {
                if (controller.downloadGeneration_ != generation
                    || !controller.state().is(UpdateState::Kind::downloading))
                    return;
                // The file is complete or has failed, so there is no partial download left for a
                // cancel to delete.
                controller.downloadingTo_.reset();
                if (!*shared) {
                    controller.parts_.environment.log.error("download failed");
                    controller.failBack(UpdateMessages::downloadFailed);
                    return;
                }
                controller.setState(UpdateState::installing());
                const auto file = shared->value();
                controller.parts_.work->run(
                    [weak = controller.weak_from_this(), file, info, manifest] {
                        if (auto again = weak.lock())
                            again->install(file, info, manifest);
                    });
            });
        });
}

// Runs on the work queue: it reads only what never changes after construction and reports every
// outcome back to the main thread.
void UpdateController::install(const std::filesystem::path &image, const UpdateInfo &,
                               const UpdateManifest &manifest)
{
    const UpdateEnvironment &env = parts_.environment;
    const auto &log = env.log;
    auto backOnMain
        = [this](std::function<void(UpdateController &)> work) { onMain(std::move(work)); };
    // Ends the road with a message: failBack runs on the main thread and puts the offer back
    // beside the failure.
    auto failWith = [&](std::string message) {
        backOnMain([message](UpdateController &controller) { controller.failBack(message); });
    };

    // Checked here for downloaded and reused images alike, right before the image is opened.
    if (!UpdateInstaller::verifyDownload(image, manifest, log))
        return failWith(UpdateMessages::verifyFailed);

    const auto updates = env.updatesDirectory;
    // The fresh identifier keeps attempts apart, and the prefix is the one cleanStaleStaging looks
    // for, so a leftover is cleared at the next attempt.
    const auto staging = updates / ("staging-" + UpdateInstaller::newUUID());
    auto staged = UpdateInstaller::stage(image, staging, updates, log);
    // Starts as passed because it is only looked at when staging succeeded; a staging error takes
    // precedence below.
    Expected<bool, UpdateError> stagedCheck = true;
    if (staged)
        stagedCheck = UpdateInstaller::verifyStagedBundle(*staged, manifest, env.bundleID, log);
    if (!staged || !stagedCheck) {
        const UpdateError error = !staged ? staged.error() : stagedCheck.error();
        removeQuietly(staging);
        const bool verification = error.kind == UpdateError::Kind::verification;
        // A content that fails verification would fail again, so the image is removed and the next
        // attempt downloads it anew. After any other error it is kept for reuse or for installing
        // by hand.
        if (verification)
            removeQuietly(image);
        log.error("staging failed: " + errorText(error));
        return failWith(verification ? UpdateMessages::verifyFailed
                                     : UpdateMessages::installFailed);
    }

    // Decided before anything is copied next to the app. The manual way drops the staging folder
    // but keeps the image, which the user is about to open.
    const auto target = UpdateInstaller::installTarget(env.bundlePath);
    if (target.kind == UpdateInstaller::InstallTarget::Kind::manual) {
        removeQuietly(staging);
        log.info("can't replace in place (" + target.reason + "); opening the disk image");
        backOnMain([image](UpdateController &controller) {
            if (controller.openInFinder)
                controller.openInFinder(image);
            controller.setState(UpdateState::needsManualInstall(UpdateMessages::dragToFinish));
        });
        return;
    }

    const std::filesystem::path appFolder = std::filesystem::path(env.bundlePath).parent_path();
    const auto freeSpace = env.freeSpace ? env.freeSpace(appFolder) : std::nullopt;
    // Makes a second copy in the app's own folder. Being a new copy, it is verified again before
    // the script gets its path; the first copy is then no longer needed.
    auto sibling = UpdateInstaller::stageSibling(*staged, env.bundlePath, freeSpace, log);
    removeQuietly(*staged);
    Expected<bool, UpdateError> siblingCheck = true;
    if (sibling)
        siblingCheck = UpdateInstaller::verifyStagedBundle(*sibling, manifest, env.bundleID, log);
    if (!sibling || !siblingCheck) {
        const UpdateError error = !sibling ? sibling.error() : siblingCheck.error();
        removeQuietly(staging);
        UpdateInstaller::removeStaleSiblings(appFolder.string(), env.bundlePath, nullptr, log);
        log.error("couldn't stage next to the app: " + errorText(error));
        // Lack of space has a message of its own because the user can do something about it.
        return failWith(error == UpdateError::install("space") ? UpdateMessages::notEnoughSpace
                                                               : UpdateMessages::installFailed);
    }

    UpdateInstaller::HelperScriptInput input;
    input.pid = static_cast<int>(::getpid());
    input.appPath = env.bundlePath;
    input.siblingApp = sibling->string();
    // The outgoing app's name carries its build and a fresh identifier: build 41 gives the prefix,
    // then 41, a hyphen, the identifier and .app, so it can't clash with one left from an earlier
    // swap.
    input.previousApp
        = (appFolder
           / (std::string(UpdateInstaller::previousSiblingPrefix) + std::to_string(env.runningBuild)
              + "-" + UpdateInstaller::newUUID() + ".app"))
              .string();
    input.staging = staging.string();
    input.fromBuild = env.runningBuild;
    input.toBuild = manifest.build;
    input.relaunchCommand = env.relaunchCommand;
    input.relaunchArguments = env.relaunchArguments;
    input.resultPath = UpdateLaunch::resultURL(updates).string();
    input.logPath = UpdateLaunch::logURL(updates).string();
    input.waitTicks = UpdateInstaller::defaultWaitTicks;
    const std::string script = UpdateInstaller::helperScript(input);

    std::error_code ignored;
    // Removes an older result before the script starts, so the next launch can't take it for the
    // outcome of this swap.
    std::filesystem::remove(UpdateLaunch::resultURL(updates), ignored);
    std::error_code made;
    // The staging folder may have gone with the first copy, and the script is written into it; an
    // existing folder is no error.
    std::filesystem::create_directories(staging, made);
    auto written = UpdateInstaller::writeHelperScript(staging, script);
    Expected<bool, UpdateError> launched = false;
    if (written)
        launched = UpdateInstaller::launchHelper(*written);
    // No script is running at this point, so both the staging folder and the copy beside the app
    // can be removed here. Once it runs they are left to it.
    if (made || !written || !launched) {
        removeQuietly(staging);
        removeQuietly(*sibling);
        log.error("couldn't start the update helper");
        return failWith(UpdateMessages::installFailed);
    }
    log.info("helper started; quitting to finish the update");
    // The state stays at installing, because the script is already running and the application is
    // about to quit.
    backOnMain([](UpdateController &controller) {
        if (controller.terminate)
            controller.terminate();
    });
}

void UpdateController::doInstallManually()
{
    using Kind = UpdateState::Kind;
    // Needs a complete offer, and stays out of the way while the image is being written or
    // installed.
    if (!manifest_ || !availableUpdate_ || state().is(Kind::downloading)
        || state().is(Kind::installing))
        return;
    // The full digest is checked before the user is shown the image, since a matching size alone
    // says nothing about its content.
    const auto image = verifiedDiskImage(*manifest_, true);
    if (!image) {
        // The image is absent or doesn't match, so the failure no longer offers the manual way and
        // the offer returns for a normal installation.
        setFailure(UpdateFailure{UpdateMessages::manualMissing, false});
        setState(UpdateState::available(*availableUpdate_));
        return;
    }
    if (openInFinder)
        openInFinder(*image);
    setFailure(std::nullopt);
    setState(UpdateState::needsManualInstall(UpdateMessages::manualSteps));
}

} // namespace devev
