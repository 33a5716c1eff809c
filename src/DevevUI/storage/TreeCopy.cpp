/*
 * Copies a folder tree through open folder descriptors: copyFolder opens the source and creates
 * the destination, then copyContents lists a folder and copyEntry copies each name by its type,
 * calling copyContents again for subfolders. Entries are reached by name relative to their open
 * parent, so renaming a parent path midway does not redirect the copy. An empty result means
 * success. The first failure ends the whole copy and returns its error text, leaving in place what
 * was already copied.
 */
#include "storage/TreeCopy.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace devev::treecopy {

namespace {

using Failure = std::optional<std::string>;

Failure describe(int error)
{
    return std::string(std::strerror(error));
}

// Owns one descriptor and closes it on scope exit; copying is deleted so that it is closed once.
// In the early returns, describe(errno) is evaluated before these destructors run, so a close
// cannot change the reported error.
class Descriptor
{
public:
    explicit Descriptor(int fd)
        : fd_(fd)
    { }
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int get() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }

private:
    int fd_;
};

// The names of the open folder's entries, "." and ".." left out.
Failure listNames(int folder, std::vector<std::string> &names)
{
    // fdopendir takes the descriptor over and closedir closes it, so it gets a duplicate and the
    // caller's stays open. Both share one read position, hence the rewind before reading.
    const int listed = ::dup(folder);
    if (listed < 0)
        return describe(errno);
    DIR *listing = ::fdopendir(listed);
    if (!listing) {
        const int error = errno;
        ::close(listed);
        return describe(error);
    }
    ::rewinddir(listing);
    // readdir returns null both at the end and on failure; only an errno cleared beforehand tells
    // them apart.
    errno = 0;
    while (const dirent *entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    // Saved before closedir, which may change errno.
    const int error = errno;
    ::closedir(listing);
    return error ? describe(error) : std::nullopt;
}

Failure writeAll(int fd, const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return describe(errno);
        }
        // A write may take fewer bytes than asked: if 40000 of 65536 are written, the next round
        // sends the remaining 25536.
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return std::nullopt;
}

Failure copyFile(int fromFolder, int toFolder, const std::string &name)
{
    // The entry may have been replaced since copyEntry looked at it: O_NOFOLLOW refuses a link,
    // and O_NONBLOCK keeps the open from waiting on a pipe.
    const Descriptor from(::openat(fromFolder, name.c_str(),
                                   O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (!from.isOpen())
        return describe(errno);
    struct stat info
    { };
    if (::fstat(from.get(), &info) != 0)
        return describe(errno);
    // Checked on the open descriptor, so it holds for the very file that is read below.
    if (!S_ISREG(info.st_mode))
        return describe(ENOTSUP);
    if (info.st_size > largestFile)
        return describe(EFBIG);
    // The permissions of a new file, as every file the application writes gets.
    const Descriptor to(::openat(toFolder, name.c_str(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!to.isOpen())
        return describe(errno);
    std::int64_t copied = 0;
    char buffer[65536];
    while (true) {
        const ssize_t count = ::read(from.get(), buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return describe(errno);
        }
        if (count == 0)
            break;
        copied += count;
        // Counted again while reading, because the file can grow after its size was taken.
        if (copied > largestFile)
            return describe(EFBIG);
        if (auto failure = writeAll(to.get(), buffer, static_cast<std::size_t>(count)))
            return failure;
    }
    // A write error may surface only when the data reaches the disk, so success is reported after
    // the sync.
    return ::fsync(to.get()) == 0 ? std::nullopt : describe(errno);
}

Failure copyLink(int fromFolder, int toFolder, const std::string &name)
{
    std::vector<char> target(PATH_MAX + 1);
    const ssize_t length = ::readlinkat(fromFolder, name.c_str(), target.data(), target.size());
    if (length < 0)
        return describe(errno);
    // readlinkat cuts a long target without an error and adds no terminator. A full buffer may
    // therefore be a cut target, and a shorter one leaves room for the zero byte.
    if (static_cast<std::size_t>(length) >= target.size())
        return describe(ENAMETOOLONG);
    target[std::size_t(length)] = '\0';
    // The target text is copied unchanged, so a relative link resolves from its new place.
    return ::symlinkat(target.data(), toFolder, name.c_str()) == 0 ? std::nullopt : describe(errno);
}

Failure copyContents(int fromFolder, int toFolder);

Failure copyEntry(int fromFolder, int toFolder, const std::string &name)
{
    struct stat info
    { };
    // Describes a link itself; if links were followed, their targets would be copied in their
    // place.
    if (::fstatat(fromFolder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return describe(errno);
    if (S_ISLNK(info.st_mode))
        return copyLink(fromFolder, toFolder, name);
    if (S_ISREG(info.st_mode))
        return copyFile(fromFolder, toFolder, name);
    if (!S_ISDIR(info.st_mode))
        return describe(ENOTSUP); // a pipe, a device or a socket
    const Descriptor from(
        ::openat(fromFolder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!from.isOpen())
        return describe(errno);
    // Created writable for the owner whatever the source's mode, since a folder with mode 0555
    // could not be filled by an ordinary user. The real mode follows once the contents are in.
    if (::mkdirat(toFolder, name.c_str(), 0700) != 0)
        return describe(errno);
    const Descriptor to(
        ::openat(toFolder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!to.isOpen())
        return describe(errno);
    // Both descriptors stay open during the recursion, so each level of nesting holds two.
    if (auto failure = copyContents(from.get(), to.get()))
        return failure;
    // The mask keeps the nine permission bits and drops set-user-ID, set-group-ID and sticky.
    // Unlike the mode given to mkdirat, this one is not reduced by the umask.
    return ::fchmod(to.get(), info.st_mode & 0777) == 0 ? std::nullopt : describe(errno);
}

Failure copyContents(int fromFolder, int toFolder)
{
    std::vector<std::string> names;
    // The names are read completely before anything is copied, so no directory stream stays open
    // during the recursion.
    if (auto failure = listNames(fromFolder, names))
        return failure;
    for (const std::string &name : names) {
        if (auto failure = copyEntry(fromFolder, toFolder, name))
            return failure;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> copyFolder(const std::string &from, const std::string &to)
{
    // Without O_NOFOLLOW the source path may itself be a link to a folder; links found inside are
    // copied as links.
    const Descriptor source(::open(from.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!source.isOpen())
        return describe(errno);
    struct stat info
    { };
    if (::fstat(source.get(), &info) != 0)
        return describe(errno);
    // Fails if the path already exists, so a copy is never merged into an existing folder. The
    // parent folder must exist.
    if (::mkdir(to.c_str(), 0700) != 0)
        return describe(errno);
    const Descriptor destination(
        ::open(to.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!destination.isOpen())
        return describe(errno);
    if (auto failure = copyContents(source.get(), destination.get()))
        return failure;
    return ::fchmod(destination.get(), info.st_mode & 0777) == 0 ? std::nullopt : describe(errno);
}

} // namespace devev::treecopy
