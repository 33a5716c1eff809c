#pragma once

#include "rates/RatesFetching.h"
#include "storage/IntStore.h"

#include <map>
#include <memory>
#include <string>

#include <QString>

namespace devev {

namespace platform {
class UserDefaults;
}

// What this run stands on, chosen once at start from the process environment: where its data
// live, which store keeps its settings, where its exchange rates come from, and whether its data
// folder is an isolated one.
struct AppEnvironment
{
    using ProcessEnvironment = std::map<std::string, std::string>;

    // The data folder: sheets, the sheet index, the rates cache. Not created here.
    QString dataDirectory;
    // The store under the settings: the user defaults, or memory for an isolated data folder.
    std::shared_ptr<IntStore> prefsStore;
    // The defaults that keep the window's frame between runs: in the user's run the same domain as
    // the settings; none for an isolated data folder, whose window always opens at the default
    // frame.
    std::shared_ptr<platform::UserDefaults> frameDefaults;
    // The fiat rate source; absent means no network fetching of fiat rates (the application then
    // hands the rates service an offline source).
    std::shared_ptr<RatesFetching> fetcher;
    // The crypto rate source; absent means no crypto line.
    std::shared_ptr<RatesFetching> cryptoFetcher;
    // True when the data folder came from "DEVEV_DATA_DIR".
    bool isolated = false;
    // The variables that override the desktop's display settings ("DEVEV_REDUCE_TRANSPARENCY",
    // "DEVEV_REDUCE_MOTION"), as the process had them.
    ProcessEnvironment displayVariables;
    // The self-check step that is to fail whatever it finds ("DEVEV_CHECK_FORCE_FAIL"), so that a
    // harness can see a failure reported; read only with an isolated data folder.
    QString forcedCheckFailure;

    // The rates cache, "rates.json" in the data folder.
    QString ratesPath() const;

    // "DEVEV_DATA_DIR", when set and not empty, names an isolated data folder whose settings live
    // in memory; otherwise the user's data folder "DEVEV" and the user defaults. Network sources
    // for both tables, except in an isolated data folder with "DEVEV_OFFLINE" exactly "1", where
    // there are none.
    static AppEnvironment live(const ProcessEnvironment &processEnv);

    // The environment of this process.
    static ProcessEnvironment processEnvironment();
};

} // namespace devev
