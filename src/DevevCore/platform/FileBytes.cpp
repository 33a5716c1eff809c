#include "platform/FileBytes.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <limits>
#include <stdlib.h>
#include <unistd.h>
#include <vector>

namespace devev::platform {

std::optional<std::string> readFileBytes(const std::filesystem::path &path)
{
    return readFileBytes(path, std::numeric_limits<std::size_t>::max() - 1);
}

std::optional<std::string> readFileBytes(const std::filesystem::path &path, std::size_t largest)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    const auto size = std::filesystem::file_size(path, error);
    if (error || size > largest)
        return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(size));
    // Read on past the size taken, in case the file grew since: one byte more than allowed tells
    // one that grew too large.
    char buffer[65536];
    while (file) {
        file.read(buffer, sizeof buffer);
        bytes.append(buffer, static_cast<std::size_t>(file.gcount()));
        if (bytes.size() > largest)
            return std::nullopt;
    }
    if (file.bad())
        return std::nullopt;
    return bytes;
}

namespace {

constexpr std::string_view temporarySuffix = ".tmp";

// Whether the name is one writeFileAtomically gives the new file for the named one:
// ".<name>.<six letters or digits>.tmp", or without ".tmp" as earlier versions wrote it.
bool isTemporaryNameFor(std::string_view candidate, std::string_view name)
{
    const std::string prefix = "." + std::string(name) + ".";
    if (candidate.substr(0, prefix.size()) != prefix)
        return false;
    std::string_view random = candidate.substr(prefix.size());
    if (random.size() > temporarySuffix.size()
        && random.substr(random.size() - temporarySuffix.size()) == temporarySuffix)
        random.remove_suffix(temporarySuffix.size());
    return random.size() == 6 && std::all_of(random.begin(), random.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
           });
}

bool writeAll(int descriptor, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace

bool writeFileAtomically(const std::filesystem::path &path, std::string_view bytes)
{
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    std::string pattern
        = (folder / ("." + path.filename().string() + ".XXXXXX" + std::string(temporarySuffix)))
              .string();
    std::vector<char> temporaryName(pattern.begin(), pattern.end());
    temporaryName.push_back('\0');

    const int descriptor = ::mkostemps(temporaryName.data(), temporarySuffix.size(), O_CLOEXEC);
    if (descriptor < 0)
        return false;
    const bool written = writeAll(descriptor, bytes) && ::fsync(descriptor) == 0;
    const bool closed = ::close(descriptor) == 0;
    if (!written || !closed || ::rename(temporaryName.data(), path.c_str()) != 0) {
        ::unlink(temporaryName.data());
        return false;
    }
    return true;
}

void removeLeftoversOfAtomicWrites(const std::filesystem::path &path)
{
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    const std::string name = path.filename().string();
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error)
        return;
    std::vector<std::filesystem::path> leftovers;
    for (const auto &entry : entries) {
        // Only regular files, never through a link.
        if (isTemporaryNameFor(entry.path().filename().string(), name)
            && entry.symlink_status(error).type() == std::filesystem::file_type::regular)
            leftovers.push_back(entry.path());
    }
    for (const auto &leftover : leftovers)
        std::filesystem::remove(leftover, error);
}

} // namespace devev::platform
