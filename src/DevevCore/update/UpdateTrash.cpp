/*
 * Moves an app bundle into a Trash under a readable, unused name, and reports the free space of a
 * volume. Both moves build the name with `trashName` and pass it to `uniqueName`, which looks for
 * a free path just before the rename. `moveIntoFolder` renames straight into a given folder, while
 * `moveToUserTrash` lets the desktop's mover act first and then tries to improve the name it
 * chose.
 */
#include "update/UpdateInstaller.h"

#include <sys/statvfs.h>

namespace devev::UpdateInstaller {

namespace {

// Accepts one optional sign and 1 to 18 digits, so an accepted number fits a signed 64-bit
// integer. A sign alone is refused.
bool isDecimalInteger(std::string_view text)
{
    if (!text.empty() && (text.front() == '+' || text.front() == '-'))
        text.remove_prefix(1);
    if (text.empty() || text.size() > 18)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

bool somethingAt(const std::filesystem::path &path)
{
    // `symlink_status` doesn't follow links, so a dangling link still occupies its name. A status
    // that can't be read also counts as occupied.
    std::error_code error;
    return std::filesystem::symlink_status(path, error).type()
           != std::filesystem::file_type::not_found;
}

} // namespace

std::string trashName(const std::filesystem::path &bundle)
{
    // A path with a trailing slash has an empty filename; its parent path then ends in the
    // bundle's name.
    std::filesystem::path last = bundle.filename();
    if (last.empty())
        last = bundle.parent_path().filename();
    const std::string name = last.stem().string();
    if (name.starts_with(previousSiblingPrefix)) {
        std::string_view rest = std::string_view(name).substr(sizeof previousSiblingPrefix - 1);
        while (rest.starts_with('-'))
            rest.remove_prefix(1);
        // If the prefix is followed by "-42-x", the dashes are skipped and "42" gives "DEVEV build
        // 42". Without a second dash the whole rest is tested.
        const std::string_view first = rest.substr(0, rest.find('-'));
        if (!first.empty() && isDecimalInteger(first))
            return "DEVEV build " + std::string(first);
    }
    return name.starts_with('.') ? name.substr(1) : name;
}

std::filesystem::path uniqueName(const std::string &base, const std::filesystem::path &folder)
{
    std::filesystem::path candidate = folder / (base + ".app");
    for (int n = 2; somethingAt(candidate); ++n)
        candidate = folder / (base + " " + std::to_string(n) + ".app");
    return candidate;
}

Expected<std::filesystem::path, UpdateError> moveIntoFolder(const std::filesystem::path &item,
                                                            const std::filesystem::path &trash)
{
    std::error_code error;
    std::filesystem::create_directories(trash, error);
    if (error)
        return fail(UpdateError::file(error.message()));
    // On POSIX a rename can replace an existing file, so the free name must be found first.
    const std::filesystem::path destination = uniqueName(trashName(item), trash);
    std::filesystem::rename(item, destination, error);
    if (error)
        return fail(UpdateError::file(error.message()));
    return destination;
}

Expected<std::optional<std::filesystem::path>, UpdateError>
moveToUserTrash(const std::filesystem::path &item, const UserTrashMover &mover)
{
    if (!mover)
        return fail(UpdateError::file("no Trash on this desktop"));
    auto moved = mover(item);
    if (!moved)
        return moved.failure();
    if (!*moved)
        return std::optional<std::filesystem::path>();
    // From here the item is already in the Trash, so a failed rename returns its present place,
    // not an error.
    const std::filesystem::path where = **moved;
    const std::filesystem::path renamed = uniqueName(trashName(item), where.parent_path());
    std::error_code error;
    std::filesystem::rename(where, renamed, error);
    if (error)
        return std::optional(where);
    // A freedesktop Trash keeps "info/<name>.trashinfo" beside "files/<name>"; the two names must
    // stay paired, or the file manager can no longer restore the item.
    if (where.parent_path().filename() == "files") {
        const auto info = where.parent_path().parent_path() / "info";
        const auto oldInfo = info / (where.filename().string() + ".trashinfo");
        const auto newInfo = info / (renamed.filename().string() + ".trashinfo");
        if (somethingAt(oldInfo)) {
            if (somethingAt(newInfo) || (std::filesystem::rename(oldInfo, newInfo, error), error)) {
                // The info file couldn't follow, so the item goes back to the name its info file
                // still carries.
                std::filesystem::rename(renamed, where, error);
                return std::optional(where);
            }
        }
    }
    return std::optional(renamed);
}

std::optional<std::int64_t> availableCapacity(const std::filesystem::path &path)
{
    struct statvfs volume;
    if (::statvfs(path.c_str(), &volume) != 0)
        return std::nullopt;
    // Widened before multiplying: 1,000 free blocks of 4,096 bytes give 4,096,000. A larger
    // product than the signed result can hold is capped below.
    const unsigned long long bytes
        = static_cast<unsigned long long>(volume.f_bavail) * volume.f_frsize;
    return bytes > static_cast<unsigned long long>(INT64_MAX) ? INT64_MAX
                                                              : static_cast<std::int64_t>(bytes);
}

} // namespace devev::UpdateInstaller
