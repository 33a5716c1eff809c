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
    installedFaults.store(&faults);
}

ScopedFileSystemFaults::~ScopedFileSystemFaults()
{
    installedFaults.store(nullptr);
}

namespace faults {

bool changeGoesAhead()
{
    FileSystemFaults *faults = installedFaults.load();
    if (faults == nullptr)
        return true;
    if (faults->beforeChange && !faults->ended)
        faults->beforeChange(faults->changesMade + 1);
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
    const auto coarse = [&](timespec time) {
        time.tv_sec -= time.tv_sec % faults->timestampSeconds;
        time.tv_nsec = 0;
        return time;
    };
    const timespec times[2] = {coarse(info.st_atim), coarse(info.st_mtim)};
    ::futimens(fd, times);
}

} // namespace faults

int renameEntry(const std::string &from, const std::string &to)
{
    if (!faults::changeGoesAhead())
        return -1;
    return ::rename(from.c_str(), to.c_str());
}

int renameEntryWithFlags(const std::string &from, const std::string &to, unsigned int flags)
{
    if (faults::renameFlagsRefused() || !faults::changeGoesAhead())
        return -1;
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags);
}

int removeEntry(const std::string &path)
{
    if (!faults::changeGoesAhead())
        return -1;
    return ::unlink(path.c_str());
}

int linkEntry(const std::string &from, const std::string &to)
{
    if (!faults::changeGoesAhead())
        return -1;
    return ::link(from.c_str(), to.c_str());
}

} // namespace devev::platform
