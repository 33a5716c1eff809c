#pragma once

#include "platform/Files.h"

#include <sys/stat.h>
#include <utility>

// The pieces every file reader and writer of the platform layer shares: a descriptor that closes
// itself, whole writes through the fault seam, and bounded reads of an open descriptor.
namespace devev::platform::fileio {

class Descriptor
{
public:
    explicit Descriptor(int fd)
        : fd_(fd)
    { }
    ~Descriptor();
    Descriptor(Descriptor &&other) noexcept
        : fd_(std::exchange(other.fd_, -1))
    { }
    Descriptor &operator=(Descriptor &&other) noexcept;
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int get() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }
    // Closes now and gives the error close() reports (network file systems report late write
    // errors there), or 0.
    int closeReportingError();

private:
    int fd_;
};

// The system's words for an error number.
QString describeErrno(int error);

// Writes all the bytes, each write passing the fault seam; 0 or the error.
int writeAll(int fd, const char *data, qsizetype size);

FileIdentity identityOf(const struct stat &info);

// Why an open failed, as a reader is told: missing, unreadable, or (with `withinAFolder`) a link
// that leads out of the folder it was opened within.
ReadFailure openFailure(int error, bool withinAFolder);

// The size of the open file when it is a regular file; why not otherwise.
Expected<qint64, ReadFailure> regularFileSize(int fd);

// Up to `length` bytes from the descriptor's current position, in room for the `expected` bytes
// the file held when opened: a long sheet's bytes are held once, without the slack of growing.
Expected<QByteArray, ReadFailure> readUpTo(int fd, qint64 length, qint64 expected);

// The whole of an open regular file of `size` bytes when it holds at most `largest`; tooLarge
// otherwise, with nothing read.
Expected<QByteArray, ReadFailure> readWhole(int fd, qint64 size, qint64 largest);

} // namespace devev::platform::fileio
