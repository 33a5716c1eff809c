/*
 * Runs one update from the command line and reports it as SELFTEST lines and an exit status. The
 * first half builds a controller with in-memory preferences and starts a check; each state it
 * reports then drives the next step, from the offer through the install to the terminate callback.
 * The second half runs in the relaunched instance, which cleans up and records its build and the
 * outcome in a marker file. The halves share no memory, so the data folder is passed on in the
 * relaunch command. The first verdict sets `finished`, and later callbacks then do nothing.
 */
#include "update/UpdateSelfTest.h"

#include "platform/FileBytes.h"
#include "platform/QtMainQueue.h"
#include "update/ApplicationUpdates.h"
#include "update/BundleInfo.h"
#include "update/DesktopUpdatePlatform.h"
#include "update/UpdateInstaller.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QTimer>

namespace devev::UpdateSelfTest {

namespace {

constexpr int timeoutMilliseconds = 120'000;

// An unset name gives nothing while a variable set to "" gives an empty string, so callers that
// need a value test for both.
std::optional<std::string> variable(const EnvironmentMap &env, const char *name)
{
    const auto found = env.find(name);
    if (found == env.end())
        return std::nullopt;
    return found->second;
}

void printLine(const std::string &line)
{
    // Flushed line by line, since stdout into a pipe is otherwise held back until its buffer
    // fills.
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

int refuse(const std::string &line)
{
    std::fputs((line + "\n").c_str(), stderr);
    std::fflush(stderr);
    return 2;
}

// Set once the verdict is out: what the controller reports after it changes nothing.
bool finished = false;

// Ends the event loop with the status; the self-test's function then returns it.
void finish(int status)
{
    // Set before exit(), which only asks the loop to return: callbacks that still arrive meanwhile
    // find the verdict taken.
    finished = true;
    std::fflush(stdout);
    QCoreApplication::exit(status);
}

// Status 0 means only that the marker was written. Whether the swap worked is told by its second
// line, so build 42 without a result leaves "42" and "none".
int runRelaunchedHalf(const EnvironmentMap &env, const std::filesystem::path &dataFolder)
{
    const BundleInfo bundle = BundleInfo::running();
    const std::string build = bundle.text("CFBundleVersion").value_or("?");
    const UpdateEnvironment environment
        = UpdateEnvironment::live({}, env, bundle, desktopUpdatePlatform(env), std::cerr);
    const auto result = UpdateLaunch::cleanUp(environment);
    // An error here is dropped because a missing folder makes the write below fail, which gives
    // status 1.
    std::error_code ignored;
    std::filesystem::create_directories(dataFolder, ignored);
    const std::string outcome = result ? outcomeText(result->outcome) : std::string("none");
    const bool written
        = platform::writeFileAtomically(dataFolder / markerName, build + "\n" + outcome + "\n");
    return written ? 0 : 1;
}

int runTestHalf(const std::vector<std::string> &arguments, const EnvironmentMap &env)
{
    // The key is the word right after the flag; a flag that comes last has none and is refused.
    const auto flagAt = std::find(arguments.begin(), arguments.end(), flag);
    if (flagAt == arguments.end() || std::next(flagAt) == arguments.end())
        return refuse("usage: --update-selftest <base64 public key>");
    const std::string key = *std::next(flagAt);

    const BundleInfo bundle = BundleInfo::running();
    UpdateEnvironment environment
        = UpdateEnvironment::live({}, env, bundle, desktopUpdatePlatform(env), std::cerr);
    // The test replaces the application with anything signed by the key it is given: never an
    // installed one.
    if (UpdateEnvironment::isInstalledLocation(environment.bundlePath,
                                               variable(env, "HOME").value_or("/")))
        return refuse("update self test refused: the application at " + environment.bundlePath
                      + " is installed; run the test on a copy");
    // Returns directly instead of through finish(), as no event loop runs yet.
    if (!environment.testMode || environment.disabledReason) {
        printLine("SELFTEST FAIL disabled: "
                  + environment.disabledReason.value_or(std::string("not test mode")));
        return 1;
    }

    // The new instance refuses its half without DEVEV_DATA_DIR, so the launcher is told to set it.
    environment.relaunchCommand
        = {UpdateEnvironment::launcherCommand, "-n", "--env",
           "DEVEV_DATA_DIR=" + variable(env, "DEVEV_DATA_DIR").value_or("")};
    if (const auto trash = variable(env, "DEVEV_UPDATE_TRASH"); trash && !trash->empty()) {
        environment.relaunchCommand.push_back("--env");
        environment.relaunchCommand.push_back("DEVEV_UPDATE_TRASH=" + *trash);
    }
    // The launcher hands every word after the application to the new instance.
    environment.relaunchArguments = {relaunchedFlag};
    const bool failSwap
        = variable(env, "DEVEV_UPDATE_TEST_FAIL_SWAP") == std::optional<std::string>("1");
    // Copied now because the environment is moved into the controller, and the terminate callback
    // still needs the path.
    const std::string bundlePath = environment.bundlePath;

    // Every setting at its default, kept in memory only.
    auto settings = std::make_shared<std::map<std::string, std::int64_t>>();
    UpdatePreferenceAccess prefs;
    // A missing entry counts as on, and only a stored value of 1 or more turns checks off.
    prefs.automaticChecksOn = [settings] {
        const auto found = settings->find("updatesOff");
        return found == settings->end() || found->second < 1;
    };
    prefs.skippedBuild = [settings]() -> std::optional<std::int64_t> {
        const auto found = settings->find("skippedUpdateBuild");
        if (found == settings->end() || found->second < 1)
            return std::nullopt;
        return found->second;
    };
    prefs.skipBuild = [settings](std::int64_t build) { (*settings)["skippedUpdateBuild"] = build; };

    auto controller = ApplicationUpdates::makeController(
        std::move(prefs), std::move(environment), key, std::make_shared<platform::QtMainQueue>());
    controller->openInFinder = [](const std::filesystem::path &) {};
    // The callback is stored in the controller itself; a strong pointer in it would keep the
    // controller alive for good.
    std::weak_ptr<UpdateController> weak = controller;
    auto offerReported = std::make_shared<bool>(false);
    controller->setOnChange([weak, offerReported](const UpdateState &state) {
        using Kind = UpdateState::Kind;
        auto self = weak.lock();
        if (!self || finished)
            return;
        // Looked at before the kind, since a failure can come with a state that still carries the
        // offer. The switch would then ignore a repeated offer and the test would run into the
        // timeout.
        if (self->failure()) {
            printLine("SELFTEST FAIL " + self->failure()->message);
            return finish(1);
        }
        switch (state.kind()) {
        // This state can be reported again, but the install must be started once.
        case Kind::available:
            if (*offerReported)
                return;
            *offerReported = true;
            printLine("SELFTEST available build " + std::to_string(state.info()->build));
            if (!state.info()->isSupported) {
                printLine("SELFTEST FAIL unsupported");
                return finish(1);
            }
            self->installAndRelaunch();
            return;
        case Kind::failed:
            printLine("SELFTEST FAIL " + *state.message());
            return finish(1);
        case Kind::needsManualInstall:
            printLine("SELFTEST FAIL manual install: " + *state.message());
            return finish(1);
        case Kind::upToDate:
            printLine("SELFTEST FAIL up to date");
            return finish(1);
        case Kind::installing:
            printLine("SELFTEST installing");
            return;
        default:
            return;
        }
    });
    // Stands in for quitting the application: it lists the staged copies beside the bundle, then
    // ends the loop with success.
    controller->terminate = [bundlePath, failSwap] {
        if (finished)
            return;
        const std::filesystem::path folder = std::filesystem::path(bundlePath).parent_path();
        std::vector<std::string> names;
        std::error_code error;
        // With the error code forms an unreadable folder ends the loop instead of throwing, and
        // the line simply names no sibling.
        for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error)) {
            const std::string name = it->path().filename().string();
            if (name.rfind(UpdateInstaller::stagedSiblingPrefix, 0) == 0)
                names.push_back(name);
        }
        std::string line = "SELFTEST staged sibling";
        for (const auto &name : names)
            line += " " + name;
        printLine(line);
        // Without write permission on the parent folder, entries in it can't be renamed, so the
        // swap that follows the quit meets a real failure. The mode outlasts this process.
        if (failSwap) {
            ::chmod(folder.c_str(), 0555);
            printLine("SELFTEST app folder made read only");
        }
        printLine("SELFTEST helper launched; quitting");
        finish(0);
    };

