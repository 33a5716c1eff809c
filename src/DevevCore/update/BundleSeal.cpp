/*
 * Records the SHA-256 digest and executable bit of the files in a bundle in a JSON seal, and later
 * checks the bundle against it. seal() and verify() both take the present state from
 * currentFiles(), so they apply the same rules on what belongs in the list. verify() reads the
 * stored list through readSeal() and compares in both directions. Both return true or an error
 * that says what went wrong, never false.
 */
#include "update/BundleSeal.h"

#include "platform/FileBytes.h"
#include "update/UpdateRules.h"

#include <map>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

namespace devev::BundleSeal {

namespace {

struct SealedFile
{
    std::string sha256;
    bool executable = false;
    bool operator==(const SealedFile &) const = default;
};

using FileList = std::map<std::string, SealedFile>;

// Every file below the bundle but the seal, by its relative name.
Expected<FileList, UpdateError> currentFiles(const std::filesystem::path &bundle)
{
    struct stat status;
    // lstat does not follow links, so a symbolic link in place of the bundle folder is refused.
    if (::lstat(bundle.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return fail(UpdateError::file("not a folder: " + bundle.string()));
    FileList files;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(bundle, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        const std::filesystem::path &path = it->path();
        const std::string name = path.lexically_relative(bundle).string();
        if (::lstat(path.c_str(), &status) != 0)
            return fail(UpdateError::file("cannot read " + name));
        // Folders are walked but not recorded, so an empty one leaves no trace in the list.
        if (S_ISDIR(status.st_mode))
            continue;
        // Symbolic links, sockets and other special files end the listing with an error, for a
        // digest could not describe them.
        if (!S_ISREG(status.st_mode))
            return fail(UpdateError::file("not a plain file: " + name));
        // The seal cannot hold its own digest, and skipping it lets seal() run again on a sealed
        // bundle.
        if (name == sealPath)
            continue;
        auto digest = UpdateRules::sha256Hex(path);
        if (!digest)
            return fail(UpdateError::file("cannot read " + name));
        // Only the owner's execute bit counts; other permission changes go unnoticed.
        files[name] = {*digest, (status.st_mode & S_IXUSR) != 0};
    }
    // An iteration error also ends the loop, so it must be checked here or a partial list would
    // pass as complete.
    if (error)
        return fail(UpdateError::file("cannot list the folder: " + error.message()));
    return files;
}

std::optional<FileList> readSeal(const std::filesystem::path &bundle)
{
    const auto bytes = platform::readFileBytes(bundle / sealPath, largestSealFile);
    if (!bytes)
        return std::nullopt;
    // With exceptions turned off, malformed JSON yields a discarded value, which fails the
    // is_object() test. The contains() tests must come first, as [] on a const JSON object
    // requires the key to exist.
    const auto document = nlohmann::json::parse(*bytes, nullptr, false);
    if (!document.is_object() || !document.contains("files") || !document["files"].is_object())
        return std::nullopt;
    FileList files;
    for (const auto &[name, entry] : document["files"].items()) {
        // A single malformed entry voids the whole seal; skipping it would make its file look
        // unsealed.
        if (!entry.is_object() || !entry.contains("sha256") || !entry["sha256"].is_string()
            || !entry.contains("executable") || !entry["executable"].is_boolean())
            return std::nullopt;
        files[name] = {entry["sha256"].get<std::string>(), entry["executable"].get<bool>()};
    }
    return files;
}

} // namespace

Expected<bool, UpdateError> seal(const std::filesystem::path &bundle)
{
    auto files = currentFiles(bundle);
    if (!files)
        return files.failure();
    nlohmann::json list = nlohmann::json::object();
    for (const auto &[name, file] : *files)
        list[name] = {{"executable", file.executable}, {"sha256", file.sha256}};
    const nlohmann::json document = {{"files", list}, {"format", 1}};
    std::error_code error;
    std::filesystem::create_directories((bundle / sealPath).parent_path(), error);
    // The atomic write keeps an interrupted run from leaving half a seal in place.
    if (error || !platform::writeFileAtomically(bundle / sealPath, document.dump(2) + "\n"))
        return fail(UpdateError::file("cannot write the seal"));
    ::chmod((bundle / sealPath).c_str(), 0644);
    return true;
}

Expected<bool, UpdateError> verify(const std::filesystem::path &bundle)
{
    struct stat status;
    // Checked apart from reading, so that a missing seal and a damaged one give different
    // messages. A link in its place counts as missing.
    if (::lstat((bundle / sealPath).c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return fail(UpdateError::file("the folder has no seal"));
    const auto sealed = readSeal(bundle);
    if (!sealed)
        return fail(UpdateError::file("the seal is unreadable"));
    auto files = currentFiles(bundle);
    if (!files)
        return files.failure();
    // This pass finds added and changed files, and stops at the first difference in name order.
    for (const auto &[name, file] : *files) {
        auto it = sealed->find(name);
        if (it == sealed->end())
            return fail(UpdateError::file("not in the seal: " + name));
        if (it->second.sha256 != file.sha256)
            return fail(UpdateError::file("changed since sealing: " + name));
        if (it->second.executable != file.executable)
            return fail(UpdateError::file("executable bit changed: " + name));
    }
    // A deleted file appears only in the seal, so the pass above cannot see it.
    for (const auto &[name, file] : *sealed)
        if (!files->contains(name))
            return fail(UpdateError::file("missing: " + name));
    return true;
}

} // namespace devev::BundleSeal
