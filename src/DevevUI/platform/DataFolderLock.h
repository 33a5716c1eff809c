#pragma once

#include <optional>
#include <vector>

#include <QString>

namespace devev::platform {

// One writer per data folder: exclusive locks (flock) held for as long as this object lives, which
// for the application is its whole run. The first is the file ".devev.lock" inside the folder,
// which every path to it and every version of the application shares. The others are kept in a
// folder of the user's own (see PrivateFolders), named by the data folder's keys: they hold the
// folder when its own lock file cannot be used (a link, a folder or another user's file in its
// place, a folder the user may not write to), and when the folder is removed and made anew while
// its holder runs. The system lets go of the locks when the process ends, however it ends, so a
// lock whose holder is gone is simply taken. The descriptors are not passed on to programs the
// application starts (the updater's swap script), which would otherwise keep the folder from the
// relaunched application.
class DataFolderLock
{
public:
    static constexpr char fileName[] = ".devev.lock";

    enum class Attempt {
        taken,         // this process holds the folder now
        heldElsewhere, // another process holds it
        unavailable,   // no lock at all can be had for it
    };

    // `privateFolder`: the user's own folder for the locks by key; nothing when there is none.
    DataFolderLock(QString dataDirectory, std::optional<QString> privateFolder);
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock &) = delete;
    DataFolderLock &operator=(const DataFolderLock &) = delete;

    // Tries once without waiting; makes the data folder when it is missing. Taken when at least
    // one of the locks was taken and none is held by another process; a process that holds any of
    // them holds the folder.
    Attempt tryTake();
    bool isHeld() const { return !descriptors_.empty(); }
    // The lock file inside the data folder.
    QString path() const;

private:
    void release();

    QString dataDirectory_;
    std::optional<QString> privateFolder_;
    std::vector<int> descriptors_;
};

} // namespace devev::platform
