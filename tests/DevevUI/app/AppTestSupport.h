#pragma once

#include "app/AppDelegate.h"
#include "app/AppEnvironment.h"

#include <QString>
#include <QTemporaryDir>

namespace devev::testing {

// The application's own environment over a data folder of the test's, kept off the network.
inline AppEnvironment isolatedEnvironment(const QString &folder)
{
    return AppEnvironment::live({{"DEVEV_DATA_DIR", folder.toStdString()}, {"DEVEV_OFFLINE", "1"}});
}

// The user's own run (inside a scratch home), kept off the network.
inline AppEnvironment usersEnvironment()
{
    AppEnvironment environment = AppEnvironment::live({});
    environment.fetcher.reset();
    environment.cryptoFetcher.reset();
    return environment;
}

// The folder is a base so that it is made before the application and removed after it.
struct ScratchDataFolder
{
    QTemporaryDir folder;
};

// An application launched as a user starts it, over a data folder of its own that goes with it.
class LaunchedApp : private ScratchDataFolder, public AppDelegate
{
public:
    LaunchedApp()
        : AppDelegate(isolatedEnvironment(folder.path()))
    {
        applicationDidFinishLaunching();
    }

    QString dataFolder() const { return folder.path(); }
};

} // namespace devev::testing
