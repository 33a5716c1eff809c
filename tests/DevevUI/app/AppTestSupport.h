#pragma once

#include "app/AppEnvironment.h"

#include <QString>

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

} // namespace devev::testing
