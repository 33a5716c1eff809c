#pragma once

#include <QString>

namespace devev::platform {

// One writer per data folder: an exclusive lock (flock) on the file ".devev.lock" inside it, held
// for as long as this object lives, which for the application is its whole run. The system lets go
// of the lock when the process ends, however it ends, so a lock whose holder is gone is simply
// taken. The descriptor is not passed on to programs the application starts (the updater's swap
// script), which would otherwise keep the folder from the relaunched application.
class DataFolderLock
{
public:
    static constexpr char fileName[] = ".devev.lock";

    enum class Attempt {
        taken,         // this process holds the folder now
        heldElsewhere, // another process holds it
        unavailable,   // no lock can be had here (a folder that cannot be made or written)
    };

    explicit DataFolderLock(QString dataDirectory);
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock &) = delete;
    DataFolderLock &operator=(const DataFolderLock &) = delete;

    // Tries once without waiting; makes the data folder when it is missing.
    Attempt tryTake();
    bool isHeld() const { return descriptor_ >= 0; }
    QString path() const;

private:
    QString dataDirectory_;
    int descriptor_ = -1;
};

} // namespace devev::platform
