#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Copying a whole folder of files another program may write to, without ever waiting on one:
// every entry is taken through descriptors held inside the folders (no path is walked again after
// a look), links are copied as links and never followed, and a pipe, a device or a socket
// anywhere fails the copy at once rather than hold it.
namespace devev::treecopy {

// The largest file copied: far above any sheet or index; a larger one fails the copy.
inline constexpr std::int64_t largestFile = std::int64_t(1) << 30;

// Copies the folder at `from` to a new folder at `to` (which must not exist yet), with everything
// in it. The system's description of the first failure, or nothing when the whole tree was
// copied; a failed copy may leave a part of the tree at `to`.
std::optional<std::string> copyFolder(const std::string &from, const std::string &to);

} // namespace devev::treecopy
