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
        // This launch holds the folder now and runs.
        claimed,
        // No lock at all can be had for the folder and no instance answered: the launch runs, and
        // says that a second one could run beside it.
        unclaimed,
        // Another process holds the folder (or, without locks, answered): it was asked to show its
        // window, and the launch ends without running, whether or not it answered (a stopped or
        // busy holder stays the folder's one writer).
        stepAside,
    };

    Outcome claim(platform::DataFolderLock &lock) const;
};

} // namespace devev
