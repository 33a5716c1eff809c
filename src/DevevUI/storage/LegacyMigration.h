#pragma once

#include "platform/Files.h"
#include "platform/UserDefaults.h"

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QString>

// The one-time take-over of what the product left under its former name: its data folder "Vexlo"
// beside ours, and its settings domain. It runs at every launch of the released application,
// before anything reads the data folder or the settings, and does nothing once "DEVEV" exists and
// settings of our own are present.
namespace devev::LegacyMigration {

inline constexpr char bundleIdentifier[] = "local.roravazivav.devev";
inline constexpr char oldFolderName[] = "Vexlo";
inline constexpr char newFolderName[] = "DEVEV";
inline constexpr char oldDefaultsDomain[] = "local.vexlo.app";
inline constexpr char oldWindowFrameKey[] = "NSWindow Frame VexloMainWindow";
inline constexpr char newWindowFrameKey[] = "NSWindow Frame DevevMainWindow";
inline constexpr std::array<const char *, 5> checkFlags
    = {"--snapshot", "--previews", "--launch-check", "--shortcut-check", "--about-check"};
inline constexpr std::array<const char *, 12> knownKeys
    = {"fontSize",     "maxDecimals",     "currencyDecimals", "cryptoDecimals",
       "emBasePixels", "resultsFraction", "drawerWidth",      "drawerClosed",
       "foldersOff",   "snakeBest",       "snakeStyle",       newWindowFrameKey};

enum class DataOutcome { nothingToMove, newAlreadyExists, moved, copied, failed };

// The file operations of the folder step, replaceable so that their failures can be staged.
class FileOperations
{
public:
    virtual ~FileOperations() = default;
    // Anything at the path, a dangling link included.
    virtual bool somethingExists(const QString &path) const;
    // A folder, or a link to one.
    virtual bool isFolder(const QString &path) const;
    virtual platform::FileFailure moveItem(const QString &from, const QString &to);
    // The whole tree of a folder; links are copied as links, and a pipe, a device or a socket
    // anywhere fails the copy at once.
    virtual platform::FileFailure copyItem(const QString &from, const QString &to);
    virtual platform::FileFailure removeItem(const QString &path);
    // With any missing parents.
    virtual platform::FileFailure createFolder(const QString &path);
};

using Log = std::function<void(const QString &line)>;
// The process environment, name to value.
using ProcessEnvironment = std::map<std::string, std::string>;

// False for an isolated data folder ("DEVEV_DATA_DIR" set and not empty), for any check or
// screenshot flag among the arguments, and for any bundle identifier but the released one.
bool shouldRun(const ProcessEnvironment &processEnv, const std::vector<std::string> &arguments,
               const std::optional<std::string> &bundleID);

// Runs the take-over when shouldRun says so, with the data home of the platform, the real file
// system, the system log and the application's own settings domain; gives shouldRun's answer.
bool runAtLaunch(const ProcessEnvironment &processEnv, const std::vector<std::string> &arguments,
                 const std::optional<std::string> &bundleID);

// Moves (or, when that fails, copies) "<support>/Vexlo" to "<support>/DEVEV" unless something
// already stands there. Each fallback writes one line beginning "DEVEV: " to the log.
DataOutcome migrateData(const QString &supportDirectory, FileOperations &files, const Log &log);

// Copies the old domain's settings into `into` (the window frame under its new key) unless `into`
// already holds one of the known keys; removes the old domain only once every copied value reads
// back and is on the disk. True when the settings were copied and the old domain removed.
bool migratePreferences(platform::UserDefaults &into, const QString &oldDomain);

} // namespace devev::LegacyMigration
