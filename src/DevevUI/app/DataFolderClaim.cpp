#include "app/DataFolderClaim.h"

#include "platform/DataFolderLock.h"

#include <thread>

namespace devev {

DataFolderClaim::Outcome DataFolderClaim::claim(platform::DataFolderLock &lock) const
{
    using Attempt = platform::DataFolderLock::Attempt;
    auto ask = [this] { return askToReopen && askToReopen(); };
    auto clock = [this] { return now ? now() : std::chrono::steady_clock::now(); };
    auto wait = [this](std::chrono::milliseconds time) {
        if (pause)
            pause(time);
        else
            std::this_thread::sleep_for(time);
    };

    // Asking takes time of its own when the holder does not answer; the wait counts it.
    const auto giveUp = clock() + patience;
    std::optional<std::chrono::steady_clock::time_point> nextAsk;
    for (;;) {
        switch (lock.tryTake()) {
        case Attempt::taken:
            if (lock.holdsFolder() && lock.holdsLockFile())
                return Outcome::claimed;
            // Held by the folder itself alone, it is not kept from an earlier version, which knows
            // only the lock file and the locks of the user's own folders: the socket tells whether
            // one runs.
            if (!lock.holdsLockFile() && !lock.holdsOwnClaims() && ask())
                return Outcome::reopened;
            return Outcome::unprotected;
        case Attempt::unavailable:
            // The socket alone tells whether one runs.
            return ask() ? Outcome::reopened : Outcome::unprotected;
        case Attempt::heldElsewhere:
            break;
        }
        if (clock() >= giveUp)
            return Outcome::stepAside;
        if (!nextAsk || clock() >= *nextAsk) {
            if (ask())
                return Outcome::reopened;
            nextAsk = clock() + askPause;
        }
        wait(retryPause);
    }
}

} // namespace devev
