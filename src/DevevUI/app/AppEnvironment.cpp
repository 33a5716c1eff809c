/*
 * Turns a set of process variables into the folder, stores and rate sources that one run uses.
 * live() reads only the map it is given, which processEnvironment() can fill from the real
 * environment. The data folder is settled first, because whether it is isolated decides which
 * stores are made and whether the offline switch counts.
 */
#include "app/AppEnvironment.h"

#include "platform/StandardFolders.h"
#include "platform/UserDefaults.h"
#include "rates/URLSessionRatesFetcher.h"
#include "storage/LegacyMigration.h"
#include "storage/MemoryIntStore.h"
#include "storage/UserDefaultsIntStore.h"

#include <QDir>
#include <QFile>

extern char **environ;

namespace devev {

namespace {

// The result points into the caller's map and holds only while that entry does. Null means the
// name is missing; a variable set to nothing gives a pointer to an empty string.
const std::string *variable(const AppEnvironment::ProcessEnvironment &processEnv,
                            const std::string &name)
{
    auto found = processEnv.find(name);
    return found == processEnv.end() ? nullptr : &found->second;
}

} // namespace

QString AppEnvironment::ratesPath() const
{
    return QDir(dataDirectory).filePath(QStringLiteral("rates.json"));
}

AppEnvironment AppEnvironment::live(const ProcessEnvironment &processEnv)
{
    AppEnvironment environment;
    for (const char *name : {"DEVEV_REDUCE_TRANSPARENCY", "DEVEV_REDUCE_MOTION"}) {
        if (const std::string *value = variable(processEnv, name))
            environment.displayVariables.emplace(name, *value);
    }
    const std::string *dataDirectory = variable(processEnv, "DEVEV_DATA_DIR");
    environment.isolated = dataDirectory && !dataDirectory->empty();

    if (environment.isolated) {
        // A relative folder resolves against the current directory, once, here.
        environment.dataDirectory = QDir::cleanPath(
            QDir::current().absoluteFilePath(QFile::decodeName(dataDirectory->c_str())));
        environment.prefsStore = std::make_shared<MemoryIntStore>();
        if (const std::string *step = variable(processEnv, "DEVEV_CHECK_FORCE_FAIL"))
            environment.forcedCheckFailure = QString::fromStdString(*step);
    } else {
        environment.dataDirectory
            = QDir(platform::userDataHome())
                  .filePath(QString::fromLatin1(LegacyMigration::newFolderName));
        environment.frameDefaults = std::make_shared<platform::UserDefaults>(
            QString::fromLatin1(LegacyMigration::bundleIdentifier));
        // Wraps the object made just above, so frameDefaults has to be set first.
        environment.prefsStore = std::make_shared<UserDefaultsIntStore>(environment.frameDefaults);
    }

    // Offline mode is for isolated runs only: a stray variable never cuts the user's own data
    // off from live rates.
    const std::string *offline = variable(processEnv, "DEVEV_OFFLINE");
    // Returning here leaves both fetchers null. Only the exact text "1" counts: "true" or "01"
    // keeps the network sources.
    if (environment.isolated && offline && *offline == "1")
        return environment;
    environment.fetcher = URLSessionRatesFetcher::fiat();
    environment.cryptoFetcher = URLSessionRatesFetcher::crypto();
    return environment;
}

AppEnvironment::ProcessEnvironment AppEnvironment::processEnvironment()
{
    ProcessEnvironment result;
    for (char **entry = environ; entry && *entry; ++entry) {
        const std::string pair(*entry);
        // The first equals sign splits the pair, so "A=b=c" gives the name "A" and the value
        // "b=c".
        const auto equals = pair.find('=');
        if (equals == std::string::npos)
            continue;
        // emplace keeps the first entry when a name occurs twice.
        result.emplace(pair.substr(0, equals), pair.substr(equals + 1));
    }
    return result;
}

} // namespace devev
