/*
 * Asks Qt for the user's writable base folders for data and configuration, with no application
 * name appended.
 */
#include "platform/StandardFolders.h"

#include <QStandardPaths>

namespace devev::platform {

QString userDataHome()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString userConfigHome()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

} // namespace devev::platform
