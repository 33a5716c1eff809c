#include "platform/OpenBeneath.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace devev::platform {

namespace {

int failWithErrno(int error)
{
    errno = error;
    return -1;
}

// Closes the descriptor and gives -1 with the errno of the failure that came before.
int closeAfterFailure(int fd, int error)
{
    ::close(fd);
    return failWithErrno(error);
}

} // namespace

bool leadsOut(int openError)
{
    // A link that leads out, or a chain of links that never ends.
    return openError == EXDEV || openError == ELOOP;
}

int openBeneathFollowingNoLink(int folder, const std::string &relative, int flags, mode_t mode)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= relative.size()) {
        const std::size_t end = std::min(relative.find('/', start), relative.size());
        const std::string part = relative.substr(start, end - start);
        if (part == "..")
            return failWithErrno(EXDEV);
        if (!part.empty() && part != ".")
            parts.push_back(part);
        start = end + 1;
    }
    if (parts.empty())
        return ::openat(folder, ".", flags | O_CLOEXEC, mode);
    int current = ::dup(folder);
    if (current < 0)
        return -1;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        const int next = ::openat(current, parts[i].c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0)
            return closeAfterFailure(current, errno);
        ::close(current);
        current = next;
        struct stat info
        { };
        if (::fstat(current, &info) != 0)
            return closeAfterFailure(current, errno);
        if (S_ISLNK(info.st_mode))
            return closeAfterFailure(current, EXDEV);
        if (!S_ISDIR(info.st_mode))
            return closeAfterFailure(current, ENOTDIR);
    }
    const int fd = ::openat(current, parts.back().c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        return closeAfterFailure(current, errno == ELOOP ? EXDEV : errno);
    ::close(current);
    if (flags & O_PATH) {
        // A path-only open takes the link itself rather than failing on it.
        struct stat info
        { };
        if (::fstat(fd, &info) != 0 || S_ISLNK(info.st_mode)) {
            ::close(fd);
            return failWithErrno(EXDEV);
        }
    }
    return fd;
}

int openBeneath(int folder, const std::string &relative, int flags, mode_t mode)
{
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
    how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
    how.resolve = RESOLVE_BENEATH;
    long fd = -1;
    // A rename elsewhere in the folder while a ".." of a link is resolved asks for another try.
    for (int attempt = 0; attempt < 8; ++attempt) {
        fd = ::syscall(SYS_openat2, folder, relative.c_str(), &how, sizeof how);
        if (fd >= 0 || errno != EAGAIN)
            break;
    }
    if (fd >= 0)
        return static_cast<int>(fd);
    if (errno != ENOSYS && errno != EPERM && errno != E2BIG)
        return -1;
    return openBeneathFollowingNoLink(folder, relative, flags, mode);
}

} // namespace devev::platform
