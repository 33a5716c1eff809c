/*
 * Performs renames, removals and links, asking the installed faults first whether each may go
 * ahead. One process-wide pointer holds the faults; while it is null the calls go straight to the
 * system. Writers elsewhere share the same gate through changeGoesAhead, so their changes and
 * these are numbered in one sequence.
 */
#include "platform/FileSystemFaults.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace devev::platform {

namespace {

std::atomic<FileSystemFaults *> installedFaults = nullptr;

} // namespace

ScopedFileSystemFaults::ScopedFileSystemFaults(FileSystemFaults &faults)
{
    // Only the pointer is kept, so the faults must outlive this object and any call still using
    // them.
    installedFaults.store(&faults);
}

ScopedFileSystemFaults::~ScopedFileSystemFaults()
{
    // Leaves no faults installed rather than bringing back earlier ones, hence one at a time.
    installedFaults.store(nullptr);
}

namespace faults {

bool changeGoesAhead()
{
    FileSystemFaults *faults = installedFaults.load();
    if (faults == nullptr)
        return true;
    // Runs before the count goes up, with the number the change is about to get, and no more once
    // the process counts as ended.
    if (faults->beforeChange && !faults->ended)
        faults->beforeChange(faults->changesMade + 1);
    // With endsBeforeChange at 3, changes 1 and 2 go ahead; the third sets ended, and it and all
    // later ones fail.
    const long change = ++faults->changesMade;
    if (faults->endsBeforeChange && change >= *faults->endsBeforeChange)
        faults->ended = true;
    if (!faults->ended)
        return true;
    errno = EIO;
    return false;
}

bool renameFlagsRefused()
{
    const FileSystemFaults *faults = installedFaults.load();
    if (faults == nullptr || !faults->refusesRenameFlags)
        return false;
    errno = EINVAL;
    return true;
}

void keepTimesAsTheFileSystemDoes(int fd)
{
    const FileSystemFaults *faults = installedFaults.load();
    if (faults == nullptr || faults->timestampSeconds <= 0)
        return;
    struct stat info
    { };
    if (::fstat(fd, &info) != 0)
        return;
    // Rounds down: with 2 seconds, a time of 1001.7 becomes 1000.0. The access time is treated
    // alike, since futimens sets both.
    const auto coarse = [&](timespec time) {
        time.tv_sec -= time.tv_sec % faults->timestampSeconds;
        time.tv_nsec = 0;
        return time;
    };
    const timespec times[2] = {coarse(info.st_atim), coarse(info.st_mtim)};
    ::futimens(fd, times);
}

} // namespace faults

int renameEntryAt(int fromFolder, const std::string &from, int toFolder, const std::string &to,
                  unsigned int flags)
{
    // Refused flags are tested first, so such a rename is not counted as a change. A rename
    // without flags still works there, which leaves callers a way to fall back.
    if ((flags != 0 && faults::renameFlagsRefused()) || !faults::changeGoesAhead())
        return -1;
    return ::renameat2(fromFolder, from.c_str(), toFolder, to.c_str(), flags);
}

int removeEntryAt(int folder, const std::string &name)
{
    if (!faults::changeGoesAhead())
        return -1;
    // Without AT_REMOVEDIR this removes files and links but fails on a folder.
    return ::unlinkat(folder, name.c_str(), 0);
}

int linkEntryAt(int fromFolder, const std::string &from, int toFolder, const std::string &to)
{
    if (!faults::changeGoesAhead())
        return -1;
    // Fails with EEXIST when the new name is taken, so it never replaces an entry.
    return ::linkat(fromFolder, from.c_str(), toFolder, to.c_str(), 0);
}

int renameEntry(const std::string &from, const std::string &to)
{
    return renameEntryAt(AT_FDCWD, from, AT_FDCWD, to, 0);
}

int removeEntry(const std::string &path)
{
    return removeEntryAt(AT_FDCWD, path);
}

} // namespace devev::platform
