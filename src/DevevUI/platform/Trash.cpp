#include "platform/Trash.h"

#include "platform/FileSystemFaults.h"
#include "platform/StandardFolders.h"

#include <QDir>
#include <QFile>

namespace devev::platform {

bool moveToTrash(const QString &path)
{
    // Qt looks for the home Trash inside the data folder and, when it cannot make it there (the
    // folder missing, or a file in its place), moves the file to "files" and "info" in the working
    // directory instead and reports success. So the home Trash is made first, and without it
    // nothing moves.
    if (!faults::changeGoesAhead())
        return false;
    const QString trash = userDataHome() + QStringLiteral("/Trash");
    if (!QDir().mkpath(trash + QStringLiteral("/files"))
        || !QDir().mkpath(trash + QStringLiteral("/info")))
        return false;
    return QFile::moveToTrash(path);
}

bool moveToTrash(int folder, const QString &name)
{
    const QString place = QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(folder));
    if (place.isEmpty())
        return false;
    return moveToTrash(place + QLatin1Char('/') + name);
}

} // namespace devev::platform
