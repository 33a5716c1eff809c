/*
 * Works on the entries of a folder through a descriptor held open on it, so each step names an
 * entry relative to that folder and not by a full path. On top of that stands a staged write: the
 * bytes go to a temporary file beside the destination, are flushed and closed, and only then
 * moved, swapped or renamed into place. The temporary name carries hashes of the new content and,
 * when the caller gives one, of the content replaced, from which the leftover functions at the end
 * work out what an interrupted write left behind. Folder operations return 0 or an errno value.
 */
#include "platform/Folder.h"

#include "platform/FileReading.h"
#include "platform/FileSystemFaults.h"
#include "platform/OpenWithin.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace devev::platform {

namespace {

std::string native(const QString &name)
{
    return QFile::encodeName(name).toStdString();
}

// A link shows up as one only when the mode comes from a look that does not follow links, so the
// callers pass AT_SYMLINK_NOFOLLOW to fstatat.
EntryKind kindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return EntryKind::file;
    if (S_ISDIR(mode))
        return EntryKind::folder;
    if (S_ISLNK(mode))
        return EntryKind::link;
    return EntryKind::other;
}

// Tells "this rename flag is not supported here" from a real failure of the rename, so that
// callers take their slower path only in the first case.
bool refusesFlags(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// An open regular file beneath the folder with its size, or why it cannot be read. Opened without
// waiting: a pipe in a file's place never blocks the caller.
Expected<std::pair<int, qint64>, ReadFailure> openRegular(int folder, const QString &relative)
{
    // errno must be read straight after the open, before another call can change it.
    fileio::Descriptor fd(openBeneath(folder, native(relative), O_RDONLY | O_NONBLOCK | O_NOCTTY));
    if (!fd.isOpen())
        return fail(fileio::openFailure(errno, true));
    auto size = fileio::regularFileSize(fd.get());
    if (!size)
        return size.failure();
    // The descriptor leaves its guard here and belongs to the caller, who has to wrap it in a
    // Descriptor again at once or it stays open.
    return std::make_pair(fd.release(), *size);
}

// Renames without ever replacing what stands at the new name; 0 or the error.
int renameWithoutReplacing(int fromFolder, const std::string &from, int toFolder,
                           const std::string &to)
{
    if (renameEntryAt(fromFolder, from, toFolder, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (!refusesFlags(errno))
        return errno;
    // A file system that cannot be asked so: a second name, which fails where one exists, then
    // the first name goes; without links, a look first.
    if (linkEntryAt(fromFolder, from, toFolder, to) == 0) {
        // Linking first and removing second keeps the file under at least one name at every
        // moment; the other order could lose it.
        removeEntryAt(fromFolder, from);
        return 0;
    }
    if (errno == EEXIST)
        return EEXIST;
    // Reached when the link failed for a reason other than a taken name, for instance because the
    // entry is a folder, which cannot have a second hard link.
    struct stat standing
    { };
    if (::fstatat(toFolder, to.c_str(), &standing, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    return renameEntryAt(fromFolder, from, toFolder, to, 0) == 0 ? 0 : errno;
}

QString randomPart()
{
    // 2176782336 is 36 to the power of 6, so the number has one to six digits from 0-9 and a-z. It
    // is not padded: 35 gives "z". parseTemporaryName accepts one to thirteen such digits here.
    return QString::number(QRandomGenerator::global()->generate64() % 2176782336ULL,
                           36); // 6 digits
}

} // namespace

QString describeFolderError(FolderError error)
{
    if (leadsOut(error))
        return QStringLiteral("A link leads out of the data folder");
    return fileio::describeErrno(error);
}

// ---- The folder -------------------------------------------------------------------------------

Folder::~Folder()
{
    if (fd_ >= 0)
        ::close(fd_);
}

// The source is left with -1, so its destructor closes nothing and the descriptor has one owner.
Folder::Folder(Folder &&other) noexcept
    : fd_(std::exchange(other.fd_, -1))
    , path_(std::move(other.path_))
{ }

Folder &Folder::operator=(Folder &&other) noexcept
{
    // Without this check, assigning a folder to itself would close the descriptor it is about to
    // keep.
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

// Links on the way are followed here, unlike in sub(). O_DIRECTORY makes the open fail when
// something other than a folder stands at the path.
Expected<Folder, FolderError> Folder::openPath(const QString &path, bool make)
{
    const std::string where = native(path);
    int fd = ::open(where.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && make) {
        if (!faults::changeGoesAhead())
            return fail(EIO);
        // The error object only keeps create_directories from throwing. Whether the folder is
        // there now is decided by the second open, whose errno is what the caller gets.
        std::error_code error;
        std::filesystem::create_directories(where, error);
        fd = ::open(where.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (fd < 0)
        return fail(errno);
    return Folder(fd, path);
}

Expected<Folder, FolderError> Folder::sub(const QString &name, bool make, bool *made) const
{
    // Cleared before anything can fail, so the caller can read it after every outcome. It becomes
    // true only when this call's own mkdirat made the folder.
    if (made)
        *made = false;
    const std::string entry = native(name);
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(fd_, entry.c_str(), flags);
    if (fd < 0 && errno == ENOENT && make) {
        if (!faults::changeGoesAhead())
            return fail(EIO);
        // EEXIST means that someone else made the entry since the first open. That is no failure:
        // the open below takes it if it is a folder, and `made` stays false.
        if (::mkdirat(fd_, entry.c_str(), 0777) == 0) {
            if (made)
                *made = true;
        } else if (errno != EEXIST) {
            return fail(errno);
        }
        fd = ::openat(fd_, entry.c_str(), flags);
    }
    if (fd < 0) {
        // A link there is "not a folder" to openat: it is told apart, as one never acted through.
        const int error = errno;
        // The error was copied before this line because kind() makes a system call of its own,
        // which can overwrite errno. A link is reported as ELOOP, and a plain file in the folder's
        // place keeps ENOTDIR.
        return fail(error == ENOTDIR && kind(name) == EntryKind::link ? ELOOP : error);
    }
    return Folder(fd, pathOf(name));
}

// Differs from sub() in leaving out O_NOFOLLOW, so a link to a folder is opened as the folder it
// points to. It never creates anything.
Expected<Folder, FolderError> Folder::subFollowingLinks(const QString &name) const
{
    const int fd = ::openat(fd_, native(name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return fail(errno);
    return Folder(fd, pathOf(name));
}

Folder Folder::duplicate() const
{
    // F_DUPFD_CLOEXEC sets close-on-exec on the copy, which a plain dup would leave unset. A
    // folder that is not open gives a copy that is not open either.
    return Folder(fd_ >= 0 ? ::fcntl(fd_, F_DUPFD_CLOEXEC, 0) : -1, path_);
}

QString Folder::pathOf(const QString &name) const
{
    // An empty name and "." both mean the folder itself. Otherwise exactly one slash is put
    // between: "/data" and "a" give "/data/a", and "/" and "a" give "/a".
    if (name.isEmpty() || name == QLatin1String("."))
        return path_;
    return path_.endsWith(QLatin1Char('/')) ? path_ + name : path_ + QLatin1Char('/') + name;
}

bool Folder::stillThere() const
{
    struct stat info
    { };
    // A removed folder stays usable through its open descriptor, but its link count drops to 0. A
    // folder that was only renamed or moved still counts as there.
    return fd_ >= 0 && ::fstat(fd_, &info) == 0 && info.st_nlink > 0;
}

EntryKind Folder::kind(const QString &name) const
{
    struct stat info
    { };
    // Any failure of the look gives `none`, not just a missing entry, so `none` is no proof that
    // the name is free.
    if (::fstatat(fd_, native(name).c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return EntryKind::none;
    return kindOf(info.st_mode);
}

std::optional<FileIdentity> Folder::identity(const QString &relative) const
{
    // O_PATH needs no read permission on the file itself, so a file that cannot be read still has
    // an identity. Type and identity come from one fstat on this descriptor and so describe the
    // same file.
    const fileio::Descriptor fd(openBeneath(fd_, native(relative), O_PATH));
    struct stat info
    { };
    if (!fd.isOpen() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return fileio::identityOf(info);
}

// Calls `take` once for each entry except "." and "..". The pointer is good only during the call,
// so `take` must copy the name. When the listing cannot be opened, `take` is not called, which
// looks the same as an empty folder.
void Folder::forEachName(const std::function<void(const char *name)> &take) const
{
    // The listing takes a descriptor of its own; this one stays for the looks at each entry.
    const int listed = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // On success the DIR owns the descriptor and closedir closes it. On failure it is still ours,
    // hence the separate close below.
    DIR *list = listed < 0 ? nullptr : ::fdopendir(listed);
    if (!list) {
        if (listed >= 0)
            ::close(listed);
        return;
    }
    while (const dirent *entry = ::readdir(list)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            take(entry->d_name);
    }
    ::closedir(list);
}

// Looks at every entry with a stat of its own. names() skips that, which makes it the cheaper
// choice when the names alone decide.
std::vector<Folder::Entry> Folder::entries() const
{
    std::vector<Entry> found;
    forEachName([&](const char *name) {
        struct stat info
        { };
        if (::fstatat(fd_, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            return; // gone meanwhile
        found.push_back(
            Entry{QFile::decodeName(name), kindOf(info.st_mode), fileio::identityOf(info)});
    });
    return found;
}

std::vector<QString> Folder::names() const
{
    std::vector<QString> found;
    forEachName([&](const char *name) { found.push_back(QFile::decodeName(name)); });
    return found;
}

std::optional<Folder::Entry> Folder::entry(const QString &name) const
{
    struct stat info
    { };
    if (::fstatat(fd_, native(name).c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return Entry{name, kindOf(info.st_mode), fileio::identityOf(info)};
}

Expected<QByteArray, ReadFailure> Folder::read(const QString &relative, qint64 largest) const
{
    auto opened = openRegular(fd_, relative);
    if (!opened)
        return opened.failure();
    const fileio::Descriptor fd(opened->first);
    // The size found at opening goes along with the limit, so the two can be compared before the
    // bytes are read.
    return fileio::readWhole(fd.get(), opened->second, largest);
}

Expected<FileBeginning, ReadFailure> Folder::readBeginning(const QString &relative,
                                                           qint64 length) const
{
    auto opened = openRegular(fd_, relative);
    if (!opened)
        return opened.failure();
    const fileio::Descriptor fd(opened->first);
    auto bytes = fileio::readUpTo(fd.get(), length, opened->second);
    if (!bytes)
        return bytes.failure();
    // `fileSize` is the size of the whole file, not of the bytes returned: with a length of 4096,
    // a file of 10000 bytes gives at most 4096 bytes and a size of 10000.
    return FileBeginning{std::move(*bytes), opened->second};
}

bool Folder::holds(const QString &relative, const QByteArray &bytes) const
{
    auto opened = openRegular(fd_, relative);
    if (!opened)
        return false;
    const fileio::Descriptor fd(opened->first);
    // Unequal sizes settle the answer without reading. The loop still checks the length, as the
    // file can grow or shrink while it is read.
    if (opened->second != bytes.size())
        return false;
    char piece[65536];
    qsizetype compared = 0;
    for (;;) {
        const ssize_t count = ::read(fd.get(), piece, sizeof piece);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return false;
        if (count == 0)
            return compared == bytes.size();
        // The length test has to come first: it keeps memcmp from reading past the end of `bytes`
        // when the file has grown.
        if (count > bytes.size() - compared
            || std::memcmp(piece, bytes.constData() + compared, static_cast<size_t>(count)) != 0)
            return false;
        compared += count;
    }
}

bool Folder::sameContents(const QString &first, const QString &second) const
{
    // A missing file reads as no bytes, as a sheet never written does.
    auto open = [&](const QString &relative) -> std::optional<std::pair<int, qint64>> {
        auto opened = openRegular(fd_, relative);
        if (opened)
            return *opened;
        if (opened.error().kind == ReadFailure::Kind::missing)
            return std::make_pair(-1, qint64(0));
        return std::nullopt;
    };
    const auto a = open(first);
    // Each descriptor gets its guard as soon as it is opened, so the first is closed even when the
    // second file cannot be opened.
    const fileio::Descriptor aFd(a ? a->first : -1);
    const auto b = open(second);
    const fileio::Descriptor bFd(b ? b->first : -1);
    if (!a || !b || a->second != b->second)
        return false;
    // Two empty files are equal, and so are an empty and a missing one, since a missing file
    // counts as size 0. Any other read failure has already given false above.
    if (a->second == 0)
        return true;
    if (!aFd.isOpen() || !bFd.isOpen())
        return false;
    for (;;) {
        // Both files advance piece by piece through their own read positions, so large files are
        // compared without being held in memory. Two empty pieces at once mean that both have
        // ended.
        auto left = fileio::readUpTo(aFd.get(), 65536, 65536);
        auto right = fileio::readUpTo(bFd.get(), 65536, 65536);
        if (!left || !right || *left != *right)
            return false;
        if (left->isEmpty())
            return true;
    }
}

FolderError Folder::rename(const QString &from, const QString &to) const
{
    struct stat standing
    { };
    // A plain rename lets a folder replace an empty folder, so a folder at the new name is refused
    // beforehand. A file or a link standing there is replaced.
    if (::fstatat(fd_, native(to).c_str(), &standing, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISDIR(standing.st_mode))
        return EISDIR;
    return renameEntryAt(fd_, native(from), fd_, native(to), 0) == 0 ? 0 : errno;
}

FolderError Folder::moveTo(const QString &from, const Folder &target, const QString &to) const
{
    return renameWithoutReplacing(fd_, native(from), target.fd_, native(to));
}

FolderError Folder::exchange(const QString &first, const QString &second) const
{
    // Both names must exist. The two entries trade places in one step, so neither name is ever
    // vacant in between.
    return renameEntryAt(fd_, native(first), fd_, native(second), RENAME_EXCHANGE) == 0 ? 0 : errno;
}

FolderError Folder::remove(const QString &name) const
{
    return removeEntryAt(fd_, native(name)) == 0 ? 0 : errno;
}

void Folder::removeRegularFile(const QString &name) const
{
    // A folder, a link or a missing entry is left alone without a word, and a failed removal is
    // not reported.
    if (kind(name) == EntryKind::file)
        removeEntryAt(fd_, native(name));
}

void Folder::removeEmptyFolder(const QString &name) const
{
    // AT_REMOVEDIR fails on a folder that still has entries, so such a folder stays with its
    // contents. The caller is not told.
    if (kind(name) == EntryKind::folder && faults::changeGoesAhead())
        ::unlinkat(fd_, native(name).c_str(), AT_REMOVEDIR);
}

FolderError Folder::linkOrCopy(const QString &from, const Folder &target, const QString &to) const
{
    // A second name of a link is a link (the name is never followed), which is read as any other.
    if (linkEntryAt(fd_, native(from), target.fd_, native(to)) == 0)
        return 0;
    // A taken name is final, since the copy would fail on it too. Every other reason, such as a
    // file system without hard links or a target on another one, leads to the copy.
    if (errno == EEXIST)
        return EEXIST;
    return copyToNew(from, target, to);
}

FolderError Folder::copyToNew(const QString &from, const Folder &target, const QString &to) const
{
    auto opened = openRegular(fd_, from);
    // The reason is narrowed to two codes: EXDEV for a file that a link leads out to, and EIO for
    // everything else, a missing file included.
    if (!opened)
        return opened.error().kind == ReadFailure::Kind::outside ? EXDEV : EIO;
    const fileio::Descriptor source(opened->first);
    const std::string name = native(to);
    // O_EXCL makes the open fail when anything stands at the name. The removals further down can
    // therefore only concern a file that this call created.
    fileio::Descriptor copy(
        faults::changeGoesAhead() ? ::openat(
            target.fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666)
                                  : -1);
    if (!copy.isOpen())
        return errno;
    // Takes the error as an argument, so errno is read before the close and the removal can change
    // it.
    auto failed = [&](int error) {
        copy.closeReportingError();
        removeEntryAt(target.fd_, name);
        return error;
    };
    bool inKernel = true;
    char buffer[65536];
    for (;;) {
        ssize_t count = -1;
        if (inKernel) {
            if (!faults::changeGoesAhead())
                return failed(errno);
            // With null offsets the kernel moves the read and write positions of both descriptors.
            // When it refuses partway, the read loop goes on from there and no byte is copied
            // twice or skipped. One call copies at most 1 GiB, so large files take several rounds.
            count = ::copy_file_range(source.get(), nullptr, copy.get(), nullptr, 1 << 30, 0);
            if (count < 0
                && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL)) {
                inKernel = false;
                continue;
            }
        } else {
            count = ::read(source.get(), buffer, sizeof buffer);
            if (count > 0) {
                if (const int error = fileio::writeAll(copy.get(), buffer, count))
                    return failed(error);
            }
        }
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return failed(errno);
        }
        // Both ways of copying return 0 at the end of the source, which is the only way out of the
        // loop without an error.
        if (count == 0)
            break;
    }
    // Some file systems report a failed write only when the file is closed, so the copy counts as
    // complete only after this.
    if (const int error = copy.closeReportingError()) {
        removeEntryAt(target.fd_, name);
        return error;
    }
    return 0;
}

FolderError Folder::writeNew(const QString &name, const QByteArray &bytes, bool private_) const
{
    const std::string target = native(name);
    // The modes are narrowed further by the process's umask. 0600 keeps the new file to its owner.
    fileio::Descriptor fd(faults::changeGoesAhead()
                              ? ::openat(fd_, target.c_str(),
                                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                         private_ ? 0600 : 0666)
                              : -1);
    if (!fd.isOpen())
        return errno;
    int error = fileio::writeAll(fd.get(), bytes.constData(), bytes.size());
    // Each step runs only when the one before succeeded, so the first error is the one returned.
    // The file is flushed before it is closed, and after any failure the partial file is removed.
    if (error == 0 && (!faults::changeGoesAhead() || ::fsync(fd.get()) != 0))
        error = errno;
    if (error == 0)
        error = fd.closeReportingError();
    if (error != 0) {
        removeEntryAt(fd_, target);
        return error;
    }
    return 0;
}

void Folder::sync() const
{
    // Durability of the folder's entries only; the files' data are on the disk already.
    const fileio::Descriptor fd(::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.isOpen() && faults::changeGoesAhead())
        ::fsync(fd.get());
}

namespace {

// "<name>.unreadable-<UTC time>", then with "-2", "-3"... for the attempts after the first.
QString unreadableName(const QString &name, Instant when, int attempt)
{
    // Rounded down to whole milliseconds, of which the stamp shows only the seconds. Two names
    // made within one second are therefore equal, and the attempt number tells them apart.
    const auto milliseconds = static_cast<qint64>(std::floor(when.secondsSince1970 * 1000));
    // The C locale keeps the digits the same whatever language the user has set.
    const QString stamp = QLocale::c().toString(
        QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC), QStringLiteral("yyyyMMdd-HHmmss"));
    const QString base = name + QStringLiteral(".unreadable-") + stamp;
    return attempt == 1 ? base : base + QLatin1Char('-') + QString::number(attempt);
}

} // namespace

FileFailure moveUnreadableAside(const Folder &folder, const QString &name,
                                const QString &namedAfter, Instant when)
{
    // Only a taken name leads to another attempt; any other error ends the loop at once. After 999
    // taken names the caller is told that the file exists.
    for (int attempt = 1; attempt < 1000; ++attempt) {
        const int error
            = folder.moveWithoutReplacing(name, unreadableName(namedAfter, when, attempt));
        if (error == 0)
            return std::nullopt;
        if (error != EEXIST)
            return fileio::describeErrno(error);
    }
    return fileio::describeErrno(EEXIST);
}

FileFailure keepUnreadableCopy(const Folder &folder, const QString &name, const QByteArray &bytes,
                               Instant when)
{
    for (int attempt = 1; attempt < 1000; ++attempt) {
        // The copy is written for its owner only, whatever the permissions of the original, which
        // are not known here.
        const int error = folder.writeNew(unreadableName(name, when, attempt), bytes, true);
        if (error == 0)
            return std::nullopt;
        if (error != EEXIST)
            return fileio::describeErrno(error);
    }
    return fileio::describeErrno(EEXIST);
}

// ---- Temporary names and content tags ---------------------------------------------------------

QString contentTag(const QByteArray &bytes)
{
    // A 64-bit hash of the bytes, eight at a time (a fast mix, not a cryptographic digest: it
    // tells versions apart, it does not guard them).
    std::uint64_t hash = 0x9E3779B97F4A7C15ULL ^ static_cast<std::uint64_t>(bytes.size());
    // The multiplications and the rotation by 27 bits make the result depend on the order of the
    // words. Changing a constant changes every tag, and temporary files already on the disk would
    // no longer be recognised by their content.
    const auto mix = [&hash](std::uint64_t word) {
        hash ^= word * 0xBF58476D1CE4E5B9ULL;
        hash = (hash << 27 | hash >> 37) * 0x94D049BB133111EBULL;
    };
    const char *data = bytes.constData();
    qsizetype at = 0;
    for (; at + 8 <= bytes.size(); at += 8) {
        std::uint64_t word = 0;
        // Copied, because the bytes need not be aligned for a 64-bit read.
        std::memcpy(&word, data + at, 8);
        mix(word);
    }
    // Takes the last 0 to 7 bytes, with zeros for the rest of the word: of 20 bytes, two full
    // words are mixed and 4 bytes land here. Content that differs only in zero bytes at its end
    // still starts from another value, as the length is part of the first hash.
    std::uint64_t rest = 0;
    std::memcpy(&rest, data + at, static_cast<size_t>(bytes.size() - at));
    mix(rest ^ 0xFF);
    hash ^= hash >> 31;
    QString tag = QString::number(hash, 36);
    // A 64-bit number has at most 13 digits in base 36. The zeros in front make it always 13, the
    // exact length that the pattern in parseTemporaryName asks for.
    return QString(13 - tag.size(), QLatin1Char('0')) + tag;
}

// Splits names such as ".notes.md.k3f9a.tmp", which gives the destination "notes.md" and no tags.
// With tags, "-<written>-<replaced>" stands before ".tmp", and the second may be empty.
std::optional<TemporaryName> parseTemporaryName(const QString &fileName)
{
    // Most names of a folder are no temporary name; the pattern's ends tell them at once.
    if (!fileName.startsWith(QLatin1Char('.')) || !fileName.endsWith(QLatin1String(".tmp")))
        return std::nullopt;
    static const QRegularExpression pattern(
        QStringLiteral("^\\.(.+)\\.[0-9a-z]{1,13}(?:-([0-9a-z]{13})-([0-9a-z]{13})?)?\\.tmp$"));
    const auto match = pattern.match(fileName);
    if (!match.hasMatch())
        return std::nullopt;
    TemporaryName name{match.captured(1), std::nullopt, std::nullopt};
    if (match.hasCaptured(2))
        name.writtenTag = match.captured(2);
    if (match.hasCaptured(3))
        name.replacingTag = match.captured(3);
    return name;
}

// ---- Staged files -----------------------------------------------------------------------------

Expected<StagedFile, QString> StagedFile::write(const Folder &folder, const QString &destination,
                                                const QByteArray &bytes,
                                                const std::optional<QString> &replacing)
{
    // When the caller names no replaced content, the tags end in a bare "-", which
    // parseTemporaryName reads as a missing replacing tag.
    const QString tags
        = QLatin1Char('-') + contentTag(bytes) + QLatin1Char('-') + replacing.value_or(QString());
    QString name;
    fileio::Descriptor fd(-1);
    // O_EXCL never opens what already stands at the name, so a clash draws a new random part, up
    // to eight times. Any other error is final.
    for (int attempt = 0; attempt < 8 && !fd.isOpen(); ++attempt) {
        name = QLatin1Char('.') + destination + QLatin1Char('.') + randomPart() + tags
               + QStringLiteral(".tmp");
        if (!faults::changeGoesAhead())
            return fail(fileio::describeErrno(EIO));
        fd = fileio::Descriptor(::openat(folder.descriptor(), native(name).c_str(),
                                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                         0666));
        if (!fd.isOpen() && errno != EEXIST)
            return fail(describeFolderError(errno));
    }
    if (!fd.isOpen())
        return fail(fileio::describeErrno(EEXIST));

    auto failed = [&](int error) -> Unexpected<QString> {
        removeEntryAt(folder.descriptor(), native(name));
        return fail(fileio::describeErrno(error));
    };

    if (const int error = fileio::writeAll(fd.get(), bytes.constData(), bytes.size()))
        return failed(error);
    // Only the reading and writing bits of the user's own file carry over: a link's target, or a
    // file another account left there with any bits it likes, must not make the new file
    // executable, set-ID or open to everyone.
    struct stat existing
    { };
    // A destination with mode 0755 gives 0644. When the condition does not hold, the new file
    // keeps the mode it was created with.
    if (::fstatat(folder.descriptor(), native(destination).c_str(), &existing, AT_SYMLINK_NOFOLLOW)
            == 0
        && S_ISREG(existing.st_mode) && existing.st_uid == ::geteuid())
        ::fchmod(fd.get(), existing.st_mode & 0666);
    // The data must be on the disk before the file is moved into place. Otherwise a crash could
    // leave the new name pointing to a file without its content.
    if (!faults::changeGoesAhead() || ::fsync(fd.get()) != 0)
        return failed(errno);
    faults::keepTimesAsTheFileSystemDoes(fd.get());
    struct stat finished
    { };
    // Taken after the last write and the mode change. Moving the file keeps its inode, size and
    // modification time, so this identity still fits once it stands at the destination.
    if (::fstat(fd.get(), &finished) != 0)
        return failed(errno);
    if (const int error = fd.closeReportingError())
        return failed(error);
    // The staged file gets a descriptor of its own, so the caller's Folder may be closed before
    // this object is done.
    return StagedFile(folder.duplicate(), name, destination, tags, fileio::identityOf(finished));
}

// The source gives up `staged_`, or its destructor would remove the temporary file that the new
// object still needs.
StagedFile::StagedFile(StagedFile &&other) noexcept
    : folder_(std::move(other.folder_))
    , name_(std::move(other.name_))
    , destination_(std::move(other.destination_))
    , tags_(std::move(other.tags_))
    , identity_(other.identity_)
    , staged_(std::exchange(other.staged_, false))
{ }

StagedFile::~StagedFile()
{
    // A staged file that was never put anywhere is thrown away. Each way of placing it clears the
    // flag first, so that the name is not removed afterwards.
    if (staged_)
        folder_.remove(name_);
}

Expected<std::optional<StagedFile::Displaced>, QString> StagedFile::putInPlace()
{
    auto placed = [&]() {
        staged_ = false;
        folder_.sync();
    };
    // Tried first because it settles the simple case, where nothing stands at the destination and
    // so nothing is displaced.
    const int noReplaceError = folder_.moveWithoutReplacing(name_, destination_);
    if (noReplaceError == 0) {
        placed();
        return std::optional<Displaced>();
    }
    if (folder_.kind(destination_) == EntryKind::folder)
        return fail(fileio::describeErrno(EISDIR));
    if (noReplaceError != EEXIST)
        return fail(fileio::describeErrno(noReplaceError));
    // After the swap the new content stands at the destination and the old one under the temporary
    // name, with no moment in which the destination is missing.
    const int swapError = folder_.exchange(name_, destination_);
    if (swapError == 0) {
        if (folder_.kind(name_) == EntryKind::folder) {
            // A folder took the file's place in between: it goes back where it stood.
            folder_.exchange(name_, destination_);
            return fail(fileio::describeErrno(EISDIR));
        }
        placed();
        // The old file stays under the temporary name and the destructor no longer removes it, so
        // what becomes of it is up to the caller.
        return std::optional<Displaced>(Displaced{name_, folder_.identity(name_)});
    }
    if (!refusesFlags(swapError))
        return fail(fileio::describeErrno(swapError));
    return putInPlaceWithoutSwapping();
}

// Moves the old file aside and then the new one in, for file systems that cannot swap. Between the
// two steps nothing stands at the destination, which is why failures after the first go through
// putBack.
Expected<std::optional<StagedFile::Displaced>, QString> StagedFile::putInPlaceWithoutSwapping()
{
    std::optional<QString> aside;
    // Puts what was moved aside back where it stood, when nothing took its place meanwhile.
    auto putBack = [&] {
        if (aside)
            folder_.moveWithoutReplacing(*aside, destination_);
    };
    for (int attempt = 0; attempt < 8; ++attempt) {
        // A plain rename moves whatever stands there in one step, so nothing that stood there can
        // be lost; its new name is fresh, so that nothing stood there either. It carries the
        // staged file's tags, so that what an end of the process leaves there tells whose it is.
        const QString name = QLatin1Char('.') + destination_ + QLatin1Char('.') + randomPart()
                             + tags_ + QStringLiteral(".tmp");
        // ENOENT is no failure here: nothing stands at the destination, and the staged file can go
        // straight in.
        const int moved = folder_.rename(destination_, name);
        if (moved == 0) {
            aside = name;
            if (folder_.kind(name) == EntryKind::folder) {
                // A folder took the file's place in between: it goes back where it stood.
                putBack();
                return fail(fileio::describeErrno(EISDIR));
            }
        } else if (moved != ENOENT) {
            putBack();
            return fail(fileio::describeErrno(moved));
        }
        const int error = folder_.moveWithoutReplacing(name_, destination_);
        if (error == 0) {
            staged_ = false;
            folder_.sync();
            if (!aside)
                return std::optional<Displaced>();
            return std::optional<Displaced>(Displaced{*aside, folder_.identity(*aside)});
        }
        // EEXIST alone leads to another round, because something new stands at the destination and
        // has to be moved aside first.
        if (error != EEXIST) {
            putBack();
            return fail(fileio::describeErrno(error));
        }
        // Another program renamed its file in between: it is moved aside in turn. The one moved
        // aside before stays under its temporary name, where the next start finds it.
    }
    // Nothing is put back here, as the last attempt found another file at the destination. The
    // staged file is still under its own name, and the destructor removes it.
    return fail(fileio::describeErrno(EEXIST));
}

FileFailure StagedFile::replaceDestination()
{
    // Replaces the old file without keeping it, unlike putInPlace. On failure the file stays
    // staged, so another attempt is possible.
    if (const int error = folder_.rename(name_, destination_))
        return fileio::describeErrno(error);
    staged_ = false;
    folder_.sync();
    return std::nullopt;
}

FileFailure StagedFile::moveTo(const QString &name)
{
    if (const int error = folder_.moveWithoutReplacing(name_, name))
        return fileio::describeErrno(error);
    staged_ = false;
    folder_.sync();
    return std::nullopt;
}

// Returns the name under which the former content of `to` now stands: `from` after a swap, `aside`
// when the file system cannot swap. Nothing is returned when that content was not moved.
std::optional<QString> swapInto(const Folder &folder, const QString &from, const QString &to,
                                const QString &aside)
{
    const int swapped = folder.exchange(from, to);
    if (swapped == 0)
        return from;
    if (!refusesFlags(swapped))
        return std::nullopt;
    // This rename replaces a file that stands at `aside`, so the caller has to pass a name that is
    // free.
    if (folder.rename(to, aside) != 0)
        return std::nullopt;
    folder.moveWithoutReplacing(from, to);
    return aside;
}

QString temporaryNameLike(const QString &like, const QString &destination)
{
    const qsizetype tags = like.indexOf(QLatin1Char('-'));
    const QString suffix = tags < 0 ? QStringLiteral(".tmp") : like.mid(tags);
    return QLatin1Char('.') + destination + QLatin1Char('.') + randomPart() + suffix;
}

// ---- Leftovers --------------------------------------------------------------------------------

LeftoverFile::Origin LeftoverFile::originOf(const QByteArray &content) const
{
    if (!temporary.writtenTag)
        return Origin::unknown;
    const QString tag = contentTag(content);
    // Looked at before the written tag, so when a write replaced content with the same content and
    // both tags are equal, the file counts as the replaced one.
    if (temporary.replacingTag && tag == *temporary.replacingTag)
        return Origin::ownReplaced;
    if (tag == *temporary.writtenTag)
        return Origin::ownWrite;
    return Origin::unknown;
}

std::vector<LeftoverFile>
leftoverTemporaries(const Folder &folder,
                    const std::function<bool(const QString &destination)> &isOwn)
{
    std::vector<std::pair<std::pair<std::int64_t, std::int64_t>, LeftoverFile>> found;
    // Only the entries whose names are temporary ones are looked at: the sheets folder may hold a
    // hundred thousand others.
    for (const QString &name : folder.names()) {
        const auto temporary = parseTemporaryName(name);
        if (!temporary || !isOwn(temporary->destination))
            continue;
        // Looked up separately from the listing, so the file may be gone by now. Folders and links
        // with a fitting name are passed over.
        const auto entry = folder.entry(name);
        if (!entry || entry->kind != EntryKind::file)
            continue;
        found.emplace_back(
            std::make_pair(entry->identity.modifiedSeconds, entry->identity.modifiedNanoseconds),
            LeftoverFile{name, *temporary, entry->identity.size});
    }
    // Oldest first by modification time, and by name where the times are equal, so the order does
    // not depend on how the folder lists its entries.
    std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) {
        if (a.first != b.first)
            return a.first < b.first;
        return a.second.name < b.second.name;
    });
    std::vector<LeftoverFile> leftovers;
    leftovers.reserve(found.size());
    for (auto &[modified, leftover] : found)
        leftovers.push_back(std::move(leftover));
    return leftovers;
}

} // namespace devev::platform
