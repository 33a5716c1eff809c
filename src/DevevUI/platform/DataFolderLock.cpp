#include "platform/DataFolderLock.h"

#include "platform/DataFolderKeys.h"
#include "platform/Files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

namespace devev::platform {

namespace {

struct LockFileAttempt
{
    DataFolderLock::Attempt attempt;
    int descriptor = -1;
};

// Locks the regular file at the path, made when missing. A link in its place is never followed and
// anything but a regular file (a folder, a pipe) is no lock.
LockFileAttempt lockFile(const QString &path)
{
    using Attempt = DataFolderLock::Attempt;
    const int descriptor
        = ::open(QFile::encodeName(path).constData(),
                 O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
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
    return {Attempt::taken, descriptor};
}

} // namespace

DataFolderLock::DataFolderLock(QString dataDirectory, std::optional<QString> privateFolder)
    : dataDirectory_(std::move(dataDirectory))
    , privateFolder_(std::move(privateFolder))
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
}

DataFolderLock::Attempt DataFolderLock::tryTake()
{
    if (isHeld())
        return Attempt::taken;
    // A folder that cannot be made has no lock file; its path can still be held.
    createFolderPath(dataDirectory_);
    // Every launch tries them in this order, so the first lock that two launches both can use
    // decides between them.
    QStringList paths{path()};
    if (privateFolder_) {
        for (const QString &key : DataFolderKeys::of(dataDirectory_).all())
            paths.append(QDir(*privateFolder_).filePath(key + QStringLiteral(".lock")));
    }
    for (const QString &lockPath : paths) {
        const LockFileAttempt attempt = lockFile(lockPath);
        if (attempt.attempt == Attempt::heldElsewhere) {
            release();
            return Attempt::heldElsewhere;
        }
        if (attempt.attempt == Attempt::taken)
            descriptors_.push_back(attempt.descriptor);
    }
    return isHeld() ? Attempt::taken : Attempt::unavailable;
}

} // namespace devev::platform