    // Queued so that the check starts inside exec(): an exit() called before the loop runs would
    // have no effect.
    QTimer::singleShot(0, qApp, [weak] {
        if (auto self = weak.lock())
            self->checkNow(true);
    });
    QTimer::singleShot(timeoutMilliseconds, qApp, [] {
        if (finished)
            return;
        printLine("SELFTEST FAIL timeout");
        finish(1);
    });
    const int status = QCoreApplication::exec();
    // Both callbacks are dropped once the loop has ended, so nothing the controller still does
    // reaches the test.
    controller->setOnChange(nullptr);
    controller->terminate = nullptr;
    return status;
}

} // namespace

std::optional<int> runIfRequested(const std::vector<std::string> &arguments,
                                  const AppEnvironment::ProcessEnvironment &processEnv)
{
    const auto has = [&](const char *word) {
        return std::find(arguments.begin(), arguments.end(), word) != arguments.end();
    };
    if (!has(flag) && !has(relaunchedFlag))
        return std::nullopt;
    const auto dataDir = variable(processEnv, "DEVEV_DATA_DIR");
    if (!dataDir || dataDir->empty())
        return refuse("update self test refused: it needs DEVEV_DATA_DIR (isolated test mode)");
    // With both flags present the relaunched half wins.
    if (has(relaunchedFlag))
        return runRelaunchedHalf(processEnv, std::filesystem::path(*dataDir));
    return runTestHalf(arguments, processEnv);
}

} // namespace devev::UpdateSelfTest
