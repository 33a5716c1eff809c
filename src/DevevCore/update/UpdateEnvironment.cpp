/*
 * Turns the command line, environment variables, bundle and desktop folders into the settings one
 * updater run works with. live first decides on test mode, since the feed, the folders and the
 * Trash function depend on it, then collects a reason to stay off, and hands the filled result to
 * withDemoKey last. That step asks demoKey whether a test key may be used and, if so, builds a
 * relaunch command that carries the test settings into the next process.
 */
#include "update/UpdateEnvironment.h"

#include "update/UpdateCrypto.h"
#include "update/UpdateInstaller.h"
#include "update/UpdateKey.h"
#include "update/UpdateManifest.h"

#include <ostream>

// Declared outside the namespace because it names the C library's own array of "NAME=value"
// strings, which ends with a null pointer.
extern char **environ;

namespace devev {

EnvironmentMap processEnvironment()
{
    EnvironmentMap env;
    for (char **entry = environ; *entry; ++entry) {
        const std::string_view text = *entry;
        // Splits at the first '=' only, so "A=b=c" gives A the value "b=c". An entry without '='
        // is skipped, and emplace keeps the first of two entries with the same name.
        const std::size_t equals = text.find('=');
        if (equals != std::string_view::npos)
            env.emplace(text.substr(0, equals), text.substr(equals + 1));
    }
    return env;
}

namespace {

// Keeps unset (nothing) apart from set but empty (an empty string); callers for which the two mean
// the same test for empty themselves.
std::optional<std::string> variable(const EnvironmentMap &env, const char *name)
{
    auto it = env.find(name);
    return it == env.end() ? std::nullopt : std::optional(it->second);
}

bool isCheckRun(const std::vector<std::string> &arguments)
{
    static constexpr std::string_view flags[]
        = {"--snapshot", "--previews", "--launch-check", "--shortcut-check", "--about-check"};
    // Starts at 1 to pass over the program's path. Only a whole word matches, so "--snapshot=x"
    // does not count.
    for (std::size_t i = 1; i < arguments.size(); ++i)
        for (std::string_view flag : flags)
            if (arguments[i] == flag)
                return true;
    return false;
}

// Tilde expanded, "." and empty parts dropped, ".." resolved, without touching the disk.
std::string standardized(const std::string &path, const std::string &home)
{
    std::string expanded = path;
    // Only the plain home forms expand: with home "/home/u", "~/x" becomes "/home/u/x", while
    // "~other/x" stays as it is.
    if (expanded == "~" || expanded.starts_with("~/"))
        expanded = home + expanded.substr(1);
    std::string normal = std::filesystem::path(expanded).lexically_normal().string();
    // lexically_normal keeps a trailing slash, so "/opt/app/" is cut to "/opt/app"; the size test
    // leaves the root "/" whole.
    while (normal.size() > 1 && normal.ends_with('/'))
        normal.pop_back();
    return normal;
}

} // namespace

UpdatePlatform UpdatePlatform::fromEnvironment(const EnvironmentMap &env)
{
    UpdatePlatform platform;
    platform.homeFolder = variable(env, "HOME").value_or("/");
    // The XDG variables count only as absolute paths; an empty or relative value falls back to the
    // folder under home.
    const auto cache = variable(env, "XDG_CACHE_HOME");
    platform.cachesFolder = cache && !cache->empty() && cache->front() == '/'
                                ? std::filesystem::path(*cache)
                                : platform.homeFolder / ".cache";
    const auto data = variable(env, "XDG_DATA_HOME");
    platform.userTrashFolder
        = (data && !data->empty() && data->front() == '/' ? std::filesystem::path(*data)
                                                          : platform.homeFolder / ".local/share")
          / "Trash";
    platform.log = systemUpdateLog();
    return platform;
}

std::string UpdateEnvironment::defaultFeed()
{
    return UpdateKey::defaultFeed;
}

UpdateEnvironment UpdateEnvironment::live(const std::vector<std::string> &arguments,
                                          const EnvironmentMap &env, const BundleInfo &bundle,
                                          const UpdatePlatform &platform, std::ostream &errors)
{
    UpdateEnvironment result;
    const auto dataDir = variable(env, "DEVEV_DATA_DIR");
    // An empty DEVEV_DATA_DIR counts as unset, so the run is then not in test mode.
    result.testMode = dataDir && !dataDir->empty();
    result.feedURL = defaultFeed();

    if (variable(env, "DEVEV_OFFLINE"))
        result.disabledReason = "offline";
    // Overwrites "offline" when both apply, whereas the later checks only fill in a reason that is
    // still missing. DEVEV_OFFLINE plus "--snapshot" therefore ends as "check run", but
    // DEVEV_OFFLINE in test mode without a feed stays "offline".
    if (isCheckRun(arguments))
        result.disabledReason = "check run";
    if (result.testMode) {
        // Read in test mode only; a normal run keeps the default feed whatever this variable says.
        const auto feed = variable(env, "DEVEV_UPDATE_FEED");
        if (feed && addressScheme(*feed))
            result.feedURL = *feed;
        else if (!result.disabledReason)
            result.disabledReason = "test mode without a feed";
    }
    if (bundle.identifier() != bundleIdentifier && !result.disabledReason)
        result.disabledReason = "not the DEVEV bundle";

    result.runningVersion = bundle.text("CFBundleShortVersionString").value_or("");
    result.runningBuild = bundle.build();
    // The fallback only fills the field: the check above compared the bundle's own identifier, so
    // a bundle without one is still disabled.
    result.bundleID
        = bundle.identifier().empty() ? std::string(bundleIdentifier) : bundle.identifier();
    result.bundlePath = bundle.bundlePath;
    // The manifests name macOS versions; this platform answers as the oldest one they support.
    result.osVersion = {13, 0, 0};

    if (result.testMode) {
        // Test runs keep their files under the data folder: "/tmp/d" gives "/tmp/d/Updates" and
        // "/tmp/d/Trash", unless DEVEV_UPDATE_TRASH names another Trash.
        result.updatesDirectory = std::filesystem::path(*dataDir) / "Updates";
        const auto trash = variable(env, "DEVEV_UPDATE_TRASH");
        result.trashDirectory = trash && !trash->empty()
                                    ? std::filesystem::path(*trash)
                                    : std::filesystem::path(*dataDir) / "Trash";
        // A local copy lets the function own its path, as result itself is gone once live returns.
        const std::filesystem::path trashFolder = result.trashDirectory;
        result.trashItem
            = [trashFolder](const std::filesystem::path &item) -> Expected<bool, UpdateError> {
            auto moved = UpdateInstaller::moveIntoFolder(item, trashFolder);
            if (!moved)
                return moved.failure();
            return true;
        };
    } else {
        result.updatesDirectory = platform.cachesFolder / "DEVEV/Updates";
        result.trashDirectory = platform.userTrashFolder;
        // Copied now, so the application must set the platform's mover before it calls live; a
        // later assignment does not reach this function.
        const UserTrashMover mover = platform.moveToUserTrash;
        result.trashItem
            = [mover](const std::filesystem::path &item) -> Expected<bool, UpdateError> {
            auto moved = UpdateInstaller::moveToUserTrash(item, mover);
            if (!moved)
                return moved.failure();
            return true;
        };
    }
    result.freeSpace = UpdateInstaller::availableCapacity;
    result.log = platform.log;
    return result.withDemoKey(env, platform.homeFolder.string(), errors);
}

UpdateEnvironment UpdateEnvironment::withDemoKey(const EnvironmentMap &env, const std::string &home,
                                                 std::ostream &errors) const
{
    UpdateEnvironment copy = *this;
    const auto key = demoKey(env, testMode, bundlePath, home, errors);
    if (!key)
        return copy;
    copy.demoPublicKeyBase64 = key;
    // Without DEVEV_DATA_DIR the relaunched process would leave test mode, and without the feed it
    // would refuse the key, so both travel with it. demoKey has already found them non-empty.
    copy.relaunchCommand
        = {launcherCommand, "-n",
           "--env",         "DEVEV_DATA_DIR=" + variable(env, "DEVEV_DATA_DIR").value_or(""),
           "--env",         "DEVEV_UPDATE_FEED=" + variable(env, "DEVEV_UPDATE_FEED").value_or(""),
           "--env",         "DEVEV_UPDATE_TEST_KEY=" + *key};
    // Passed on only when set, because the mere presence of DEVEV_OFFLINE switches updates off,
    // even with an empty value.
    for (const char *name : {"DEVEV_OFFLINE", "DEVEV_UPDATE_TRASH"}) {
        if (const auto value = variable(env, name)) {
            copy.relaunchCommand.push_back("--env");
            copy.relaunchCommand.push_back(std::string(name) + "=" + *value);
        }
    }
    return copy;
}

std::optional<std::string> UpdateEnvironment::demoKey(const EnvironmentMap &env, bool testMode,
                                                      const std::string &bundlePath,
                                                      const std::string &home, std::ostream &errors)
{
    const auto key = variable(env, "DEVEV_UPDATE_TEST_KEY");
    // No key is the normal case and stays silent; the refusals below each write their reason, and
    // the first one that applies ends the check.
    if (!key || key->empty())
        return std::nullopt;
    const auto refuse = [&](const char *reason) {
        errors << "DEVEV_UPDATE_TEST_KEY ignored: " << reason << "\n" << std::flush;
        return std::nullopt;
    };
    if (!testMode)
        return refuse("it needs isolated test mode (DEVEV_DATA_DIR)");
    const auto feed = variable(env, "DEVEV_UPDATE_FEED");
    if (!feed || feed->empty())
        return refuse("it needs DEVEV_UPDATE_FEED");
    if (isInstalledLocation(bundlePath, home))
        return refuse("the app is in an Applications folder; run a copy from elsewhere");
    const auto bytes = updatecrypto::decodeBase64(*key);
    // Measures the decoded bytes, not the text: 32 bytes are 44 base64 characters. The caller
    // still gets the base64 form back.
    if (!bytes || bytes->size() != 32)
        return refuse("not a 32 byte base64 key");
    return key;
}

bool UpdateEnvironment::isInstalledLocation(const std::string &bundlePath, const std::string &home)
{
    const std::string path = standardized(bundlePath, home);
    const std::string userApplications
        = (std::filesystem::path(home) / "Applications").string() + "/";
    // The closing slash keeps "/optical/app" from matching "/opt/". Since the path was normalised
    // first, "/Applications/../tmp/app" is judged as "/tmp/app" and does not count as installed.
    for (const std::string &prefix : {std::string("/Applications/"), userApplications,
                                      std::string("/opt/"), std::string("/usr/")})
        if (path.starts_with(prefix))
            return true;
    return false;
}

bool UpdateEnvironment::allows(const std::string &address) const
{
    const auto scheme = addressScheme(address);
    // An address for which addressScheme finds nothing is refused before the scheme is read.
    return scheme && (*scheme == "https" || (*scheme == "file" && testMode));
}

} // namespace devev
