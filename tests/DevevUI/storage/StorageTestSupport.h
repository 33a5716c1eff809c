#pragma once

#include "testsupport/FileSizeLimit.h"
#include "testsupport/QtEventLoop.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Helpers of the storage tests: a private home with its own data and config folders, waiting on the
// event loop, whole-file access, and staged file-system failures.
namespace devev::testing {

// A fresh temporary home: HOME, XDG_DATA_HOME ("<home>/data") and XDG_CONFIG_HOME
// ("<home>/config") point into it, and DEVEV_DATA_DIR is unset, until the object ends. The data and
// config folders are not created.
class TemporaryHome
{
public:
    // Made in the system's temporary folder, or in the folder `under` when given.
    explicit TemporaryHome(const QString &under = QString());
    ~TemporaryHome();
    TemporaryHome(const TemporaryHome &) = delete;
    TemporaryHome &operator=(const TemporaryHome &) = delete;

    QString path() const { return dir_.path(); }
    QString dataHome() const { return path() + QStringLiteral("/data"); }
    QString configHome() const { return path() + QStringLiteral("/config"); }
    // A data folder for a library: "<home>/library".
    QString library() const { return path() + QStringLiteral("/library"); }

private:
    QTemporaryDir dir_;
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> saved_;
};

// A folder of a memory file system that a temporary home can be made in (/dev/shm), where a sync
// to the disk costs nothing; nothing when there is none.
QString memoryFileSystem();

QByteArray readBytes(const QString &path);
void writeBytes(const QString &path, const QByteArray &bytes);
QStringList folderEntries(const QString &path); // names, hidden files included
// Sets the file's modification time to exactly this stamp, as the file system leaves it after a
// change made within the tick of its clock that stamped the version before, or as a sync tool
// keeps a copy's time.
void setModified(const QString &path, std::int64_t seconds, std::int64_t nanoseconds);
void setModified(const QString &path, std::chrono::system_clock::time_point when);

// While it lives, permission bits apply to this process even when it runs as root (the file
// access override capabilities are dropped from its effective set).
class PermissionChecks
{
public:
    PermissionChecks();
    ~PermissionChecks();
    PermissionChecks(const PermissionChecks &) = delete;
    PermissionChecks &operator=(const PermissionChecks &) = delete;

private:
    bool dropped_ = false;
    std::uint32_t savedEffective_[2]{};
};

} // namespace devev::testing
