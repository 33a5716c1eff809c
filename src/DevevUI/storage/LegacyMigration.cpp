/*
 * Moves a user's data folder and settings from their old names to the new ones at launch. The
 * launch entry first decides whether this process may migrate at all, then handles the folder,
 * then the settings, whatever became of the folder. File changes go through the FileOperations
 * object passed in, whose failures come back as text, with an empty optional for success. Existing
 * data or settings under the new names stop the half they belong to, so a repeated launch does not
 * overwrite them.
 */
#include "storage/LegacyMigration.h"

#include "platform/StandardFolders.h"
#include "platform/SystemLog.h"
#include "storage/TreeCopy.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace devev::LegacyMigration {

namespace {

std::filesystem::path nativePath(const QString &path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

platform::FileFailure describe(const std::error_code &error)
{
    if (!error)
        return std::nullopt;
    return QString::fromStdString(error.message());
}

QString parentOf(const QString &path)
{
    return QFileInfo(path).absolutePath();
}

} // namespace

bool FileOperations::somethingExists(const QString &path) const
{
    return platform::somethingExistsAt(path);
}

bool FileOperations::isFolder(const QString &path) const
{
    return QFileInfo(path).isDir();
}

// A rename takes the whole tree in one step, but fails when the two paths lie on different file
// systems; migrateData then falls back to copyItem.
platform::FileFailure FileOperations::moveItem(const QString &from, const QString &to)
{
    std::error_code error;
    std::filesystem::rename(nativePath(from), nativePath(to), error);
    return describe(error);
}

platform::FileFailure FileOperations::copyItem(const QString &from, const QString &to)
{
    // The old folder may be shared or synced as the data folder is: the copy never waits on a
    // pipe or a device put there, nor follows a link.
    if (const auto failure
        = treecopy::copyFolder(nativePath(from).string(), nativePath(to).string()))
        return QString::fromStdString(*failure);
    return std::nullopt;
}

// A path that is already gone counts as removed, since remove_all reports no error for it.
platform::FileFailure FileOperations::removeItem(const QString &path)
{
    std::error_code error;
    std::filesystem::remove_all(nativePath(path), error);
    return describe(error);
}

platform::FileFailure FileOperations::createFolder(const QString &path)
{
    return platform::createFolderPath(path);
}

// A data directory set to an empty string counts as unset. A flag must equal a whole argument to
// count, and a process without a bundle identifier never migrates.
bool shouldRun(const ProcessEnvironment &processEnv, const std::vector<std::string> &arguments,
               const std::optional<std::string> &bundleID)
{
    const auto dataDirectory = processEnv.find("DEVEV_DATA_DIR");
    if (dataDirectory != processEnv.end() && !dataDirectory->second.empty())
        return false;
    for (const char *flag : checkFlags) {
        if (std::find(arguments.begin(), arguments.end(), flag) != arguments.end())
            return false;
    }
    return bundleID && *bundleID == bundleIdentifier;
}

// True means the migration was attempted, not that it succeeded: both results are dropped here,
// and failures of the folder part reach only the log.
bool runAtLaunch(const ProcessEnvironment &processEnv, const std::vector<std::string> &arguments,
                 const std::optional<std::string> &bundleID)
{
    if (!shouldRun(processEnv, arguments, bundleID))
        return false;
    FileOperations files;
    migrateData(platform::userDataHome(), files, platform::writeSystemLog);
    platform::UserDefaults defaults(QString::fromLatin1(bundleIdentifier));
    migratePreferences(defaults, QString::fromLatin1(oldDefaultsDomain));
    return true;
}

DataOutcome migrateData(const QString &supportDirectory, FileOperations &files, const Log &log)
{
    const QString oldFolder = supportDirectory + QLatin1Char('/') + QLatin1String(oldFolderName);
    const QString newFolder = supportDirectory + QLatin1Char('/') + QLatin1String(newFolderName);
    // Must come before the old folder is looked at: whatever stands at the new path wins, even a
    // plain file.
    if (files.somethingExists(newFolder))
        return DataOutcome::newAlreadyExists;
    if (!files.isFolder(oldFolder))
        return DataOutcome::nothingToMove;

    // Neither a move nor a copy makes the new folder's parent, and a failure here would leave the
    // data behind an empty "DEVEV" for good.
    files.createFolder(parentOf(newFolder));

    const auto moveFailure = files.moveItem(oldFolder, newFolder);
    if (!moveFailure)
        return DataOutcome::moved;
    log(QStringLiteral("DEVEV: could not move the old data folder (") + *moveFailure
        + QStringLiteral("); copying instead"));

    // Unlike the move, a successful copy leaves the old folder in place; nothing here removes it.
    const auto copyFailure = files.copyItem(oldFolder, newFolder);
    if (!copyFailure)
        return DataOutcome::copied;
    log(QStringLiteral("DEVEV: could not copy the old data folder (") + *copyFailure
        + QStringLiteral("); starting empty"));
    // Clears what a broken-off copy left, so that part of the data is not taken for the whole.
    // Once the empty folder stands, later launches end at the first check.
    if (files.somethingExists(newFolder))
        files.removeItem(newFolder);
    files.createFolder(newFolder);
    return DataOutcome::failed;
}

// True only when the old domain was removed at the end; false covers both nothing to take over and
// a failure on the way.
bool migratePreferences(platform::UserDefaults &into, const QString &oldDomain)
{
    // One known key already set is enough to leave both domains untouched.
    for (const char *key : knownKeys) {
        if (into.object(key))
            return false;
    }
    const auto old = platform::UserDefaults::persistentDomain(oldDomain);
    if (!old || old->empty())
        return false;

    // Holds the keys as renamed, so the check below looks up each value where it was put.
    std::vector<std::pair<std::string, nlohmann::json>> written;
    for (const auto &[key, value] : old->items()) {
        if (value.is_null())
            continue; // no setting: a stored null holds nothing to take over
        const std::string newKey = key == oldWindowFrameKey ? newWindowFrameKey : key;
        into.set(value, newKey);
        written.emplace_back(newKey, value);
    }
    for (const auto &[key, value] : written) {
        if (into.object(key) != value)
            return false;
    }
    // Only settings that reached the disk may let the old domain go.
    if (!into.synchronize())
        return false;
    return platform::UserDefaults::removePersistentDomain(oldDomain);
}

} // namespace devev::LegacyMigration
