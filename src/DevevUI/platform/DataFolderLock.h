#pragma once

#include <optional>
#include <sys/types.h>
#include <vector>

#include <QString>
#include <QStringList>

namespace devev::platform {

// One writer per data folder: exclusive locks (flock) held for as long as this object lives, which
// for the application is its whole run. The first is on the data folder itself, through a
// descriptor that only reads: every account that may read the folder can take it, and it stays
// with its holder whatever another program does to the files inside (a sync tool renaming its copy
// of the lock file over it, or removing it). The second is the file ".devev.lock" inside the
// folder, which earlier versions of the application knew alone and which an account that may write
// the folder but not read it still meets: it is made with the access the folder's other files get
// (0666 less the umask), and a file of another account that may only be read is locked all the
// same. An account that cannot lock the folder itself looks in the system's table of locks for its
// holder. The others are kept in every folder of the user's own (see PrivateFolders), named by the
// data folder's keys: they hold the folder among this user's launches when the folder is removed
// and made anew while its holder runs, and when the folder's own locks cannot be had. The system
// lets go of the locks when the process ends, however it ends, so a lock whose holder is gone is
// simply taken. The descriptors are not passed on to programs the application starts (the
// updater's swap script), which would otherwise keep the folder from the relaunched application.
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
    // Whether the data folder itself, and the lock file inside it, are among the locks held.
    // Without the folder, a launch by another account (or one that shares no folder of the user's
    // own with this one) is not kept out once the lock file is replaced or removed; without the
    // file, an earlier version of the application is not, nor an account that cannot read the
    // folder.
    bool holdsFolder() const { return holdsFolder_; }
    bool holdsLockFile() const { return holdsLockFile_; }
    // Whether a lock in a folder of the user's own is among those held.
    bool holdsOwnClaims() const { return holdsOwnClaims_; }
    // The lock file inside the data folder.
    QString path() const;
    // The account (user ID) of the process that holds the data folder, or else its lock file, as
    // the system's table of locks tells; nothing when no process of this machine that this one may
    // see holds either.
    std::optional<uid_t> holderAccount() const;

private:
    void release();

    QString dataDirectory_;
    QStringList privateFolders_;
    std::vector<int> descriptors_;
    bool holdsFolder_ = false;
    bool holdsLockFile_ = false;
    bool holdsOwnClaims_ = false;
};

} // namespace devev::platform
