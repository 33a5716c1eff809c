#include "platform/OpenWithin.h"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace devev::platform {

namespace {

QString absoluteClean(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// The path's part below the folder, without a leading "/" ("." for the folder itself); nothing
// when the path does not lie in the folder.
std::optional<std::string> pathBelow(const QString &path, const QString &folder)
{
    const QString whole = absoluteClean(path);
    QString prefix = absoluteClean(folder);
    if (whole == prefix)
        return std::string(".");
    if (!prefix.endsWith(QLatin1Char('/')))
        prefix += QLatin1Char('/');
    if (!whole.startsWith(prefix) || whole.size() == prefix.size())
        return std::nullopt;
    return QFile::encodeName(whole.mid(prefix.size())).toStdString();
}

int failWithErrno(int error)
{
    errno = error;
    return -1;
}

// Closes the descriptor and gives -1 with the errno of the failure that came before.
int closeAfterFailure(int fd, int error)
{
    ::close(fd);
    return failWithErrno(error);
}

} // namespace

int openWithin(const QString &path, const QString &within, int flags, mode_t mode)
{
    if (within.isEmpty())
        return ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC, mode);
    const auto relative = pathBelow(path, within);
    if (!relative)
        return failWithErrno(EXDEV);
    const int folder
        = ::open(QFile::encodeName(within).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return -1;
    const int fd = openBeneath(folder, *relative, flags, mode);
    if (fd < 0)
        return closeAfterFailure(folder, errno);
    ::close(folder);
    return fd;
}

PathReach reachWithin(const QString &path, const QString &within)
{
    const int fd = openWithin(path, within, O_PATH);
    if (fd >= 0) {
        ::close(fd);
        return PathReach::inside;
    }
    return leadsOut(errno) ? PathReach::outside : PathReach::nothing;
}

} // namespace devev::platform
