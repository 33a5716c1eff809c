#include "update/DesktopUpdatePlatform.h"

#include "platform/StandardFolders.h"

#include <QDir>
#include <QFile>

namespace devev {

UpdatePlatform desktopUpdatePlatform(const EnvironmentMap &env)
{
    UpdatePlatform platform = UpdatePlatform::fromEnvironment(env);
    platform.moveToUserTrash = [](const std::filesystem::path &item)
        -> Expected<std::optional<std::filesystem::path>, UpdateError> {
        // Qt builds the home Trash relative to the working directory when the data folder does
        // not exist yet; make sure it does.
        QDir().mkpath(platform::userDataHome());
        QString pathInTrash;
        if (!QFile::moveToTrash(QString::fromStdString(item.string()), &pathInTrash))
            return fail(UpdateError::file("the item could not be moved to the Trash"));
        if (pathInTrash.isEmpty())
            return std::optional<std::filesystem::path>();
        return std::optional(std::filesystem::path(pathInTrash.toStdString()));
    };
    return platform;
}

} // namespace devev
