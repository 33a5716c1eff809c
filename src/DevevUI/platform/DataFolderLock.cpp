#include "platform/DataFolderLock.h"

#include "platform/Files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

namespace devev::platform {

DataFolderLock::DataFolderLock(QString dataDirectory)
    : dataDirectory_(std::move(dataDirectory))
{ }

DataFolderLock::~DataFolderLock()
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

QString DataFolderLock::path() const
{
    return QDir(dataDirectory_).filePath(QString::fromLatin1(fileName));
}

DataFolderLock::Attempt DataFolderLock::tryTake()
{
    if (descriptor_ >= 0)
        return Attempt::taken;
    if (createFolderPath(dataDirectory_))
        return Attempt::unavailable;
    const int descriptor = ::open(QFile::encodeName(path()).constData(),
                                  O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0)
        return Attempt::unavailable;
    while (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EINTR)
            continue;
        ::close(descriptor);
        return error == EWOULDBLOCK ? Attempt::heldElsewhere : Attempt::unavailable;
    }
    descriptor_ = descriptor;
    return Attempt::taken;
}

} // namespace devev::platform
