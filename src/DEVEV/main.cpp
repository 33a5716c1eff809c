// The entry point: reads the command line once, lets the updater's self-test and the headless
// modes take the process when asked, and otherwise starts the application: the legacy take-over,
// the environment, one writer per data folder, the application delegate with its check flags,
// and the event loop.

#include "Engine.h"
#include "app/AppDelegate.h"
#include "app/AppEnvironment.h"
#include "app/CommandLine.h"
#include "app/DataFolderClaim.h"
#include "app/FirstFrame.h"
#include "app/HeadlessModes.h"
#include "app/LaunchTrace.h"
#include "app/StepAsideNotice.h"
#include "info/DevevInfo.h"
#include "notebook/SheetResults.h"
#include "platform/BundleInfo.h"
#include "platform/DataFolderKeys.h"
#include "platform/DataFolderLock.h"
#include "platform/FontconfigWarmup.h"
#include "platform/ImageFormatsWarmup.h"
#include "platform/PrivateFolders.h"
#include "platform/SessionBusWarmup.h"
#include "platform/SingleInstance.h"
#include "storage/LegacyMigration.h"
#include "theme/DarkAppearance.h"
#include "update/UpdateSelfTest.h"

#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QThread>

namespace {

int runInteractive(QApplication &app, const devev::CommandLine &commandLine,
                   const devev::AppEnvironment::ProcessEnvironment &processEnv,
                   std::jthread &enginePreparation)
{
    devev::LegacyMigration::runAtLaunch(
        processEnv, commandLine.args(),
        devev::platform::BundleInfo::current().identifier.toStdString());
    devev::applyDarkAppearance(app);
    devev::AppEnvironment environment = devev::AppEnvironment::live(processEnv);
    const QString dataDirectory = environment.dataDirectory;

    // Held until the process ends, after everything else here has gone. The locks by key are
    // taken in every folder of the user's own, so that launches given different runtime or
    // temporary folders still meet in one.
    const QStringList privateFolders = devev::platform::lockFolders(processEnv);
    devev::platform::DataFolderLock lock(dataDirectory, privateFolders);
    devev::AppDelegate delegate(std::move(environment));

    // One data folder never has two writers: a second launch brings the first one's window back
    // and ends, also when the first is too busy (or stopped) to answer, or runs as another
    // account; then it says why.
    devev::DataFolderClaim claim;
    claim.askToReopen = [&dataDirectory] {
        return devev::platform::SingleInstance::askHolderToReopen(dataDirectory);
    };
    const auto claimed = claim.claim(lock);
    if (claimed == devev::DataFolderClaim::Outcome::reopened)
        return 0;
    if (claimed == devev::DataFolderClaim::Outcome::stepAside) {
        const auto notice = devev::StepAsideNotice::about(dataDirectory, lock.holderAccount());
        notice.writeToStandardError();
        // Without a display nobody could read or close the window.
        if (QGuiApplication::platformName() == QLatin1String("offscreen"))
            return 0;
        const auto flags = devev::checkFlags(commandLine);
        std::optional<std::chrono::milliseconds> closeAfter;
        if (flags.quitAfterLaunch)
            closeAfter = std::chrono::milliseconds(std::lround(*flags.quitAfterLaunch * 1000));
        const auto window = notice.show(closeAfter);
        return app.exec();
    }
    delegate.dataFolderUnclaimed = claimed == devev::DataFolderClaim::Outcome::unprotected;
    // One socket per key of the folder as it is now, in every folder of the user's own where it
    // fits: another path to the folder finds the one by inode, a launch after the folder was
    // removed and made anew the one by path, and a launch given other runtime or temporary folders
    // the one in the folder they share.
    std::vector<std::unique_ptr<devev::platform::SingleInstance>> channels;
    QStringList channelNames;
    for (const QString &folder : privateFolders)
        channelNames += devev::platform::SingleInstance::socketNames(
            folder, devev::platform::DataFolderKeys::of(dataDirectory));
    for (qsizetype i = 0; i < channelNames.size(); ++i) {
        channels.push_back(std::make_unique<devev::platform::SingleInstance>());
        QObject::connect(channels.back().get(), &devev::platform::SingleInstance::reopenRequested,
                         &delegate, [&delegate] { delegate.reopen(); });
    }

    delegate.setCheckFlags(devev::checkFlags(commandLine));
    // Every way out of the event loop writes the sheets, also one that bypasses Quit.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate,
                     [&delegate] { delegate.applicationWillTerminate(); });
    delegate.applicationDidFinishLaunching();
    // The engine's tables, zones and calendar data are built beside the session once the first
    // frame is out, so that the first keystrokes do not wait for them. Built beside the launch,
    // they took the processor, the allocator and ICU's locks from the window being made; what
    // the window's first evaluation needs of them it builds itself.
    devev::afterFirstFrame(*delegate.window(), [&enginePreparation](const QSize &) {
        enginePreparation = std::jthread(devev::prepareEngine);
    });
    // The sockets a second launch asks for the window are put in place once the window's first
    // frame is out: their folder operations wait on the file system. The folder's lock is held
    // already; a launch in between keeps asking for a few seconds before it gives up.
    if (!channels.empty()) {
        devev::afterFirstFrame(*delegate.window(), [&channels, channelNames](const QSize &) {
            for (qsizetype i = 0; i < channelNames.size(); ++i)
                channels[std::size_t(i)]->listen(channelNames[i]);
        });
    }
    // Installed last, its watcher is the first to see the frame.
    devev::traceFirstPaint(*delegate.window());
    return app.exec();
}

} // namespace

