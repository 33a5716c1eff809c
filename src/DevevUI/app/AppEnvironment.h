#pragma once

#include "rates/RatesFetching.h"

#include <map>
#include <memory>
#include <string>

namespace devev {

// What this run stands on, chosen once at start from the process environment: whether its data
// folder is an isolated one, and where its exchange rates come from.
struct AppEnvironment
{
    using ProcessEnvironment = std::map<std::string, std::string>;

    // The fiat rate source; absent means no network fetching of fiat rates (the application then
    // hands the rates service an offline source).
    std::shared_ptr<RatesFetching> fetcher;
    // The crypto rate source; absent means no crypto line.
    std::shared_ptr<RatesFetching> cryptoFetcher;
    // True when the data folder came from "DEVEV_DATA_DIR".
    bool isolated = false;

    // Network sources for both tables, except in an isolated data folder with "DEVEV_OFFLINE"
    // exactly "1", where there are none.
    static AppEnvironment live(const ProcessEnvironment &processEnv);
};

} // namespace devev
