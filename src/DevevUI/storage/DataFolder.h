#pragma once

#include "platform/Folder.h"

#include <mutex>

#include <QString>

namespace devev {

// The data folder, held open for the library and the stores of its sheets. The folder itself is the
// user's own choice and is reached by its path once, then through its descriptor; when it was
// removed while the application runs, the next act makes it anew at its path. Its folders
// ("pages", "deleted") are taken afresh for every act, inside it and only when they are real
// folders: one swapped for a link at any moment is met as "not a folder of ours" (ELOOP) and
// nothing is done through it. Any thread may ask.
class DataFolder
{
public:
    explicit DataFolder(QString path);

    const QString &path() const { return path_; }
    QString pathOf(const QString &relative) const { return path_ + QLatin1Char('/') + relative; }

    // The data folder itself; with `make`, made with its parents when missing (or gone).
    Expected<platform::Folder, platform::FolderError> root(bool make = false) const;
    // Its folder `name` (never through a link); with `make`, made when missing, and `made` tells
    // whether it had to be made.
    Expected<platform::Folder, platform::FolderError> folder(const QString &name, bool make = false,
                                                             bool *made = nullptr) const;

private:
    QString path_;
    mutable std::mutex mutex_;
    mutable platform::Folder held_;
};

} // namespace devev