int main(int argc, char **argv)
{
    // Qt takes the first thread that asks for its thread object as the application's main
    // thread: this one asks before any thread that prepares the launch beside it can.
    QThread::currentThread();
    const devev::CommandLine commandLine(std::vector<std::string>(argv, argv + argc));
    const auto processEnv = devev::AppEnvironment::processEnvironment();
    const devev::LaunchMode mode = devev::chooseLaunchMode(commandLine);
    // The platform is chosen before the application object exists, so that the modes that draw
    // without showing anything need no display, nor a login session's runtime folder.
    if (devev::isHeadless(mode))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const auto runtimeFolder = devev::privateRuntimeFolder(mode);

    // The fonts' configuration is read while the application object is made.
    devev::platform::FontPreparation fontPreparation;
    // So is the locale's data for the sheet's dates.
    std::jthread localePreparation(devev::SheetResults::prepareLocale);
    // So is the session bus connection, which the accessibility bridge waits for as the first
    // widget is made on a display.
    std::jthread sessionBusPreparation;
    if (qgetenv("QT_QPA_PLATFORM") != "offscreen")
        sessionBusPreparation = std::jthread(devev::platform::connectSessionBus);
    QApplication app(argc, argv);
    // Joined before the application object goes, also when a launch ends early.
    const std::jthread sessionBus = std::move(sessionBusPreparation);
    // Qt's font database and image format plugins, which serve every thread, are filled and loaded
    // beside the window's making; joined before the application object goes.
    const std::jthread sharedPreparation = fontPreparation.applicationReady([] {
        devev::platform::FontPreparation::fillFontDatabase();
        devev::platform::loadImageFormatPlugins();
    });
    // Joined before the application object goes; the interactive launch starts it later.
    std::jthread enginePreparation;
    QApplication::setApplicationName(QString::fromLatin1(devev::DevevInfo::appName));
    QApplication::setApplicationVersion(devev::platform::BundleInfo::current().version);
    QGuiApplication::setDesktopFileName(QStringLiteral("devev"));

    if (const auto status = devev::UpdateSelfTest::runIfRequested(commandLine.args(), processEnv))
        return *status;
    if (mode == devev::LaunchMode::snapshot || mode == devev::LaunchMode::previews) {
        // Drawn without a window to show first: the engine is prepared beside the drawing.
        enginePreparation = std::jthread(devev::prepareEngine);
        return mode == devev::LaunchMode::snapshot ? devev::runSnapshotMode(commandLine)
                                                   : devev::runPreviewMode(commandLine);
    }
    return runInteractive(app, commandLine, processEnv, enginePreparation);
}
