/*
 * Wraps POSIX descriptors and turns their errors into the results that readers and writers pass
 * on. A reader opens a file, has regularFileSize check the open descriptor, then hands that size
 * to readWhole or readUpTo. Checking the descriptor and not the path means the file that was
 * checked is the file that is read.
 */
#include "platform/FileReading.h"

#include "platform/FileSystemFaults.h"
#include "platform/OpenWithin.h"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <unistd.h>

namespace devev::platform::fileio {

Descriptor::~Descriptor()
{
    if (fd_ >= 0)
        ::close(fd_);
}

Descriptor &Descriptor::operator=(Descriptor &&other) noexcept
{
    // Moving onto itself must not close the descriptor it is about to keep.
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

int Descriptor::closeReportingError()
{
    const int result = ::close(fd_);
    // Forgotten even when close fails: Linux has released the number by then, and a second close
    // in the destructor could hit a file opened since under the same number.
    fd_ = -1;
    return result == 0 ? 0 : errno;
}

QString describeErrno(int error)
{
    return QString::fromStdString(std::generic_category().message(error));
}

int writeAll(int fd, const char *data, qsizetype size)
{
    // A write may take only part of the bytes, so the loop goes on from where it stopped. Each
    // round, also one repeated after EINTR, passes the fault seam and counts as a change of its
    // own.
    while (size > 0) {
        if (!faults::changeGoesAhead())
            return errno;
        const ssize_t written = ::write(fd, data, static_cast<size_t>(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += written;
        size -= written;
    }
    return 0;
}

FileIdentity identityOf(const struct stat &info)
{
    // Device and inode tell which file it is; size and modification time tell whether its contents
    // may have changed.
    return FileIdentity{
        static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
        static_cast<std::int64_t>(info.st_size), static_cast<std::int64_t>(info.st_mtim.tv_sec),
        static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
}

ReadFailure openFailure(int error, bool withinAFolder)
{
    // Asked first, so that a link leading out is not reported as a plain unreadable file.
    if (withinAFolder && leadsOut(error))
        return ReadFailure{ReadFailure::Kind::outside,
                           QStringLiteral("A link leads out of the data folder")};
    // ENOTDIR means a file stands where the path needs a folder, so nothing can exist at that path
    // either.
    const auto kind = (error == ENOENT || error == ENOTDIR) ? ReadFailure::Kind::missing
                                                            : ReadFailure::Kind::unreadable;
    return ReadFailure{kind, describeErrno(error)};
}

Expected<qint64, ReadFailure> regularFileSize(int fd)
{
    struct stat info
    { };
    if (::fstat(fd, &info) != 0)
        return fail(ReadFailure{ReadFailure::Kind::unreadable, describeErrno(errno)});
    // Opening a folder for reading succeeds, so it has to be caught here.
    if (S_ISDIR(info.st_mode))
        return fail(ReadFailure{ReadFailure::Kind::unreadable, describeErrno(EISDIR)});
    // A pipe, a device or a socket is never read: it may never end, or never answer.
    if (!S_ISREG(info.st_mode))
        return fail(ReadFailure{ReadFailure::Kind::unreadable, describeErrno(EINVAL)});
    return static_cast<qint64>(info.st_size);
}

Expected<QByteArray, ReadFailure> readUpTo(int fd, qint64 length, qint64 expected)
{
    QByteArray bytes;
    // The expected size only reserves room and may be out of date; the clamp keeps it from
    // reserving more than the limit.
    bytes.reserve(std::clamp<qint64>(expected, 0, length));
    char buffer[65536];
    while (bytes.size() < length) {
        const auto wanted
            = static_cast<size_t>(std::min<qint64>(sizeof buffer, length - bytes.size()));
        const ssize_t count = ::read(fd, buffer, wanted);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return fail(ReadFailure{ReadFailure::Kind::unreadable, describeErrno(errno)});
        }
        // The file ended before the limit: the shorter result is a success.
        if (count == 0)
            break;
        bytes.append(buffer, count);
    }
    return bytes;
}

Expected<QByteArray, ReadFailure> readWhole(int fd, qint64 size, qint64 largest)
{
    const ReadFailure tooLarge{ReadFailure::Kind::tooLarge, describeErrno(EFBIG)};
    if (size > largest)
        return fail(tooLarge);
    // One byte more than allowed tells a file that grew since it was opened.
    auto bytes = readUpTo(fd, largest + 1, size);
    if (bytes && bytes->size() > largest)
        return fail(tooLarge);
    return bytes;
}

} // namespace devev::platform::fileio
