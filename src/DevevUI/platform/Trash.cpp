#include "platform/Trash.h"

#include "platform/StandardFolders.h"

#include <QDir>
#include <QFile>

namespace devev::platform {

bool moveToTrash(const QString &path)
{
    // Qt looks for the home Trash inside the data folder and, when that folder does not exist yet,
    // builds "files" and "info" relative to the working directory instead; make sure it exists.
    QDir().mkpath(userDataHome());
    return QFile::moveToTrash(path);
}

} // namespace devev::platform
