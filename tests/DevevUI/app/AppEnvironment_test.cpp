/*
 * Checks how a map of process variables becomes the setup of a run: its data folder, the store for
 * its settings, its rate sources and its display overrides. A non-empty DEVEV_DATA_DIR makes the
 * run isolated, which keeps settings in memory and is the condition for going offline. The
 * variables are passed in as a map, but the last test also changes the real environment, because
 * the user's data home is found through it.
 */
#include "app/AppEnvironment.h"
#include "money/RatesTable.h"
#include "platform/UserDefaults.h"
#include "rates/URLSessionRatesFetcher.h"
#include "storage/LegacyMigration.h"
#include "storage/MemoryIntStore.h"
#include "storage/UserDefaultsIntStore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace devev {
namespace {

// The offline switch counts only beside a data folder, and only when its value is exactly "1".
TEST(AppEnvironmentRates, OfflineModeNeedsAnIsolatedDataFolderAndExactlyOne)
{
    struct Case
    {
        AppEnvironment::ProcessEnvironment processEnv;
        bool isolated;
        bool networkSources;
    };
    // An empty folder counts as none, so the third row stays on the network despite its "1". A
    // relative folder does isolate. "true", "yes" and "1 " with its trailing space all leave the
    // network sources in place.
    const Case cases[] = {
        {{}, false, true},
        {{{"DEVEV_OFFLINE", "1"}}, false, true},
        {{{"DEVEV_DATA_DIR", ""}, {"DEVEV_OFFLINE", "1"}}, false, true},
        {{{"DEVEV_DATA_DIR", "/tmp/sheets"}}, true, true},
        {{{"DEVEV_DATA_DIR", "/tmp/sheets"}, {"DEVEV_OFFLINE", "1"}}, true, false},
        {{{"DEVEV_DATA_DIR", "relative"}, {"DEVEV_OFFLINE", "1"}}, true, false},
        {{{"DEVEV_DATA_DIR", "/tmp/sheets"}, {"DEVEV_OFFLINE", "true"}}, true, true},
        {{{"DEVEV_DATA_DIR", "/tmp/sheets"}, {"DEVEV_OFFLINE", "yes"}}, true, true},
        {{{"DEVEV_DATA_DIR", "/tmp/sheets"}, {"DEVEV_OFFLINE", "0"}}, true, true},
        {{{"DEVEV_DATA_DIR", "/tmp/sheets"}, {"DEVEV_OFFLINE", "1 "}}, true, true},
        {{{"DEVEV_DATA_DIR", "/tmp/sheets"}, {"DEVEV_OFFLINE", ""}}, true, true},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(::testing::PrintToString(testCase.processEnv));
        const auto environment = AppEnvironment::live(testCase.processEnv);

        EXPECT_EQ(environment.isolated, testCase.isolated);
        if (!testCase.networkSources) {
            EXPECT_FALSE(environment.fetcher);
            EXPECT_FALSE(environment.cryptoFetcher);
            continue;
        }
        // The cast gives null both for a missing fetcher and for one of another type, so the
        // asserts below cover both before anything is dereferenced.
        const auto fiat = std::dynamic_pointer_cast<URLSessionRatesFetcher>(environment.fetcher);
        const auto crypto
            = std::dynamic_pointer_cast<URLSessionRatesFetcher>(environment.cryptoFetcher);
        ASSERT_TRUE(fiat);
        ASSERT_TRUE(crypto);
        // Compares the address lists, not the pointers, so separately built fetchers still match.
        EXPECT_EQ(fiat->urls(), URLSessionRatesFetcher::fiat()->urls());
        EXPECT_EQ(crypto->urls(), URLSessionRatesFetcher::crypto()->urls());
        EXPECT_EQ(crypto->urls().front(), CryptoTable::coinGeckoURL());
    }
}

TEST(AppEnvironmentDisplay, KeepsOnlyTheDisplayOverridesOfTheProcessEnvironment)
{
    const auto environment = AppEnvironment::live({{"DEVEV_REDUCE_TRANSPARENCY", "1"},
                                                   {"DEVEV_REDUCE_MOTION", "0"},
                                                   {"DEVEV_DATA_DIR", "/tmp/sheets"},
                                                   {"HOME", "/root"}});
    // Values are kept as given: "0" stays in as an override instead of being dropped as off.
    EXPECT_EQ(environment.displayVariables,
              (AppEnvironment::ProcessEnvironment{{"DEVEV_REDUCE_MOTION", "0"},
                                                  {"DEVEV_REDUCE_TRANSPARENCY", "1"}}));
    EXPECT_TRUE(AppEnvironment::live({}).displayVariables.empty());
}

TEST(AppEnvironmentData, AnIsolatedFolderKeepsItsSettingsInMemory)
{
    QTemporaryDir scratch;
    const auto environment
        = AppEnvironment::live({{"DEVEV_DATA_DIR", scratch.path().toStdString()}});
    EXPECT_EQ(environment.dataDirectory, QDir(scratch.path()).absolutePath());
    EXPECT_EQ(environment.ratesPath(), QDir(scratch.path()).filePath("rates.json"));
    EXPECT_TRUE(std::dynamic_pointer_cast<MemoryIntStore>(environment.prefsStore));
    EXPECT_FALSE(environment.prefsStore->intForKey("fontSize"));
    EXPECT_FALSE(environment.frameDefaults);

    // A relative folder is taken from the current directory, once.
    const auto relative = AppEnvironment::live({{"DEVEV_DATA_DIR", "sheets/../scratch"}});
    // The ".." is folded away: from /work, "sheets/../scratch" becomes /work/scratch.
    EXPECT_EQ(relative.dataDirectory, QDir::current().absoluteFilePath("scratch"));
}

TEST(AppEnvironmentData, TheUsersRunKeepsItsDataInTheDataHomeAndItsSettingsInTheDefaults)
{
    QTemporaryDir home;
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    // Both variables must be set before the environment is built, so that the run uses the scratch
    // home and not the real one.
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
    const auto environment = AppEnvironment::live({{"DEVEV_DATA_DIR", ""}});
    EXPECT_FALSE(environment.isolated);
    EXPECT_EQ(environment.dataDirectory, home.filePath("data") + "/DEVEV");
    const auto store = std::dynamic_pointer_cast<UserDefaultsIntStore>(environment.prefsStore);
    // A fatal assert would leave the test here and skip restoring the variables at its end, so the
    // checks go on after a failure.
    EXPECT_TRUE(store);
    // The window's frame is kept in the same domain as the settings.
    EXPECT_TRUE(environment.frameDefaults);
    // The checks above do not stop the test, so this guards the dereferences below.
    if (store && environment.frameDefaults) {
        // Compares addresses: the store and the window frame must share one defaults object, not
        // two opened on the same domain.
        EXPECT_EQ(&store->defaults(), environment.frameDefaults.get());
        EXPECT_EQ(environment.frameDefaults->domain(),
                  QString::fromLatin1(LegacyMigration::bundleIdentifier));
    }
    qputenv("XDG_DATA_HOME", saved);
    qputenv("XDG_CONFIG_HOME", savedConfig);
}

} // namespace
} // namespace devev
