#include "update/DesktopUpdatePlatform.h"

#include "platform/Trash.h"

#include <QFile>

namespace devev {

UpdatePlatform desktopUpdatePlatform(const EnvironmentMap &env)
{
    UpdatePlatform platform = UpdatePlatform::fromEnvironment(env);
    platform.moveToUserTrash = [](const std::filesystem::path &item)
        -> Expected<std::optional<std::filesystem::path>, UpdateError> {
        // The previous copy may sit on a shared disk, whose top-folder Trash another account can
        // plant: the platform's Trash takes only one that is the user's own.
        const auto place = platform::moveFolderToTrash(QFile::decodeName(item.c_str()));
        if (!place)
            return fail(UpdateError::file("the item could not be moved to the Trash"));
        return std::optional(std::filesystem::path(QFile::encodeName(*place).toStdString()));
    };
    return platform;
}

} // namespace devev
