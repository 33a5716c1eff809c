#pragma once

#include "support/Expected.h"
#include "update/UpdateEnvironment.h"
#include "update/UpdateError.h"
#include "update/UpdateLog.h"
#include "update/UpdateManifest.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The steps that turn a downloaded image into a verified application folder next to the running
// one, the swap script that exchanges the two after the application quits, and the Trash naming.
// Every operation is synchronous and holds no state; the update controller calls them in order
// on its work queue.
namespace devev::UpdateInstaller {

// Where the running application can be replaced.
struct InstallTarget
{
    enum class Kind { inPlace, manual };
    Kind kind = Kind::inPlace;
    // For `manual`: "translocated", "not a bundle" or "not writable".
    std::string reason;

    static InstallTarget inPlace() { return {}; }
    static InstallTarget manual(std::string reason) { return {Kind::manual, std::move(reason)}; }
    bool operator==(const InstallTarget &) const = default;
};

inline constexpr char stagedSiblingPrefix[] = ".DEVEV-update-";
inline constexpr char previousSiblingPrefix[] = ".DEVEV-previous-";
// 0.2 s ticks the swap script waits for the application to quit: 600 s.
inline constexpr int defaultWaitTicks = 3000;
// No tool may run longer than this; it is killed and counts as failed.
inline constexpr std::chrono::seconds toolTimeLimit{600};

// A fresh random UUID in its upper-case 36-character form.
std::string newUUID();

// Creates the folder and its missing parents, each new one readable by the owner only: the
// downloads and staged copies must not be open to other users of the machine before they are
// verified. Folders that already exist keep their permissions.
Expected<bool, UpdateError> createPrivateFolder(const std::filesystem::path &folder);

// --- The download and the staged copy ---

// The image has the signed size and digest; otherwise it is deleted and the failure is
// `verification("size")` or `verification("sha256")`.
Expected<bool, UpdateError> verifyDownload(const std::filesystem::path &image,
                                           const UpdateManifest &manifest, const UpdateLog &log);

// Attaches the image at "<scratch>/mnt-<UUID>", copies its "DEVEV.app" into `into` and detaches it
// again; returns "<into>/DEVEV.app". The staging folder is created 0700.
Expected<std::filesystem::path, UpdateError> stage(const std::filesystem::path &image,
                                                   const std::filesystem::path &into,
                                                   const std::filesystem::path &scratch,
                                                   const UpdateLog &log);

// The copy carries the expected identifier, the manifest's version and build, and an intact seal.
Expected<bool, UpdateError> verifyStagedBundle(const std::filesystem::path &bundle,
                                               const UpdateManifest &manifest,
                                               const std::string &expectedBundleID,
                                               const UpdateLog &log);

// Whether the folder holding the application and the application itself are writable.
using WritableTest = std::function<bool(const std::string &path)>;
bool isWritable(const std::string &path);
InstallTarget installTarget(const std::string &bundlePath,
                            const WritableTest &writable = isWritable);

// The bytes the folder's regular files take on disk (links are not followed); 0 when unlistable.
std::int64_t bundleSize(const std::filesystem::path &folder);

// Copies the verified bundle next to the application as ".DEVEV-update-<UUID>.app" after checking
// for twice its size in free space (unknown free space passes).
Expected<std::filesystem::path, UpdateError> stageSibling(const std::filesystem::path &staged,
                                                          const std::string &appPath,
                                                          std::optional<std::int64_t> freeSpace,
                                                          const UpdateLog &log);

// --- Tools ---

struct ToolResult
{
    // The exit status; 128 + the signal for a killed tool; -1 when it could not be started or
    // ran out of time.
    int status = -1;
    // Standard output and standard error together.
    std::string output;
};

// Runs a tool with standard input on /dev/null and collects its output; never fails.
ToolResult run(const std::string &executable, const std::vector<std::string> &arguments,
               std::chrono::milliseconds timeLimit = toolTimeLimit);

// Starts "/bin/sh <script>" in a session of its own, with default signal handling, standard
// streams on /dev/null and no other inherited descriptors, and does not wait for it.
Expected<bool, UpdateError> launchHelper(const std::filesystem::path &script);

// --- The swap script ---

struct HelperScriptInput
{
    int pid = 0;
    std::string appPath;
    std::string siblingApp;
    std::string previousApp;
    std::string staging;
    std::int64_t fromBuild = 0;
    std::int64_t toBuild = 0;
    std::vector<std::string> relaunchCommand = {UpdateEnvironment::launcherCommand};
    std::vector<std::string> relaunchArguments;
    std::string resultPath;
    std::string logPath;
    int waitTicks = defaultWaitTicks;
};

// The script's text; every path and word is quoted, so nothing in them is read by the shell.
std::string helperScript(const HelperScriptInput &input);
// Writes the script as "<staging>/update-helper.sh", atomically and readable by the owner only.
Expected<std::filesystem::path, UpdateError> writeHelperScript(const std::filesystem::path &staging,
                                                               const std::string &text);
// 'text' with each ' written as '\''.
std::string shellQuote(const std::string &text);
// The relaunch command with "-n" after the launcher word, when it starts with the launcher and
// has no "-n" yet; otherwise unchanged.
std::vector<std::string> newInstanceCommand(const std::vector<std::string> &command);

// --- Trash ---

// The base name a bundle is kept under in the Trash: "DEVEV build 52" for a previous copy of build
// 52, otherwise the name without its extension and without one leading dot.
std::string trashName(const std::filesystem::path &bundle);
// "<folder>/<base>.app", or "<base> 2.app", "<base> 3.app"... whichever is free first.
std::filesystem::path uniqueName(const std::string &base, const std::filesystem::path &folder);
// Moves the item into a folder that serves as the Trash in test mode (created when missing).
Expected<std::filesystem::path, UpdateError> moveIntoFolder(const std::filesystem::path &item,
                                                            const std::filesystem::path &trash);
// Moves the item to the user's Trash and renames it there by `trashName` when the platform says
// where it went (a failed rename keeps the platform's name).
Expected<std::optional<std::filesystem::path>, UpdateError>
moveToUserTrash(const std::filesystem::path &item, const UserTrashMover &mover);
// The free bytes of the volume that holds the path, or nothing when unknown.
std::optional<std::int64_t> availableCapacity(const std::filesystem::path &path);

// Deletes stale ".DEVEV-update-" copies in the folder and hands ".DEVEV-previous-" copies to the
// trash operation (left alone without one); never touches `keeping` or anything else.
void removeStaleSiblings(const std::string &folder, const std::string &keeping,
                         const UpdateEnvironment::TrashItem &trash, const UpdateLog &log);

} // namespace devev::UpdateInstaller
