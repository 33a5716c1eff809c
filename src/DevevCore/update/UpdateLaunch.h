#pragma once

#include "update/UpdateEnvironment.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace devev {

// The swap script's result file: one JSON line, written by the script, read at the next launch.
struct UpdateResult
{
    enum class Outcome { installed, failed, timeout };

    Outcome outcome = Outcome::installed;
    std::int64_t from = 0;
    std::int64_t to = 0;
    // "none", "quit_timeout", "move_old_failed", "move_new_failed" or "restore_failed".
    std::string reason;

    // One object with all four keys: "outcome" one of the three texts exactly, "from" and "to"
    // 64-bit JSON integers, "reason" a string; other keys are ignored. Nothing otherwise.
    static std::optional<UpdateResult> decode(std::string_view bytes);
    std::string encode() const;

    // The user text for the reason.
    std::string message() const;

    bool operator==(const UpdateResult &) const = default;
};

std::string outcomeText(UpdateResult::Outcome outcome);
std::optional<UpdateResult::Outcome> outcomeFromText(std::string_view text);

// The updater's bookkeeping files and their clean-up at launch.
namespace UpdateLaunch {

inline constexpr char resultFileName[] = "last-update-result.json";
inline constexpr char logFileName[] = "last-update.log";
inline constexpr char pendingManifestName[] = "pending-update.json";
// The largest result or pending manifest read: a manifest fetched is at most 256 KiB, a result a
// line.
inline constexpr std::size_t largestBookkeepingFile = 1024 * 1024;

// One of the files above, read as a regular file reached inside the updates folder, of at most
// largestBookkeepingFile bytes, without waiting: the folder may be in the data folder, which other
// programs write. Nothing when it cannot be read so.
std::optional<std::string> readBookkeepingFile(const std::filesystem::path &updates,
                                               const std::string &name);

std::filesystem::path resultURL(const std::filesystem::path &updates);
std::filesystem::path logURL(const std::filesystem::path &updates);
std::filesystem::path pendingManifestURL(const std::filesystem::path &updates);
// "<updates>/DEVEV-<version>-<build>.dmg"
std::filesystem::path diskImageURL(const std::filesystem::path &updates, const std::string &version,
                                   std::int64_t build);

// Reads and deletes the swap result, tidies the copies beside the application (previous versions
// to the Trash) and drops the downloads unless a pending update is still newer than this build.
// Does nothing at all outside an application folder. Never fails.
std::optional<UpdateResult> cleanUp(const UpdateEnvironment &env);

// Deletes the images, the pending manifest and the staging and mount folders; keeps the result
// file and the log.
void removeDownloads(const UpdateEnvironment &env);

} // namespace UpdateLaunch

} // namespace devev
