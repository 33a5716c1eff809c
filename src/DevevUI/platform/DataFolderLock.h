#pragma once

#include <optional>
#include <sys/types.h>
#include <vector>

#include <QString>
#include <QStringList>

namespace devev::platform {

// One writer per data folder: exclusive locks (flock) held for as long as this object lives, which
// for the application is its whole run. The first is the file ".devev.lock" inside the folder,
// which every path to it, every version of the application and every account that may write the
// folder shares: it is made with the access the folder's other files get (0666 less the umask), and
// a file of another account that may only be read is locked all the same. The others are kept in
// every folder of the user's own (see PrivateFolders), named by the data folder's keys: they hold
// the folder among this user's launches when its own lock file cannot be used (a link, a folder or
// another user's closed file in its place, a folder the user may not write to), and when the folder
// is removed and made anew while its holder runs. The system lets go of the locks when the process
// ends, however it ends, so a lock whose holder is gone is simply taken. The descriptors are not
// passed on to programs the application starts (the updater's swap script), which would otherwise
// keep the folder from the relaunched application.
class DataFolderLock
{
public:
    static constexpr char fileName[] = ".devev.lock";

    enum class Attempt {
        taken,         // this process holds the folder now
        heldElsewhere, // another process holds it
        unavailable,   // no lock at all can be had for it
    };

    // `privateFolders`: the user's own folders for the locks by key (PrivateFolders' lockFolders);
    // none when there are none.
    DataFolderLock(QString dataDirectory, QStringList privateFolders);
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock &) = delete;
    DataFolderLock &operator=(const DataFolderLock &) = delete;

    // Tries once without waiting; makes the data folder when it is missing. Taken when at least
    // one of the locks was taken and none is held by another process; a process that holds any of
    // them holds the folder.
    Attempt tryTake();
    bool isHeld() const { return !descriptors_.empty(); }
    // Whether the lock file inside the data folder is among the locks held. Without it, a launch
    // by another account (or one that shares no folder of the user's own with this one) is not
    // kept out.
    bool holdsLockFile() const { return holdsLockFile_; }
    // The lock file inside the data folder.
    QString path() const;
    // The account (user ID) of the process that holds the lock file inside the data folder, as the
    // system's table of locks tells; nothing when no process of this machine that this one may
    // see holds it.
    std::optional<uid_t> lockFileHolder() const;

private:
    void release();

    QString dataDirectory_;
    QStringList privateFolders_;
    std::vector<int> descriptors_;
    bool holdsLockFile_ = false;
};

} // namespace devev::platform
