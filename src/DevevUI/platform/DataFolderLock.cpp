#include "platform/DataFolderLock.h"

#include "platform/DataFolderKeys.h"
#include "platform/Files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

namespace devev::platform {

namespace {

// The system's table of locks is a line per lock; a machine holds some hundreds at most.
constexpr qint64 largestLockTable = 4 * 1024 * 1024;
constexpr qint64 largestProcessStatus = 64 * 1024;

struct LockFileAttempt
{
    DataFolderLock::Attempt attempt;
    int descriptor = -1;
};

// The file creation mask of this process, read without changing it (umask() would, for every
// thread at once); the usual 022 where the system does not tell.
mode_t creationMask()
{
    const auto status
        = readFileBeginning(QStringLiteral("/proc/self/status"), largestProcessStatus);
    if (status) {
        for (const QByteArray &line : status->bytes.split('\n')) {
            if (!line.startsWith("Umask:"))
                continue;
            bool ok = false;
            const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
            if (ok)
                return mode_t(mask & 0777);
        }
    }
    return 022;
}

// Which lock file is tried: the one inside the data folder is shared with every account that may
// write the folder; those in the user's own folders are the user's alone.
enum class LockFileKind { shared, own };

// Locks the regular file at the path, made when missing. A link in its place is never followed and
// anything but a regular file (a folder, a pipe) is no lock. A shared file that may only be read (
// another account's) is locked through a descriptor that only reads; one of this user's gets the
// access a new one would, so that the folder's other accounts can lock it too.
LockFileAttempt lockFile(const QString &path, LockFileKind kind)
{
    using Attempt = DataFolderLock::Attempt;
    const QByteArray native = QFile::encodeName(path);
    constexpr int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    const mode_t newMode = kind == LockFileKind::shared ? 0666 : 0600;
    int descriptor = ::open(native.constData(), O_RDWR | O_CREAT | flags, newMode);
    if (descriptor < 0 && kind == LockFileKind::shared
        && (errno == EACCES || errno == EPERM || errno == EROFS))
        descriptor = ::open(native.constData(), O_RDONLY | flags);
    if (descriptor < 0)
        return {Attempt::unavailable};
    struct stat info
    { };
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(descriptor);
        return {Attempt::unavailable};
    }
    while (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EINTR)
            continue;
        ::close(descriptor);
        return {error == EWOULDBLOCK ? Attempt::heldElsewhere : Attempt::unavailable};
    }
    // Earlier versions made the shared file for its owner alone.
    if (kind == LockFileKind::shared && info.st_uid == ::geteuid()) {
        const mode_t wanted = 0666 & ~creationMask();
        if ((info.st_mode & 07777) != wanted)
            ::fchmod(descriptor, wanted);
    }
    return {Attempt::taken, descriptor};
}

// The effective user ID of the process, from its status.
std::optional<uid_t> userOfProcess(const QByteArray &pid)
{
    const auto status = readFileBeginning(
        QStringLiteral("/proc/%1/status").arg(QString::fromLatin1(pid)), largestProcessStatus);
    if (!status)
        return std::nullopt;
    for (const QByteArray &line : status->bytes.split('\n')) {
        if (!line.startsWith("Uid:"))
            continue;
        // Real, effective, saved and file system user IDs.
        const QList<QByteArray> ids = line.mid(4).simplified().split(' ');
        bool ok = false;
        const uint effective = ids.size() >= 2 ? ids[1].toUInt(&ok) : 0;
        if (ok)
            return uid_t(effective);
    }
    return std::nullopt;
}

} // namespace

DataFolderLock::DataFolderLock(QString dataDirectory, QStringList privateFolders)
    : dataDirectory_(std::move(dataDirectory))
    , privateFolders_(std::move(privateFolders))
{ }

DataFolderLock::~DataFolderLock()
{
    release();
}

QString DataFolderLock::path() const
{
    return QDir(dataDirectory_).filePath(QString::fromLatin1(fileName));
}

void DataFolderLock::release()
{
    for (const int descriptor : descriptors_)
        ::close(descriptor);
    descriptors_.clear();
    holdsLockFile_ = false;
}

DataFolderLock::Attempt DataFolderLock::tryTake()
{
    if (isHeld())
        return Attempt::taken;
    // A folder that cannot be made has no lock file; its path can still be held.
    createFolderPath(dataDirectory_);
    // Every launch tries them in one order: the shared file first, then those of the user's own
    // folders by name. So of two launches the one that takes the first lock they both use holds
    // it; the other has taken none that comes after it, whichever folders each was given.
    QStringList ownPaths;
    const DataFolderKeys keys = DataFolderKeys::of(dataDirectory_);
    for (const QString &folder : privateFolders_) {
        for (const QString &key : keys.all())
            ownPaths.append(QDir(folder).filePath(key + QStringLiteral(".lock")));
    }
    ownPaths.sort();
    ownPaths.removeDuplicates();

    const auto take = [this](const QString &lockPath, LockFileKind kind) {
        const LockFileAttempt attempt = lockFile(lockPath, kind);
        if (attempt.attempt == Attempt::taken)
            descriptors_.push_back(attempt.descriptor);
        return attempt.attempt;
    };
    const Attempt shared = take(path(), LockFileKind::shared);
    if (shared == Attempt::heldElsewhere)
        return Attempt::heldElsewhere;
    for (const QString &lockPath : ownPaths) {
        if (take(lockPath, LockFileKind::own) == Attempt::heldElsewhere) {
            release();
            return Attempt::heldElsewhere;
        }
    }
    holdsLockFile_ = shared == Attempt::taken;
    return isHeld() ? Attempt::taken : Attempt::unavailable;
}

std::optional<uid_t> DataFolderLock::lockFileHolder() const
{
    struct stat info
    { };
    if (::lstat(QFile::encodeName(path()).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    const auto table = readFileBeginning(QStringLiteral("/proc/locks"), largestLockTable);
    if (!table)
        return std::nullopt;
    // "1: FLOCK  ADVISORY  WRITE 4242 fe:00:10952739 0 EOF": the file as major and minor device
    // numbers in hexadecimal and the inode in decimal. A lock that waits is marked "->".
    const QByteArray device = QByteArray::number(major(info.st_dev), 16).rightJustified(2, '0')
                              + ':'
                              + QByteArray::number(minor(info.st_dev), 16).rightJustified(2, '0');
    const QByteArray inode = ':' + QByteArray::number(quint64(info.st_ino));
    // Some file systems (btrfs' subvolumes) give the file another device number than the table
    // does: the inode alone then tells the lock, as long as it tells one.
    QByteArrayList holders;
    for (const QByteArray &line : table->bytes.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || fields[1] != "FLOCK" || !fields[5].endsWith(inode))
            continue;
        if (fields[5] == device + inode) {
            holders = {fields[4]};
            break;
        }
        holders.append(fields[4]);
    }
    // A holder in another process namespace shows as pid 0.
    if (holders.size() != 1 || holders.front() == "0")
        return std::nullopt;
    return userOfProcess(holders.front());
}

} // namespace devev::platform
