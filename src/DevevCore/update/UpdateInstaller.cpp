/*
 * Takes an update from a downloaded disk image to a copy of the application beside the running
 * one. The functions do not run one another's checks, so the caller keeps the order:
 * verifyDownload has to succeed before stage mounts the image, and verifyStagedBundle before
 * stageSibling copies the result. A failed step returns an UpdateError naming the check or tool
 * that stopped it. No state is kept between calls; the path returned by one step is the input of
 * the next.
 */
#include "update/UpdateInstaller.h"

#include "platform/FileBytes.h"
#include "update/BundleSeal.h"
#include "update/DiskImage.h"
#include "update/PropertyList.h"
#include "update/UpdateRules.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace devev::UpdateInstaller {

namespace {

void removeQuietly(const std::filesystem::path &path)
{
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

// Creates one path component at a time, so that missing parents get mode 0700 as well and not the
// default permissions. For "/a/b/c" with "/a" present, the first two mkdir calls end in EEXIST and
// the last two create folders.
Expected<bool, UpdateError> createPrivateFolder(const std::filesystem::path &folder)
{
    std::error_code error;
    std::filesystem::path made;
    for (const auto &part : folder) {
        made /= part;
        if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST)
            return fail(UpdateError::file(std::strerror(errno)));
    }
    // EEXIST is also what mkdir reports for a plain file of that name, so the finished path still
    // has to prove to be a folder.
    if (!std::filesystem::is_directory(folder, error))
        return fail(UpdateError::file("not a folder: " + folder.string()));
    return true;
}

Expected<bool, UpdateError> verifyDownload(const std::filesystem::path &image,
                                           const UpdateManifest &manifest, const UpdateLog &log)
{
    struct stat status;
    // A file that cannot be examined gets size -1, which matches no manifest that passed the field
    // check, because sizes there start at 1.
    const std::int64_t size
        = ::stat(image.c_str(), &status) == 0 ? static_cast<std::int64_t>(status.st_size) : -1;
    // The size is compared first, so a truncated download is refused without hashing it.
    if (size != manifest.size) {
        removeQuietly(image);
        log.error("download size mismatch");
        return fail(UpdateError::verification("size"));
    }
    const auto digest = UpdateRules::sha256Hex(image);
    // The manifest may spell its digest in upper-case hex, hence the lowering before the
    // comparison. A digest that could not be computed counts as a mismatch and also deletes the
    // image.
    if (!digest || *digest != lowerCase(manifest.sha256)) {
        removeQuietly(image);
        log.error("download hash mismatch");
        return fail(UpdateError::verification("sha256"));
    }
    log.info("download matches the signed size and hash");
    return true;
}

Expected<std::filesystem::path, UpdateError> stage(const std::filesystem::path &image,
                                                   const std::filesystem::path &into,
                                                   const std::filesystem::path &scratch,
                                                   const UpdateLog &log)
{
    // The "mnt-" prefix is one that UpdateLaunch::removeDownloads looks for, so a mount folder
    // left in the updates folder is found at a later launch. Change the two together.
    const std::filesystem::path mountPoint = scratch / ("mnt-" + newUUID());
    if (auto made = createPrivateFolder(mountPoint); !made)
        return made.failure();
    if (!DiskImage::attach(image, mountPoint)) {
        // The guard that detaches does not exist yet on this path, so the call is made by hand.
        DiskImage::detach(mountPoint);
        return fail(UpdateError::install("mount"));
    }
    // Every way out from here detaches the image again.
    struct Detach
    {
        std::filesystem::path mountPoint;
        ~Detach() { DiskImage::detach(mountPoint); }
    } detach{mountPoint};

    const std::filesystem::path source = mountPoint / "DEVEV.app";
    std::error_code error;
    // symlink_status looks at the entry itself, so a link with a lost target still counts as
    // present. Lookup errors other than "not found" go on to cp, which then fails the step.
    if (std::filesystem::symlink_status(source, error).type()
        == std::filesystem::file_type::not_found)
        return fail(UpdateError::verification("no DEVEV.app in the image"));
    if (auto made = createPrivateFolder(into); !made)
        return made.failure();
    const std::filesystem::path staged = into / "DEVEV.app";
    // "-a" keeps permissions, times and symbolic links as they are in the image. "-T" makes the
    // destination the name of the copy itself; without it, an existing "DEVEV.app" there would
    // receive a second one inside it.
    if (run("/bin/cp", {"-a", "-T", source.string(), staged.string()}).status != 0)
        return fail(UpdateError::install("copy"));
    log.info("staged the new bundle");
    return staged;
}

Expected<bool, UpdateError> verifyStagedBundle(const std::filesystem::path &bundle,
                                               const UpdateManifest &manifest,
                                               const std::string &expectedBundleID,
                                               const UpdateLog &log)
{
    const auto bytes = platform::readFileBytes(bundle / "Contents/Info.plist", plist::largestFile);
    // A file that could not be read and one that does not parse both leave info empty and fail as
    // "no Info.plist".
    const auto info = bytes ? plist::parse(*bytes) : std::nullopt;
    if (!info)
        return fail(UpdateError::verification("no Info.plist"));
    // Returns an optional so that an absent key needs no case of its own: an empty optional never
    // equals a string, and the comparisons below refuse it like a wrong value.
    const auto text = [&](const char *key) -> std::optional<std::string> {
        auto it = info->find(key);
        return it == info->end() ? std::nullopt : it->second;
    };
    if (text("CFBundleIdentifier") != expectedBundleID) {
        log.error("staged bundle id mismatch");
        return fail(UpdateError::verification("bundle id"));
    }
    // The build is compared as text, so for build 52 the bundle must say "52"; "052" or "52.0" is
    // a mismatch.
    if (text("CFBundleShortVersionString") != manifest.version
        || text("CFBundleVersion") != std::to_string(manifest.build)) {
        log.error("staged version mismatch");
        return fail(UpdateError::verification("version"));
    }
    if (!BundleSeal::verify(bundle)) {
        log.error("staged codesign check failed");
        return fail(UpdateError::verification("codesign"));
    }
    log.info("staged bundle verified (id, version " + std::to_string(manifest.build)
             + ", codesign)");
    return true;
}

bool isWritable(const std::string &path)
{
    // access judges by the real user and group IDs and also fails for a path that does not exist,
    // which then reads as not writable.
    return ::access(path.c_str(), W_OK) == 0;
}

// The order of the tests decides the reason given. A translocated application also ends in ".app"
// and may be unwritable, yet it is reported as "translocated". The ending is matched literally, so
// "/Applications/DEVEV.app/" with its last slash is "not a bundle".
InstallTarget installTarget(const std::string &bundlePath, const WritableTest &writable)
{
    if (bundlePath.find("/AppTranslocation/") != std::string::npos)
        return InstallTarget::manual("translocated");
    if (!bundlePath.ends_with(".app"))
        return InstallTarget::manual("not a bundle");
    const std::string folder = std::filesystem::path(bundlePath).parent_path().string();
    // Renaming or replacing an entry needs write access to the folder that holds it, so a writable
    // bundle alone is not enough.
    if (writable(folder) && writable(bundlePath))
        return InstallTarget::inPlace();
    return InstallTarget::manual("not writable");
}

std::int64_t bundleSize(const std::filesystem::path &folder)
{
    std::error_code error;
    std::int64_t total = 0;
    auto it = std::filesystem::recursive_directory_iterator(folder, error);
    if (error)
        return 0;
    // An error part way through ends the walk, and the sum so far is returned. The iterator does
    // not descend into linked folders by default, and lstat keeps linked files out of the sum.
    for (; !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        struct stat status;
        if (::lstat(it->path().c_str(), &status) != 0 || !S_ISREG(status.st_mode))
            continue;
        // st_blocks counts units of 512 bytes whatever the file system's block size: a 5-byte file
        // occupying 8 of them adds 4096. A file reported with no blocks adds its length instead.
        total += status.st_blocks > 0 ? static_cast<std::int64_t>(status.st_blocks) * 512
                                      : static_cast<std::int64_t>(status.st_size);
    }
    return total;
}

Expected<std::filesystem::path, UpdateError> stageSibling(const std::filesystem::path &staged,
                                                          const std::string &appPath,
                                                          std::optional<std::int64_t> freeSpace,
                                                          const UpdateLog &log)
{
    const std::filesystem::path folder = std::filesystem::path(appPath).parent_path();
    // This has to come before the copy below, whose name carries the same prefix and would be
    // deleted with the stale ones. The null trash operation leaves previous versions in place.
    // Space gained here does not show in freeSpace, which the caller passed in.
    removeStaleSiblings(folder.string(), appPath, nullptr, log);
    // A bundle taking 150 MB on disk asks for 300 MB free.
    const std::int64_t needed = 2 * bundleSize(staged);
    if (freeSpace && *freeSpace < needed) {
        log.error("not enough space next to the app: " + std::to_string(*freeSpace) + " < "
                  + std::to_string(needed));
        return fail(UpdateError::install("space"));
    }
    const std::filesystem::path destination
        = folder / (std::string(stagedSiblingPrefix) + newUUID() + ".app");
    if (run("/bin/cp", {"-a", "-T", staged.string(), destination.string()}).status != 0) {
        // A copy that broke off is deleted at once, so no partial bundle stays beside the
        // application under the staged name.
        removeQuietly(destination);
        return fail(UpdateError::install("sibling copy"));
    }
    log.info("staged the new bundle next to the app");
    return destination;
}

} // namespace devev::UpdateInstaller
