#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace devev::platform {

// The whole content of a regular file, or nothing when it cannot be read.
std::optional<std::string> readFileBytes(const std::filesystem::path &path);

// The same for a file that holds at most `largest` bytes; nothing for a larger one, of which
// nothing is read.
std::optional<std::string> readFileBytes(const std::filesystem::path &path, std::size_t largest);

// Replaces the file's content all at once: the bytes go to a new file in the same folder, are
// flushed to disk, and that file is renamed over the old one, so a reader sees either the old
// content or the new, never a part. False when any step fails (the old file is then untouched).
bool writeFileAtomically(const std::filesystem::path &path, std::string_view bytes);

// Removes the new files of writeFileAtomically for the path that a process ended before they
// were renamed over it (".<name>.<random>.tmp" beside it). Only regular files go; links stay.
void removeLeftoversOfAtomicWrites(const std::filesystem::path &path);

} // namespace devev::platform
