#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include <QString>

namespace devev {

namespace platform {
class DataFolderLock;
} // namespace platform

// What a launch does about the application that may already run on its data folder.
struct DataFolderClaim
{
    // How long a launch waits for the folder that another process holds: that one may be quitting.
    static constexpr std::chrono::milliseconds patience{4000};
    static constexpr std::chrono::milliseconds retryPause{100};
    // How often it asks the holder for its window meanwhile (a busy one may answer late).
    static constexpr std::chrono::milliseconds askPause{1000};

    // Asks the running instance for its window; true when it answered.
    std::function<bool()> askToReopen;
    // The clock of the wait and the wait between two tries; the real ones unless replaced.
    std::function<std::chrono::steady_clock::time_point()> now;
    std::function<void(std::chrono::milliseconds)> pause;

    enum class Outcome {
        // This launch holds the folder, the folder itself and its lock file included, and runs.
        claimed,
        // This launch runs, but the folder itself or its lock file was not taken: a launch by
        // another account (or, without a folder of the user's own, by this one) could run beside
        // it, and the window says so. The locks in the user's own folders keep this user's other
        // launches out; without them, only the folder's own locks or an instance that answers do.
        unprotected,
        // The instance that holds the folder answered: it shows its window, and the launch ends
        // without running.
        reopened,
        // Another process holds the folder and did not answer (another account's, or a stopped or
        // busy one): it stays the folder's one writer, and the launch ends without running, saying
        // why.
        stepAside,
    };

    Outcome claim(platform::DataFolderLock &lock) const;
};

} // namespace devev
