// The entry point: the legacy take-over, the environment, the application delegate and the event
// loop.

#include "app/AppDelegate.h"
#include "app/AppEnvironment.h"
#include "document/EnginePreparation.h"
#include "info/DevevInfo.h"
#include "storage/LegacyMigration.h"
#include "theme/DarkAppearance.h"

#include <string>
#include <thread>
#include <vector>

#include <QApplication>

int main(int argc, char **argv)
{
    const std::vector<std::string> args(argv, argv + argc);
    QApplication app(argc, argv);
    // The engine's tables, zones and calendar data are built beside the launch, so that the
    // first keystrokes do not wait for them.
    std::jthread enginePreparation(devev::prepareEngine);
    QApplication::setApplicationName(QString::fromLatin1(devev::DevevInfo::appName));
    QApplication::setApplicationDisplayName(QString::fromLatin1(devev::DevevInfo::appName));

    const auto processEnv = devev::AppEnvironment::processEnvironment();
    devev::LegacyMigration::runAtLaunch(processEnv, args,
                                        std::string(devev::LegacyMigration::bundleIdentifier));

    devev::applyDarkAppearance(app);
    devev::AppDelegate delegate(devev::AppEnvironment::live(processEnv));
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate,
                     [&delegate] { delegate.applicationWillTerminate(); });
    delegate.applicationDidFinishLaunching();
    app.exec();
    return 0;
}
