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

// Takes the open file's exclusive lock without waiting.
DataFolderLock::Attempt lockWithoutWaiting(int descriptor)
{
    using Attempt = DataFolderLock::Attempt;
    while (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EINTR)
            continue;
        return error == EWOULDBLOCK ? Attempt::heldElsewhere : Attempt::unavailable;
    }
    return Attempt::taken;
}

// Which lock file is tried: the one inside the data folder is shared with every account that may
// write the folder; those in the user's own folders are the user's alone.
enum class LockFileKind { shared, own };

// Locks the regular file of the name in the folder (a descriptor of it, or AT_FDCWD for a full
// path), made when missing. A link in its place is never followed and anything but a regular file
// (a folder, a pipe) is no lock. A shared file that may only be read (another account's) is locked
// through a descriptor that only reads; one of this user's gets the access a new one would, so that
// the folder's other accounts can lock it too.
LockFileAttempt lockFile(int folder, const QByteArray &name, LockFileKind kind)
{
    using Attempt = DataFolderLock::Attempt;
    constexpr int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    const mode_t newMode = kind == LockFileKind::shared ? 0666 : 0600;
    int descriptor = ::openat(folder, name.constData(), O_RDWR | O_CREAT | flags, newMode);
    if (descriptor < 0 && kind == LockFileKind::shared
        && (errno == EACCES || errno == EPERM || errno == EROFS))
        descriptor = ::openat(folder, name.constData(), O_RDONLY | flags);
    if (descriptor < 0)
        return {Attempt::unavailable};
    struct stat info
    { };
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(descriptor);
        return {Attempt::unavailable};
    }
    const Attempt attempt = lockWithoutWaiting(descriptor);
    if (attempt != Attempt::taken) {
        ::close(descriptor);
        return {attempt};
    }
    // Earlier versions made the shared file for its owner alone.
    if (kind == LockFileKind::shared && info.st_uid == ::geteuid()) {
        const mode_t wanted = 0666 & ~creationMask();
        if ((info.st_mode & 07777) != wanted)
            ::fchmod(descriptor, wanted);
    }
    return {Attempt::taken, descriptor};
}

// The data folder, opened to lock it and to reach the lock file inside through it, so that both
// are of one folder whatever happens to its path meanwhile. An account that may not read the folder
// can still reach into it, through a descriptor that cannot be locked.
struct OpenFolder
{
    int descriptor = -1;
    bool lockable = false;
};

OpenFolder openFolder(const QString &path)
{
    // The folder itself may be reached through a link.
    const QByteArray native = QFile::encodeName(path);
    const int readable
        = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (readable >= 0)
        return {readable, true};
    if (errno != EACCES)
        return {};
    return {::open(native.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC), false};
}

// The system's table of locks: "1: FLOCK  ADVISORY  WRITE 4242 fe:00:10952739 0 EOF", the file as
// major and minor device numbers in hexadecimal and the inode in decimal. A lock that waits is
// marked "->".
std::optional<QByteArray> lockTable()
{
    const auto table = readFileBeginning(QStringLiteral("/proc/locks"), largestLockTable);
    if (!table)
        return std::nullopt;
    return table->bytes;
}

// The process that holds a whole-file lock (flock) on the file, as the table tells: its ID, which
// is 0 for a process of another process namespace. Nothing when the table tells no one holder.
std::optional<QByteArray> flockHolder(const QByteArray &table, const struct stat &file)
{
    const QByteArray device = QByteArray::number(major(file.st_dev), 16).rightJustified(2, '0')
                              + ':'
                              + QByteArray::number(minor(file.st_dev), 16).rightJustified(2, '0');
    const QByteArray inode = ':' + QByteArray::number(quint64(file.st_ino));
    // Some file systems (btrfs' subvolumes) give the file another device number than the table
    // does: the inode alone then tells the lock, as long as it tells one.
    QByteArrayList holders;
    for (const QByteArray &line : table.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || fields[1] != "FLOCK" || !fields[5].endsWith(inode))
            continue;
        if (fields[5] == device + inode)
            return fields[4];
        holders.append(fields[4]);
    }
    if (holders.size() != 1)
        return std::nullopt;
    return holders.front();
}

