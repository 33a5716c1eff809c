#include "app/AppEnvironment.h"

#include "rates/URLSessionRatesFetcher.h"

namespace devev {

namespace {

const std::string *variable(const AppEnvironment::ProcessEnvironment &processEnv,
                            const std::string &name)
{
    auto found = processEnv.find(name);
    return found == processEnv.end() ? nullptr : &found->second;
}

} // namespace

AppEnvironment AppEnvironment::live(const ProcessEnvironment &processEnv)
{
    AppEnvironment environment;
    const std::string *dataDirectory = variable(processEnv, "DEVEV_DATA_DIR");
    environment.isolated = dataDirectory && !dataDirectory->empty();

    // Offline mode is for isolated runs only: a stray variable never cuts the user's own data
    // off from live rates.
    const std::string *offline = variable(processEnv, "DEVEV_OFFLINE");
    if (environment.isolated && offline && *offline == "1")
        return environment;
    environment.fetcher = URLSessionRatesFetcher::fiat();
    environment.cryptoFetcher = URLSessionRatesFetcher::crypto();
    return environment;
}

} // namespace devev
