#include "app/AppEnvironment.h"
#include "money/RatesTable.h"
#include "rates/URLSessionRatesFetcher.h"

#include <gtest/gtest.h>

namespace devev {
namespace {

TEST(AppEnvironmentRates, OfflineModeNeedsAnIsolatedDataFolderAndExactlyOne)
{
    struct Case
    {
        AppEnvironment::ProcessEnvironment processEnv;
        bool isolated;
        bool networkSources;
    };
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
        const auto fiat = std::dynamic_pointer_cast<URLSessionRatesFetcher>(environment.fetcher);
        const auto crypto
            = std::dynamic_pointer_cast<URLSessionRatesFetcher>(environment.cryptoFetcher);
        ASSERT_TRUE(fiat);
        ASSERT_TRUE(crypto);
        EXPECT_EQ(fiat->urls(), URLSessionRatesFetcher::fiat()->urls());
        EXPECT_EQ(crypto->urls(), URLSessionRatesFetcher::crypto()->urls());
        EXPECT_EQ(crypto->urls().front(), CryptoTable::coinGeckoURL());
    }
}

} // namespace
} // namespace devev