// The lock on the data folder itself. This account cannot lock a folder it may not read: whether
// another process holds it, the table of locks tells.
DataFolderLock::Attempt lockFolder(const OpenFolder &folder)
{
    using Attempt = DataFolderLock::Attempt;
    if (folder.descriptor < 0)
        return Attempt::unavailable;
    if (folder.lockable)
        return lockWithoutWaiting(folder.descriptor);
    struct stat info
    { };
    if (::fstat(folder.descriptor, &info) != 0)
        return Attempt::unavailable;
    const auto table = lockTable();
    return table && flockHolder(*table, info) ? Attempt::heldElsewhere : Attempt::unavailable;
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
    holdsFolder_ = false;
    holdsLockFile_ = false;
    holdsOwnClaims_ = false;
}

DataFolderLock::Attempt DataFolderLock::tryTake()
{
    if (isHeld())
        return Attempt::taken;
    // A folder that cannot be made has no locks of its own; its path can still be held.
    createFolderPath(dataDirectory_);
    // Every launch tries them in one order: the folder itself, its lock file, then those of the
    // user's own folders by name. So of two launches the one that takes the first lock they both
    // use holds it; the other has taken none that comes after it, whichever folders each was given.
    QStringList ownPaths;
    const DataFolderKeys keys = DataFolderKeys::of(dataDirectory_);
    for (const QString &folder : privateFolders_) {
        for (const QString &key : keys.all())
            ownPaths.append(QDir(folder).filePath(key + QStringLiteral(".lock")));
    }
    ownPaths.sort();
    ownPaths.removeDuplicates();

    const OpenFolder folder = openFolder(dataDirectory_);
    const Attempt folderLock = lockFolder(folder);
    if (folderLock == Attempt::taken) {
        descriptors_.push_back(folder.descriptor);
    } else if (folderLock == Attempt::heldElsewhere) {
        ::close(folder.descriptor);
        return Attempt::heldElsewhere;
    }
    const auto take = [this](const LockFileAttempt &attempt) {
        if (attempt.attempt == Attempt::taken)
            descriptors_.push_back(attempt.descriptor);
        return attempt.attempt;
    };
    const Attempt shared
        = folder.descriptor >= 0
              ? take(lockFile(folder.descriptor, QByteArray(fileName), LockFileKind::shared))
              : Attempt::unavailable;
    if (folderLock != Attempt::taken && folder.descriptor >= 0)
        ::close(folder.descriptor);
    if (shared == Attempt::heldElsewhere) {
        release();
        return Attempt::heldElsewhere;
    }
    bool ownTaken = false;
    for (const QString &lockPath : ownPaths) {
        switch (take(lockFile(AT_FDCWD, QFile::encodeName(lockPath), LockFileKind::own))) {
        case Attempt::taken:
            ownTaken = true;
            break;
        case Attempt::heldElsewhere:
            release();
            return Attempt::heldElsewhere;
        case Attempt::unavailable:
            break;
        }
    }
    holdsFolder_ = folderLock == Attempt::taken;
    holdsLockFile_ = shared == Attempt::taken;
    holdsOwnClaims_ = ownTaken;
    return isHeld() ? Attempt::taken : Attempt::unavailable;
}

std::optional<uid_t> DataFolderLock::holderAccount() const
{
    const auto table = lockTable();
    if (!table)
        return std::nullopt;
    const int folder
        = ::open(QFile::encodeName(dataDirectory_).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return std::nullopt;
    // The folder's holder, or an earlier version's that locks the file alone.
    std::optional<QByteArray> holder;
    struct stat info
    { };
    if (::fstat(folder, &info) == 0)
        holder = flockHolder(*table, info);
    if ((!holder || *holder == "0") && ::fstatat(folder, fileName, &info, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISREG(info.st_mode))
        holder = flockHolder(*table, info);
    ::close(folder);
    // A holder in another process namespace shows as 0.
    if (!holder || *holder == "0")
        return std::nullopt;
    return userOfProcess(*holder);
}

} // namespace devev::platform
