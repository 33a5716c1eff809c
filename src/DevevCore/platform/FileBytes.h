#pragma once

#include "support/Expected.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Whole files read and written at once. Any file another program may write (everything in the data
// folder, the updater's files, the application folder's own) is read without ever waiting: a
// pipe or a device put in a file's place is refused at once, as is anything but a regular file,
// and no read goes past a bound the caller sets far above what the file holds.
namespace devev::platform {

// Why a file was not read.
enum class ReadRefusal {
    missing,    // nothing at the path, or a part of the way is no folder
    outside,    // a link on the way leads out of the folder the file is read within
    notRegular, // a folder, a pipe, a device or a socket in the file's place
    tooLarge,   // more than the bound: nothing of it is given
    unreadable, // permissions, I/O errors
};

// The whole content of the regular file open at the descriptor, when it holds at most `largest`
// bytes. The descriptor stays open.
Expected<std::string, ReadRefusal> readOpenFile(int descriptor, std::size_t largest);

// The whole content of the regular file at the path, when it holds at most `largest` bytes.
Expected<std::string, ReadRefusal> readRegularFile(const std::filesystem::path &path,
                                                   std::size_t largest);

// The same for the file at `relative` inside `folder`, reached inside that folder only
// (OpenBeneath.h): a link on the way that leads out of it is refused. The folder itself may be
// reached through links; an empty one is the current folder.
Expected<std::string, ReadRefusal> readRegularFileWithin(const std::filesystem::path &folder,
                                                         const std::string &relative,
                                                         std::size_t largest);

// readRegularFile's content, or nothing when it refused.
std::optional<std::string> readFileBytes(const std::filesystem::path &path, std::size_t largest);

// Replaces the file's content all at once: the bytes go to a new file made inside the same folder
// where nothing stood (never through a link), are flushed to disk, and that file is renamed over
// the old one relative to the folder's descriptor, so a reader sees either the old content or the
// new, never a part, and a link in the file's place is replaced rather than written through. The
// new file may be read and written by its owner only. False when any step fails (the old file is
// then untouched).
bool writeFileAtomically(const std::filesystem::path &path, std::string_view bytes);

// Removes the new files of writeFileAtomically for the path that a process ended before they
// were renamed over it (".<name>.<random>.tmp" beside it). Only regular files go; links stay.
void removeLeftoversOfAtomicWrites(const std::filesystem::path &path);

} // namespace devev::platform
