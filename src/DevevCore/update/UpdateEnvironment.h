#pragma once

#include "support/Expected.h"
#include "update/BundleInfo.h"
#include "update/UpdateError.h"
#include "update/UpdateLog.h"
#include "update/UpdateRules.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace devev {

using EnvironmentMap = std::map<std::string, std::string>;

// This process's environment variables.
EnvironmentMap processEnvironment();

// Moves an item to the user's Trash; the item's address there when the platform says, nothing
// when it does not; the failure's description otherwise.
using UserTrashMover = std::function<Expected<std::optional<std::filesystem::path>, UpdateError>(
    const std::filesystem::path &)>;

// What the updater needs of the desktop it runs on.
struct UpdatePlatform
{
    std::filesystem::path homeFolder;
    // The user's cache folder (XDG_CACHE_HOME, else ~/.cache).
    std::filesystem::path cachesFolder;
    // The freedesktop Trash of the home folder (XDG_DATA_HOME/Trash, else ~/.local/share/Trash).
    std::filesystem::path userTrashFolder;
    UserTrashMover moveToUserTrash;
    UpdateLog log;

    // Folders from HOME and the XDG variables, the system log, and no Trash mover (the
    // application supplies the desktop's).
    static UpdatePlatform fromEnvironment(const EnvironmentMap &env);
};

// Everything the updater takes from the run it lives in.
struct UpdateEnvironment
{
    using TrashItem = std::function<Expected<bool, UpdateError>(const std::filesystem::path &)>;
    using FreeSpace = std::function<std::optional<std::int64_t>(const std::filesystem::path &)>;

    static constexpr char bundleIdentifier[] = "local.roravazivav.devev";
    // The word that starts the application again: the swap script's own launcher function,
    // which stands in for the system's "open" command.
    static constexpr char launcherCommand[] = "devev_open";

    std::string feedURL;
    bool testMode = false;
    std::optional<std::string> disabledReason;
    std::string runningVersion;
    std::int64_t runningBuild = 0;
    std::string bundleID;
    std::string bundlePath;
    OsVersion osVersion;
    std::filesystem::path updatesDirectory;
    std::filesystem::path trashDirectory;
    TrashItem trashItem;
    FreeSpace freeSpace;
    std::vector<std::string> relaunchCommand = {launcherCommand};
    std::vector<std::string> relaunchArguments;
    std::optional<std::string> demoPublicKeyBase64;
    UpdateLog log;

    // The feed the build was configured with.
    static std::string defaultFeed();

    // Builds the environment from the command line (every word, the program's path included),
    // the process environment, the application folder and the desktop. Never fails: bad inputs
    // become defaults or a reason to stay off. A refused test key is reported on `errors`.
    static UpdateEnvironment live(const std::vector<std::string> &arguments,
                                  const EnvironmentMap &env, const BundleInfo &bundle,
                                  const UpdatePlatform &platform, std::ostream &errors);

    // A copy with the test key and the test relaunch command filled in when a key is accepted.
    UpdateEnvironment withDemoKey(const EnvironmentMap &env, const std::string &home,
                                  std::ostream &errors) const;

    // The accepted test key, or nothing (a refusal is written to `errors`).
    static std::optional<std::string> demoKey(const EnvironmentMap &env, bool testMode,
                                              const std::string &bundlePath,
                                              const std::string &home, std::ostream &errors);

    // True for a bundle inside "/Applications/", the user's own Applications folder, or the
    // system prefixes "/opt/" and "/usr/".
    static bool isInstalledLocation(const std::string &bundlePath, const std::string &home);

    // "https" always, "file" only in test mode; nothing else.
    bool allows(const std::string &address) const;
};

} // namespace devev
