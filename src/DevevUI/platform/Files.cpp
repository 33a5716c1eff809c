#include "platform/Files.h"

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QStringDecoder>

namespace devev::platform {

namespace {

QString describeErrno(int error)
{
    return QString::fromStdString(std::generic_category().message(error));
}

std::string nativePath(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd)
        : fd_(fd)
    { }
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;

    int get() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }
    void reset(int fd)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }
    // Closes now and reports the error close() gives (network file systems report late write
    // errors there).
    int closeReportingError()
    {
        const int result = ::close(fd_);
        fd_ = -1;
        return result == 0 ? 0 : errno;
    }

private:
    int fd_;
};

int writeAll(int fd, const char *data, qsizetype size)
{
    while (size > 0) {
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

QString temporarySibling(const QString &path)
{
    const QFileInfo info(path);
    const auto random = QRandomGenerator::global()->generate64();
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QLatin1Char('.')
           + QString::number(random, 36) + QStringLiteral(".tmp");
}

FileIdentity identityOf(const struct stat &info)
{
    return FileIdentity{
        static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
        static_cast<std::int64_t>(info.st_size), static_cast<std::int64_t>(info.st_mtim.tv_sec),
        static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
}

void syncFolderOf(const std::string &path)
{
    const std::string folder = std::filesystem::path(path).parent_path().string();
    const FileDescriptor fd(
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.isOpen())
        ::fsync(fd.get()); // durability of the rename only; the data are already on the disk
}

} // namespace

Expected<QByteArray, ReadFailure> readWholeFile(const QString &path)
{
    const std::string native = nativePath(path);
    FileDescriptor fd(::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.isOpen()) {
        const int error = errno;
        const auto kind = (error == ENOENT || error == ENOTDIR) ? ReadFailure::Kind::missing
                                                                : ReadFailure::Kind::unreadable;
        return fail(ReadFailure{kind, describeErrno(error)});
    }
    struct stat info
    { };
    if (::fstat(fd.get(), &info) != 0)
        return fail(ReadFailure{ReadFailure::Kind::unreadable, describeErrno(errno)});
    if (S_ISDIR(info.st_mode))
        return fail(ReadFailure{ReadFailure::Kind::unreadable, describeErrno(EISDIR)});
    if (!S_ISREG(info.st_mode))
        return fail(ReadFailure{ReadFailure::Kind::unreadable, describeErrno(EINVAL)});

    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return fail(ReadFailure{ReadFailure::Kind::unreadable, describeErrno(errno)});
        }
        if (count == 0)
            break;
        bytes.append(buffer, count);
    }
    return bytes;
}

Expected<QString, ReadFailure> readUtf8File(const QString &path)
{
    auto bytes = readWholeFile(path);
    if (!bytes)
        return bytes.failure();
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless
                                                     | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder(*bytes);
    if (decoder.hasError())
        return fail(ReadFailure{ReadFailure::Kind::notUtf8,
                                QStringLiteral("The file is not valid UTF-8 text")});
    return text;
}

FileFailure writeFileAtomically(const QString &path, const QByteArray &bytes, FileIdentity *written)
{
    const std::string destination = nativePath(path);

    std::string temporary;
    FileDescriptor fd(-1);
    for (int attempt = 0; attempt < 8 && !fd.isOpen(); ++attempt) {
        temporary = nativePath(temporarySibling(path));
        fd.reset(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (!fd.isOpen() && errno != EEXIST)
            return describeErrno(errno);
    }
    if (!fd.isOpen())
        return describeErrno(EEXIST);

    auto fail = [&](int error) -> FileFailure {
        ::unlink(temporary.c_str());
        return describeErrno(error);
    };

    if (const int error = writeAll(fd.get(), bytes.constData(), bytes.size()))
        return fail(error);
    struct stat existing
    { };
    if (::stat(destination.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        ::fchmod(fd.get(), existing.st_mode & 07777);
    if (::fsync(fd.get()) != 0)
        return fail(errno);
    struct stat finished
    { };
    if (written != nullptr && ::fstat(fd.get(), &finished) != 0)
        return fail(errno);
    if (const int error = fd.closeReportingError())
        return fail(error);
    if (::rename(temporary.c_str(), destination.c_str()) != 0)
        return fail(errno);
    syncFolderOf(destination);
    if (written != nullptr)
        *written = identityOf(finished);
    return std::nullopt;
}

FileFailure createFolderPath(const QString &path)
{
    std::error_code error;
    std::filesystem::create_directories(nativePath(path), error);
    if (error)
        return QString::fromStdString(error.message());
    return std::nullopt;
}

FileFailure keepUnreadableCopy(const QString &path, const QByteArray &bytes, Instant when)
{
    const auto milliseconds = static_cast<qint64>(std::floor(when.secondsSince1970 * 1000));
    const QString stamp = QLocale::c().toString(
        QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC), QStringLiteral("yyyyMMdd-HHmmss"));
    const QString base = path + QStringLiteral(".unreadable-") + stamp;
    for (int attempt = 1; attempt < 1000; ++attempt) {
        const QString aside
            = attempt == 1 ? base : base + QLatin1Char('-') + QString::number(attempt);
        const std::string native = nativePath(aside);
        FileDescriptor fd(::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!fd.isOpen()) {
            if (errno == EEXIST)
                continue;
            return describeErrno(errno);
        }
        int error = writeAll(fd.get(), bytes.constData(), bytes.size());
        if (error == 0 && ::fsync(fd.get()) != 0)
            error = errno;
        if (error == 0)
            error = fd.closeReportingError();
        if (error != 0) {
            ::unlink(native.c_str());
            return describeErrno(error);
        }
        return std::nullopt;
    }
    return describeErrno(EEXIST);
}

bool somethingExistsAt(const QString &path)
{
    struct stat info
    { };
    return ::lstat(nativePath(path).c_str(), &info) == 0;
}

std::optional<FileIdentity> fileIdentity(const QString &path)
{
    struct stat info
    { };
    if (::stat(nativePath(path).c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return identityOf(info);
}

} // namespace devev::platform
