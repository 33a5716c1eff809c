#include "platform/Files.h"

#include "platform/FileSystemFaults.h"
#include "platform/OpenWithin.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringDecoder>

namespace devev::platform {

namespace {

QString describeErrno(int error)
{
    return QString::fromStdString(std::generic_category().message(error));
}

// Why a file could not be opened within a folder: the system's words, but for a way that leads out
// of the folder, which the system would call a cross-device link.
QString describeOpenFailure(int error, const QString &within)
{
    if (!within.isEmpty() && leadsOut(error))
        return QStringLiteral("A link leads out of the data folder");
    return describeErrno(error);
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
    int release() { return std::exchange(fd_, -1); }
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

// Renames without ever replacing what stands at the new name; 0 or the error.
int renameWithoutReplacing(const std::string &from, const std::string &to)
{
    if (renameEntryWithFlags(from, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return errno;
    // A file system that cannot be asked so: a second name, which fails where one exists, then
    // the first name goes; without links, a look first.
    if (linkEntry(from, to) == 0) {
        removeEntry(from);
        return 0;
    }
    if (errno == EEXIST)
        return EEXIST;
    struct stat standing
    { };
    if (::lstat(to.c_str(), &standing) == 0)
        return EEXIST;
    return renameEntry(from, to) == 0 ? 0 : errno;
}

bool cannotSwap(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

void syncFolderOf(const std::string &path)
{
    const std::string folder = std::filesystem::path(path).parent_path().string();
    const FileDescriptor fd(
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.isOpen() && faults::changeGoesAhead())
        ::fsync(fd.get()); // durability of the rename only; the data are already on the disk
}

} // namespace

namespace {

// An open regular file with its size, or why it cannot be read.
Expected<std::pair<int, qint64>, ReadFailure> openRegularFile(const QString &path,
                                                              const QString &within)
{
    FileDescriptor fd(openWithin(path, within, O_RDONLY | O_NONBLOCK));
    if (!fd.isOpen()) {
        const int error = errno;
        auto kind = (error == ENOENT || error == ENOTDIR) ? ReadFailure::Kind::missing
                                                          : ReadFailure::Kind::unreadable;
        if (!within.isEmpty() && leadsOut(error))
            kind = ReadFailure::Kind::outside;
        return fail(ReadFailure{kind, describeOpenFailure(error, within)});
    }
    struct stat info
    { };
    if (::fstat(fd.get(), &info) != 0)
        return fail(ReadFailure{ReadFailure::Kind::unreadable, describeErrno(errno)});
    if (S_ISDIR(info.st_mode))
        return fail(ReadFailure{ReadFailure::Kind::unreadable, describeErrno(EISDIR)});
    if (!S_ISREG(info.st_mode))
        return fail(ReadFailure{ReadFailure::Kind::unreadable, describeErrno(EINVAL)});
    return std::make_pair(fd.release(), static_cast<qint64>(info.st_size));
}

// Up to `length` bytes from the descriptor's current position, in room for the `expected` bytes
// the file held when opened: a long sheet's bytes are held once, without the slack of growing.
Expected<QByteArray, ReadFailure> readUpTo(int fd, qint64 length, qint64 expected)
{
    QByteArray bytes;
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
        if (count == 0)
            break;
        bytes.append(buffer, count);
    }
    return bytes;
}

ReadFailure tooLarge()
{
    return ReadFailure{ReadFailure::Kind::tooLarge, describeErrno(EFBIG)};
}

} // namespace

Expected<QByteArray, ReadFailure> readWholeFile(const QString &path, qint64 largest,
                                                const QString &within)
{
    auto opened = openRegularFile(path, within);
    if (!opened)
        return opened.failure();
    const FileDescriptor fd(opened->first);
    if (opened->second > largest)
        return fail(tooLarge());
    // One byte more than allowed tells a file that grew since it was opened.
    auto bytes = readUpTo(fd.get(), largest + 1, opened->second);
    if (bytes && bytes->size() > largest)
        return fail(tooLarge());
    return bytes;
}

Expected<FileBeginning, ReadFailure> readFileBeginning(const QString &path, qint64 length,
                                                       const QString &within)
{
    auto opened = openRegularFile(path, within);
    if (!opened)
        return opened.failure();
    const FileDescriptor fd(opened->first);
    auto bytes = readUpTo(fd.get(), length, opened->second);
    if (!bytes)
        return bytes.failure();
    return FileBeginning{std::move(*bytes), opened->second};
}

Expected<QString, ReadFailure> decodeUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless
                                                     | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return fail(ReadFailure{ReadFailure::Kind::notUtf8,
                                QStringLiteral("The file is not valid UTF-8 text")});
    return text;
}

Expected<QString, ReadFailure> readUtf8File(const QString &path, qint64 largest,
                                            const QString &within)
{
    auto bytes = readWholeFile(path, largest, within);
    if (!bytes)
        return bytes.failure();
    return decodeUtf8(*bytes);
}

Expected<StagedFile, QString> StagedFile::write(const QString &destination, const QByteArray &bytes,
                                                const QString &within)
{
    const std::string target = nativePath(destination);

    std::string temporary;
    FileDescriptor fd(-1);
    for (int attempt = 0; attempt < 8 && !fd.isOpen(); ++attempt) {
        const QString sibling = temporarySibling(destination);
        temporary = nativePath(sibling);
        fd.reset(faults::changeGoesAhead()
                     ? openWithin(sibling, within, O_WRONLY | O_CREAT | O_EXCL, 0666)
                     : -1);
        if (!fd.isOpen() && errno == EIO)
            return fail(describeErrno(EIO));
        if (!fd.isOpen() && errno != EEXIST)
            return fail(describeOpenFailure(errno, within));
    }
    if (!fd.isOpen())
        return fail(describeErrno(EEXIST));

    auto failWith = [&](int error) -> Unexpected<QString> {
        removeEntry(temporary);
        return fail(describeErrno(error));
    };

    if (const int error = writeAll(fd.get(), bytes.constData(), bytes.size()))
        return failWith(error);
    // Only the reading and writing bits of the user's own file carry over: a link's target, or a
    // file another account left there with any bits it likes, must not make the new file
    // executable, set-ID or open to everyone.
    struct stat existing
    { };
    if (::lstat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)
        && existing.st_uid == ::geteuid())
        ::fchmod(fd.get(), existing.st_mode & 0666);
    if (!faults::changeGoesAhead() || ::fsync(fd.get()) != 0)
        return failWith(errno);
    faults::keepTimesAsTheFileSystemDoes(fd.get());
    struct stat finished
    { };
    if (::fstat(fd.get(), &finished) != 0)
        return failWith(errno);
    if (const int error = fd.closeReportingError())
        return failWith(error);
    return StagedFile(QFile::decodeName(temporary.c_str()), destination, identityOf(finished));
}

StagedFile::StagedFile(StagedFile &&other) noexcept
    : path_(std::move(other.path_))
    , destination_(std::move(other.destination_))
    , identity_(other.identity_)
    , staged_(std::exchange(other.staged_, false))
{ }

StagedFile::~StagedFile()
{
    if (staged_)
        removeEntry(nativePath(path_));
}

Expected<std::optional<StagedFile::Displaced>, QString> StagedFile::putInPlace()
{
    const std::string staged = nativePath(path_);
    const std::string target = nativePath(destination_);
    auto placed = [&]() {
        staged_ = false;
        syncFolderOf(target);
    };
    const int noReplaceError = renameWithoutReplacing(staged, target);
    if (noReplaceError == 0) {
        placed();
        return std::optional<Displaced>();
    }
    struct stat standing
    { };
    if (::lstat(target.c_str(), &standing) == 0 && S_ISDIR(standing.st_mode))
        return fail(describeErrno(EISDIR));
    if (noReplaceError == EEXIST) {
        if (renameEntryWithFlags(staged, target, RENAME_EXCHANGE) == 0) {
            struct stat swapped
            { };
            if (::lstat(staged.c_str(), &swapped) == 0 && S_ISDIR(swapped.st_mode)) {
                // A folder took the file's place in between: it goes back where it stood.
                renameEntryWithFlags(staged, target, RENAME_EXCHANGE);
                return fail(describeErrno(EISDIR));
            }
            placed();
            return std::optional<Displaced>(Displaced{path_, fileIdentity(path_)});
        }
        if (!cannotSwap(errno))
            return fail(describeErrno(errno));
    } else {
        return fail(describeErrno(noReplaceError));
    }
    return putInPlaceWithoutSwapping();
}

Expected<std::optional<StagedFile::Displaced>, QString> StagedFile::putInPlaceWithoutSwapping()
{
    const std::string staged = nativePath(path_);
    const std::string target = nativePath(destination_);
    std::optional<QString> aside;
    // Puts what was moved aside back where it stood, when nothing took its place meanwhile.
    auto putBack = [&] {
        if (aside)
            renameWithoutReplacing(nativePath(*aside), target);
    };
    for (int attempt = 0; attempt < 8; ++attempt) {
        // A plain rename moves whatever stands there in one step, so nothing that stood there can
        // be lost; its new name is fresh, so that nothing stood there either.
        const QString name = temporarySibling(destination_);
        if (renameEntry(target, nativePath(name)) == 0) {
            aside = name;
            struct stat moved
            { };
            if (::lstat(nativePath(name).c_str(), &moved) == 0 && S_ISDIR(moved.st_mode)) {
                // A folder took the file's place in between: it goes back where it stood.
                putBack();
                return fail(describeErrno(EISDIR));
            }
        } else if (errno != ENOENT) {
            const int error = errno;
            putBack();
            return fail(describeErrno(error));
        }
        const int error = renameWithoutReplacing(staged, target);
        if (error == 0) {
            staged_ = false;
            syncFolderOf(target);
            if (!aside)
                return std::optional<Displaced>();
            return std::optional<Displaced>(Displaced{*aside, fileIdentity(*aside)});
        }
        if (error != EEXIST) {
            putBack();
            return fail(describeErrno(error));
        }
        // Another program renamed its file in between: it is moved aside in turn. The one moved
        // aside before stays under its temporary name, where the next start finds it.
    }
    return fail(describeErrno(EEXIST));
}

FileFailure StagedFile::replaceDestination()
{
    const std::string target = nativePath(destination_);
    if (renameEntry(nativePath(path_), target) != 0)
        return describeErrno(errno);
    staged_ = false;
    syncFolderOf(target);
    return std::nullopt;
}

FileFailure StagedFile::moveTo(const QString &path)
{
    if (const int error = renameWithoutReplacing(nativePath(path_), nativePath(path)))
        return describeErrno(error);
    staged_ = false;
    syncFolderOf(nativePath(path));
    return std::nullopt;
}

FileFailure exchangeFiles(const QString &first, const QString &second)
{
    if (renameEntryWithFlags(nativePath(first), nativePath(second), RENAME_EXCHANGE) != 0)
        return describeErrno(errno);
    return std::nullopt;
}

FileFailure writeFileAtomically(const QString &path, const QByteArray &bytes, FileIdentity *written,
                                const QString &within)
{
    auto staged = StagedFile::write(path, bytes, within);
    if (!staged)
        return staged.error();
    if (auto failure = staged->replaceDestination())
        return failure;
    if (written != nullptr)
        *written = staged->identity();
    return std::nullopt;
}

std::optional<QString> temporaryFileDestination(const QString &fileName)
{
    static const QRegularExpression pattern(QStringLiteral("^\\.(.+)\\.[0-9a-z]{1,13}\\.tmp$"));
    const auto match = pattern.match(fileName);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

std::vector<LeftoverFile>
leftoverTemporaries(const QString &folder,
                    const std::function<bool(const QString &destinationName)> &isOwn)
{
    std::vector<std::pair<struct timespec, LeftoverFile>> found;
    const FileDescriptor fd(::open(nativePath(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.isOpen())
        return {};
    // The listing takes a descriptor of its own; this one stays for the looks at each file.
    const int listed = ::dup(fd.get());
    DIR *entries = listed < 0 ? nullptr : ::fdopendir(listed);
    if (!entries) {
        if (listed >= 0)
            ::close(listed);
        return {};
    }
    while (const dirent *entry = ::readdir(entries)) {
        const QString name = QFile::decodeName(entry->d_name);
        const auto destination = temporaryFileDestination(name);
        if (!destination || !isOwn(*destination))
            continue;
        struct stat info
        { };
        // Looked at through the folder, without following a link; only a regular file counts.
        if (::fstatat(fd.get(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0
            || !S_ISREG(info.st_mode))
            continue;
        found.emplace_back(info.st_mtim, LeftoverFile{folder + QLatin1Char('/') + name,
                                                      folder + QLatin1Char('/') + *destination,
                                                      static_cast<std::int64_t>(info.st_size)});
    }
    ::closedir(entries);
    std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) {
        if (a.first.tv_sec != b.first.tv_sec)
            return a.first.tv_sec < b.first.tv_sec;
        if (a.first.tv_nsec != b.first.tv_nsec)
            return a.first.tv_nsec < b.first.tv_nsec;
        return a.second.path < b.second.path;
    });
    std::vector<LeftoverFile> leftovers;
    leftovers.reserve(found.size());
    for (auto &[modified, leftover] : found)
        leftovers.push_back(std::move(leftover));
    return leftovers;
}

bool sameContents(const QString &first, const QString &second, const QString &within)
{
    // A missing file reads as no bytes, as a sheet never written does.
    auto open = [&](const QString &path) -> std::optional<std::pair<int, qint64>> {
        auto opened = openRegularFile(path, within);
        if (opened)
            return *opened;
        if (opened.error().kind == ReadFailure::Kind::missing)
            return std::make_pair(-1, qint64(0));
        return std::nullopt;
    };
    const auto a = open(first);
    const FileDescriptor aFd(a ? a->first : -1);
    const auto b = open(second);
    const FileDescriptor bFd(b ? b->first : -1);
    if (!a || !b || a->second != b->second)
        return false;
    if (a->second == 0)
        return true;
    if (!aFd.isOpen() || !bFd.isOpen())
        return false;
    for (;;) {
        auto left = readUpTo(aFd.get(), 65536, 65536);
        auto right = readUpTo(bFd.get(), 65536, 65536);
        if (!left || !right || *left != *right)
            return false;
        if (left->isEmpty())
            return true;
    }
}

void removeRegularFile(const QString &path)
{
    const std::string native = nativePath(path);
    struct stat info
    { };
    if (::lstat(native.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        removeEntry(native);
}

FileFailure createFolderPath(const QString &path)
{
    if (!faults::changeGoesAhead())
        return describeErrno(EIO);
    std::error_code error;
    std::filesystem::create_directories(nativePath(path), error);
    if (error)
        return QString::fromStdString(error.message());
    return std::nullopt;
}

namespace {

// "<path>.unreadable-<UTC time>", then with "-2", "-3"... for the attempts after the first.
QString unreadableName(const QString &path, Instant when, int attempt)
{
    const auto milliseconds = static_cast<qint64>(std::floor(when.secondsSince1970 * 1000));
    const QString stamp = QLocale::c().toString(
        QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC), QStringLiteral("yyyyMMdd-HHmmss"));
    const QString base = path + QStringLiteral(".unreadable-") + stamp;
    return attempt == 1 ? base : base + QLatin1Char('-') + QString::number(attempt);
}

} // namespace

FileFailure moveUnreadableAside(const QString &path, const QString &namedAfter, Instant when)
{
    const std::string native = nativePath(path);
    for (int attempt = 1; attempt < 1000; ++attempt) {
        const std::string aside = nativePath(unreadableName(namedAfter, when, attempt));
        const int error = renameWithoutReplacing(native, aside);
        if (error == 0)
            return std::nullopt;
        if (error != EEXIST)
            return describeErrno(error);
    }
    return describeErrno(EEXIST);
}

FileFailure keepUnreadableCopy(const QString &path, const QByteArray &bytes, Instant when)
{
    for (int attempt = 1; attempt < 1000; ++attempt) {
        const std::string native = nativePath(unreadableName(path, when, attempt));
        FileDescriptor fd(faults::changeGoesAhead() ? ::open(
                              native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)
                                                    : -1);
        if (!fd.isOpen()) {
            if (errno == EEXIST)
                continue;
            return describeErrno(errno);
        }
        int error = writeAll(fd.get(), bytes.constData(), bytes.size());
        if (error == 0 && (!faults::changeGoesAhead() || ::fsync(fd.get()) != 0))
            error = errno;
        if (error == 0)
            error = fd.closeReportingError();
        if (error != 0) {
            removeEntry(native);
            return describeErrno(error);
        }
        return std::nullopt;
    }
    return describeErrno(EEXIST);
}

FileFailure linkOrCopyFile(const QString &from, const QString &to, const QString &within)
{
    const std::string source = nativePath(from);
    const std::string target = nativePath(to);
    // A second name of a link is a link (the name is never followed), which is read as any other.
    if (linkEntry(source, target) == 0)
        return std::nullopt;
    if (errno == EEXIST)
        return describeErrno(EEXIST);
    return copyToNewFile(from, to, within);
}

FileFailure copyToNewFile(const QString &from, const QString &to, const QString &within)
{
    auto opened = openRegularFile(from, within);
    if (!opened)
        return opened.error().description;
    const FileDescriptor source(opened->first);
    FileDescriptor target(
        faults::changeGoesAhead() ? openWithin(to, within, O_WRONLY | O_CREAT | O_EXCL, 0666) : -1);
    if (!target.isOpen())
        return describeOpenFailure(errno, within);
    auto failWith = [&](int error) -> FileFailure {
        target.reset(-1);
        removeEntry(nativePath(to));
        return describeErrno(error);
    };
    bool inKernel = true;
    char buffer[65536];
    for (;;) {
        ssize_t count = -1;
        if (inKernel) {
            if (!faults::changeGoesAhead())
                return failWith(errno);
            count = ::copy_file_range(source.get(), nullptr, target.get(), nullptr, 1 << 30, 0);
            if (count < 0
                && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL)) {
                inKernel = false;
                continue;
            }
        } else {
            count = ::read(source.get(), buffer, sizeof buffer);
            if (count > 0) {
                if (const int error = writeAll(target.get(), buffer, count))
                    return failWith(error);
            }
        }
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return failWith(errno);
        }
        if (count == 0)
            break;
    }
    if (const int error = target.closeReportingError())
        return failWith(error);
    return std::nullopt;
}

FileFailure moveWithoutReplacing(const QString &from, const QString &to)
{
    if (const int error = renameWithoutReplacing(nativePath(from), nativePath(to)))
        return describeErrno(error);
    return std::nullopt;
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
