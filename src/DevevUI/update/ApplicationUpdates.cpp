/*
 * Connects the update controller to the Qt application and the stored preferences. The constructor
 * builds the environment, then the controller, then the presenter, and passes wake-ups and
 * preference changes on to the controller. The controller's launch clean-up and schedule wait for
 * a call to launch. When the controller asks to terminate, the window-modal dialogs are hidden,
 * the ordinary quit is requested and a timer is armed to end a process that is still running.
 */
#include "update/ApplicationUpdates.h"

#include "commands/CommandSet.h"
#include "platform/BundleInfo.h"
#include "storage/Preferences.h"
#include "update/DesktopUpdatePlatform.h"
#include "update/UpdateKey.h"
#include "update/WakeMonitor.h"

#include <cstdlib>
#include <iostream>
#include <limits>

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace devev {

namespace {

constexpr char updatesOffKey[] = "updatesOff";
constexpr char skippedBuildKey[] = "skippedUpdateBuild";

} // namespace

UpdatePreferenceAccess ApplicationUpdates::preferenceAccess(std::shared_ptr<Preferences> prefs)
{
    // Each closure shares ownership of the preferences and goes to the store on every call, so the
    // controller sees a changed setting without being rebuilt.
    UpdatePreferenceAccess access;
    access.automaticChecksOn = [prefs] {
        // The setting is stored in the negative: a missing key or 0 means checks are on, 1 or more
        // means off.
        const auto value = prefs->store().intForKey(updatesOffKey);
        return !value || *value < 1;
    };
    access.skippedBuild = [prefs]() -> std::optional<std::int64_t> {
        const auto value = prefs->store().intForKey(skippedBuildKey);
        // Builds count from 1 here, so a stored 0, which the range in skipBuild admits, reads as
        // no build skipped.
        if (!value || *value < 1)
            return std::nullopt;
        return value;
    };
    access.skipBuild = [prefs](std::int64_t build) {
        prefs->write(skippedBuildKey, build, IntRange{0, std::numeric_limits<std::int64_t>::max()});
    };
    return access;
}

std::shared_ptr<UpdateController>
ApplicationUpdates::makeController(UpdatePreferenceAccess prefs, UpdateEnvironment environment,
                                   std::string publicKeyBase64,
                                   std::shared_ptr<platform::MainQueue> mainQueue)
{
    // Must be read before the environment is moved into the parts. The fetcher and the downloader
    // get the same options.
    UpdateNetworkOptions network;
    network.allowFile = environment.testMode;
    UpdateController::Parts parts{std::move(prefs),
                                  std::move(environment),
                                  UpdateSignatureVerifier{std::move(publicKeyBase64)},
                                  std::make_shared<UpdateFetcher>(network),
                                  std::make_shared<UpdateDownloader>(network),
                                  std::move(mainQueue),
                                  makeSerialWorkQueue()};
    auto controller = UpdateController::create(std::move(parts));
    controller->scheduler = [](double seconds, std::function<void()> action) {
        // The action holds the controller weakly itself; the timer needs no owner beyond the
        // application.
        QTimer::singleShot(static_cast<int>(seconds * 1000), qApp, std::move(action));
    };
    controller->openInFinder = [](const std::filesystem::path &image) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(image.string())));
    };
    return controller;
}

ApplicationUpdates::ApplicationUpdates(std::shared_ptr<Preferences> prefs,
                                       std::shared_ptr<platform::MainQueue> mainQueue,
                                       UpdatePresenter::View view,
                                       const std::vector<std::string> &arguments,
                                       const EnvironmentMap &processEnv, QObject *parent)
    : QObject(parent)
    , prefs_(std::move(prefs))
{
    UpdateEnvironment environment = UpdateEnvironment::live(
        arguments, processEnv, BundleInfo::running(), desktopUpdatePlatform(processEnv), std::cerr);
    // A demo key in the environment takes the place of the built-in one. The key and the system
    // version are copied out here because the environment is moved away just below.
    std::string key = environment.demoPublicKeyBase64.value_or(UpdateKey::publicKeyBase64);
    const OsVersion os = environment.osVersion;
    controller_ = makeController(preferenceAccess(prefs_), std::move(environment), std::move(key),
                                 std::move(mainQueue));
    // This captures a bare pointer to the object, which is why the destructor has to clear it.
    controller_->terminate = [this] { quitForUpdate(); };

    const auto &bundle = platform::BundleInfo::current();
    presenter_ = new UpdatePresenter(std::move(view), bundle.version.toStdString(), bundle.build,
                                     os, this);
    presenter_->setUpdates(controller_);

    wake_ = new WakeMonitor(this);
    // Held weakly so that the connections do not keep the controller alive.
    std::weak_ptr<UpdateController> weak = controller_;
    connect(wake_, &WakeMonitor::woke, this, [weak] {
        if (auto controller = weak.lock())
            controller->handleWake();
    });
    connect(prefs_.get(), &Preferences::didChange, this, [weak] {
        if (auto controller = weak.lock())
            controller->preferencesChanged();
    });

    // Defaults that a caller may replace. willTerminate stays empty until someone sets it, and the
    // fallback then exits without that step.
    quit = [] { QCoreApplication::quit(); };
    exitProcess = [](int status) { std::exit(status); };
}

ApplicationUpdates::~ApplicationUpdates()
{
    // The presenter lets go of the controller's callback first.
    delete presenter_;
    // Other holders may keep the controller alive after this object, so the callback into it must
    // not remain.
    controller_->terminate = nullptr;
}

void ApplicationUpdates::installCommands(CommandSet &commands)
{
    commands.setHandler(u"checkForUpdates", [this] { presenter_->checkForUpdates(); });
}

void ApplicationUpdates::launch(bool handleLaunch, bool startSchedule)
{
    if (handleLaunch)
        controller_->handleLaunch();
    if (startSchedule)
        controller_->start();
}

void ApplicationUpdates::endSheetsBeforeQuit()
{
    // Only visible window-modal dialogs with a parent are ended; application-modal and parentless
    // ones stay. They are hidden and not closed because the update sheet refuses close requests.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<QDialog *>(window);
        if (dialog && dialog->isVisible() && dialog->windowModality() == Qt::WindowModal
            && dialog->parentWidget())
            dialog->hide();
    }
}

void ApplicationUpdates::quitForUpdate()
{
    // Has to come first: Qt's quit asks the windows to close, and one that refuses cancels it.
    endSheetsBeforeQuit();
    if (quit)
        quit();
    // Still running 3 s later: the ordinary quit was refused or is held up. The swap script waits
    // for this process to end, so it ends here, after the quit's saving.
    auto fallback = [log = controller_->environment().log, willTerminate = willTerminate,
                     exitProcess = exitProcess] {
        log.info("normal quit didn't finish; saving and exiting so the update can complete");
        // The saving must run before the exit, since std::exit does not unwind the stack and
        // objects living there are never destroyed.
        if (willTerminate)
            willTerminate();
        if (exitProcess)
            exitProcess(0);
    };
    // The fallback carries copies of the log and the callbacks instead of this object, which the
    // quit may already have destroyed. Callbacks replaced after this point do not reach it.
    QTimer::singleShot(quitFallbackMilliseconds, qApp, fallback);
}

} // namespace devev
