#include "storage/DataFolder.h"

namespace devev {

DataFolder::DataFolder(QString path)
    : path_(std::move(path))
{ }

Expected<platform::Folder, platform::FolderError> DataFolder::root(bool make) const
{
    const std::lock_guard lock(mutex_);
    // A folder removed since it was opened has no name left: whatever the user or a sync tool made
    // at its path since is the data folder now.
    if (!held_.isOpen() || !held_.stillThere()) {
        auto opened = platform::Folder::openPath(path_, make);
        if (!opened)
            return opened.failure();
        held_ = std::move(*opened);
    }
    return held_.duplicate();
}

Expected<platform::Folder, platform::FolderError> DataFolder::folder(const QString &name, bool make,
                                                                     bool *made) const
{
    if (made)
        *made = false;
    auto data = root(make);
    if (!data)
        return data.failure();
    return data->sub(name, make, made);
}

} // namespace devev
