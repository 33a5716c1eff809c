#include "platform/Trash.h"

#include "platform/FileSystemFaults.h"
#include "platform/Files.h"
#include "platform/StandardFolders.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace devev::platform {

namespace {

// A descriptor closed when it goes.
class HeldDescriptor
{
public:
    HeldDescriptor() = default;
    explicit HeldDescriptor(int fd)
        : fd_(fd)
    { }
    HeldDescriptor(HeldDescriptor &&other) noexcept
        : fd_(std::exchange(other.fd_, -1))
    { }
    HeldDescriptor &operator=(HeldDescriptor &&other) noexcept
    {
        if (this != &other) {
            closeQuietly();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    HeldDescriptor(const HeldDescriptor &) = delete;
    HeldDescriptor &operator=(const HeldDescriptor &) = delete;
    ~HeldDescriptor() { closeQuietly(); }

    int get() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }
    // Closes now; whether close() succeeded (network file systems report late write errors there).
    bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

private:
    void closeQuietly()
    {
        if (fd_ >= 0)
            ::close(std::exchange(fd_, -1));
    }

    int fd_ = -1;
};

// The Trash's folders are only looked up in, never listed: O_PATH needs no right to read them.
constexpr int trashFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

// An open Trash: its "files" and "info" folders.
struct OpenTrash
{
    HeldDescriptor files;
    HeldDescriptor info;
    // The real path of the folder the paths in its info files are counted from: the volume's top
    // folder; empty for the home Trash, whose info files hold absolute paths.
    QByteArray pathsFrom;
};

// The real path of the open file or folder, as the kernel names it; empty when it cannot be named
// from this process's root.
QByteArray realPathOf(int fd)
{
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    QByteArray path(256, Qt::Uninitialized);
    while (path.size() <= 65536) {
        const ssize_t length = ::readlink(link.c_str(), path.data(), path.size());
        if (length < 0)
            return {};
        if (length < path.size()) {
            path.truncate(length);
            return path.startsWith('/') ? path : QByteArray();
        }
        path.resize(path.size() * 2);
    }
    return {};
}

QByteArray entryPath(const QByteArray &folder, const QByteArray &name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

// The folder `name` of `parent`, made (private to the user) when missing. Only the home Trash is
// reached through links: it is the user's own place.
HeldDescriptor openOrMakeTrashFolder(int parent, const char *name, bool followLink)
{
    const int flags = trashFolderFlags | (followLink ? 0 : O_NOFOLLOW);
    HeldDescriptor folder(::openat(parent, name, flags));
    if (folder.isOpen() || errno != ENOENT)
        return folder;
    if (!faults::changeGoesAhead() || (::mkdirat(parent, name, 0700) != 0 && errno != EEXIST))
        return {};
    return HeldDescriptor(::openat(parent, name, flags));
}

// A folder of a volume's Trash is taken only when it is a real folder of the user's that no other
// account may put anything in: else another account could read, swap or replace what goes there.
HeldDescriptor openPrivateTrashFolder(int parent, const char *name)
{
    HeldDescriptor folder = openOrMakeTrashFolder(parent, name, false);
    struct stat info
    { };
    if (!folder.isOpen() || ::fstat(folder.get(), &info) != 0 || !S_ISDIR(info.st_mode)
        || info.st_uid != ::geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return {};
    return folder;
}

// The device of the home Trash, or of its nearest folder that exists when it is not made yet.
std::optional<dev_t> homeTrashDevice(const QByteArray &homeTrash)
{
    QByteArray path = homeTrash;
    while (path.startsWith('/')) {
        struct stat info
        { };
        if (::stat(path.constData(), &info) == 0)
            return info.st_dev;
        if ((errno != ENOENT && errno != ENOTDIR) || path == "/")
            return std::nullopt;
        const qsizetype slash = path.lastIndexOf('/');
        path.truncate(slash == 0 ? 1 : slash);
    }
    return std::nullopt;
}

// The home Trash, made when missing as the file manager would: the data home with any missing
// parents, then "Trash" with its "files" and "info".
std::optional<OpenTrash> openHomeTrash(const QString &dataHome)
{
    const QByteArray native = QFile::encodeName(dataHome);
    HeldDescriptor home(::open(native.constData(), trashFolderFlags));
    if (!home.isOpen() && errno == ENOENT && !createFolderPath(dataHome).has_value())
        home = HeldDescriptor(::open(native.constData(), trashFolderFlags));
    if (!home.isOpen())
        return std::nullopt;
    const HeldDescriptor trash = openOrMakeTrashFolder(home.get(), "Trash", true);
    if (!trash.isOpen())
        return std::nullopt;
    OpenTrash open;
    open.files = openOrMakeTrashFolder(trash.get(), "files", true);
    if (!open.files.isOpen())
        return std::nullopt;
    open.info = openOrMakeTrashFolder(trash.get(), "info", true);
    if (!open.info.isOpen())
        return std::nullopt;
    return open;
}

bool isMountRoot(int folder)
{
    struct statx info
    { };
    return ::statx(folder, "", AT_EMPTY_PATH, STATX_TYPE, &info) == 0
           && (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0
           && (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

// The top folder of the volume that holds the open folder, found by climbing from it (a path could
// lead elsewhere by the time it is opened): the last folder before the device changes, a mount's
// root (a bind mount keeps the device), or the root.
HeldDescriptor openVolumeTop(int folder)
{
    HeldDescriptor current(::openat(folder, ".", trashFolderFlags));
    struct stat here
    { };
    if (!current.isOpen() || ::fstat(current.get(), &here) != 0)
        return {};
    for (int depth = 0; depth < 4096; ++depth) {
        if (isMountRoot(current.get()))
            return current;
        HeldDescriptor parent(::openat(current.get(), "..", trashFolderFlags));
        struct stat above
        { };
        if (!parent.isOpen() || ::fstat(parent.get(), &above) != 0)
            return {};
        if (above.st_dev != here.st_dev || above.st_ino == here.st_ino)
            return current;
        current = std::move(parent);
        here = above;
    }
    return {};
}

// "$top/.Trash/$uid": the administrator's Trash for every account, taken only when ".Trash" is a
// real folder with the sticky bit, so that no other account can rename or replace the user's
// folder in it. The user's folder is made when missing.
HeldDescriptor openSharedVolumeTrash(int top, const std::string &uid)
{
    const HeldDescriptor shared(::openat(top, ".Trash", trashFolderFlags | O_NOFOLLOW));
    struct stat info
    { };
    if (!shared.isOpen() || ::fstat(shared.get(), &info) != 0 || !S_ISDIR(info.st_mode)
        || (info.st_mode & S_ISVTX) == 0)
        return {};
    return openPrivateTrashFolder(shared.get(), uid.c_str());
}

// The user's Trash in the volume's top folder: "$top/.Trash/$uid", else "$top/.Trash-$uid" (made
// when missing); each folder on the way opened from the one before and checked as it is held.
std::optional<OpenTrash> openVolumeTrash(int top)
{
    const std::string uid = std::to_string(::geteuid());
    HeldDescriptor trash = openSharedVolumeTrash(top, uid);
    if (!trash.isOpen())
        trash = openPrivateTrashFolder(top, (".Trash-" + uid).c_str());
    if (!trash.isOpen())
        return std::nullopt;
    OpenTrash open;
    open.files = openPrivateTrashFolder(trash.get(), "files");
    if (!open.files.isOpen())
        return std::nullopt;
    open.info = openPrivateTrashFolder(trash.get(), "info");
    if (!open.info.isOpen())
        return std::nullopt;
    open.pathsFrom = realPathOf(top);
    if (open.pathsFrom.isEmpty())
        return std::nullopt;
    return open;
}

// The Trash for an entry of the open folder on the device: the home Trash on its volume, else the
// Trash of the entry's volume.
std::optional<OpenTrash> openTrashFor(int folder, dev_t device)
{
    const QString dataHome = userDataHome();
    if (homeTrashDevice(QFile::encodeName(dataHome + QStringLiteral("/Trash"))) == device)
        return openHomeTrash(dataHome);
    const HeldDescriptor top = openVolumeTop(folder);
    if (!top.isOpen())
        return std::nullopt;
    return openVolumeTrash(top.get());
}

// The info file's text. Its path is percent-encoded byte by byte (a name may hold any byte but
// '/' and NUL, a line break too), counted from the volume's top folder where the Trash is there.
QByteArray trashInfoText(const QByteArray &place, const QByteArray &pathsFrom)
{
    QByteArray path = place;
    const QByteArray top = pathsFrom.endsWith('/') ? pathsFrom : pathsFrom + '/';
    if (!pathsFrom.isEmpty() && place.startsWith(top))
        path = place.mid(top.size());
    const QString when
        = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
    return "[Trash Info]\nPath=" + path.toPercentEncoding("/") + "\nDeletionDate=" + when.toLatin1()
           + '\n';
}

bool writeWhole(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        if (!faults::changeGoesAhead())
            return false;
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

// Renames the entry into the Trash, never over anything there; 0 or the error.
int renameIntoTrash(int fromFolder, const char *from, int toFolder, const char *to)
{
    if (!faults::renameFlagsRefused()) {
        if (!faults::changeGoesAhead())
            return errno;
        if (::renameat2(fromFolder, from, toFolder, to, RENAME_NOREPLACE) == 0)
            return 0;
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return errno;
    }
    // A file system that cannot be asked so: a second name, which fails where one exists, then
    // the first name goes (or, when it cannot, the second, so the file is in one place).
    if (!faults::changeGoesAhead())
        return errno;
    if (::linkat(fromFolder, from, toFolder, to, 0) == 0) {
        if (faults::changeGoesAhead() && ::unlinkat(fromFolder, from, 0) == 0)
            return 0;
        const int error = errno;
        if (faults::changeGoesAhead())
            ::unlinkat(toFolder, to, 0);
        return error;
    }
    if (errno == EEXIST)
        return EEXIST;
    // Without links (a folder, a file system without them): a look first. The Trash is the user's
    // own, so no other account can take the name between the look and the rename.
    struct stat standing
    { };
    if (::fstatat(toFolder, to, &standing, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    if (!faults::changeGoesAhead())
        return errno;
    return ::renameat(fromFolder, from, toFolder, to) == 0 ? 0 : errno;
}

// Writes the info file under a name free in both "files" and "info" ("name", "name.2", ...), made
// afresh so that nothing another program put there is written through, then moves the entry to
// that name; gives the name taken in "files".
std::optional<QByteArray> moveIntoTrash(int folder, const QByteArray &name, const OpenTrash &trash)
{
    const QByteArray place = realPathOf(folder);
    if (place.isEmpty())
        return std::nullopt;
    const QByteArray info = trashInfoText(entryPath(place, name), trash.pathsFrom);
    for (int attempt = 1; attempt < 1000; ++attempt) {
        const QByteArray taken = attempt == 1 ? name : name + '.' + QByteArray::number(attempt);
        const QByteArray infoName = taken + ".trashinfo";
        struct stat standing
        { };
        if (::fstatat(trash.files.get(), taken.constData(), &standing, AT_SYMLINK_NOFOLLOW) == 0)
            continue;
        if (errno != ENOENT || !faults::changeGoesAhead())
            return std::nullopt;
        HeldDescriptor written(::openat(trash.info.get(), infoName.constData(),
                                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                        0600));
        if (!written.isOpen()) {
            if (errno == EEXIST)
                continue;
            return std::nullopt;
        }
        const bool infoWritten = writeWhole(written.get(), info) && written.close();
        const int error = infoWritten ? renameIntoTrash(folder, name.constData(), trash.files.get(),
                                                        taken.constData())
                                      : EIO;
        if (error == 0)
            return taken;
        // An info file without its file would list a file that is not there.
        if (faults::changeGoesAhead())
            ::unlinkat(trash.info.get(), infoName.constData(), 0);
        // Another program took the name in "files" meanwhile: the next name.
        if (error != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

// Moves the entry of the folder, when it is of the kind (a regular file or a folder, never a link),
// to its Trash; gives its real place there. The Trash is that of the volume with the top folder
// given, when one is.
std::optional<QByteArray> moveEntryToTrash(int folder, const QString &name, mode_t kind,
                                           std::optional<int> volumeTop)
{
    const QByteArray native = QFile::encodeName(name);
    if (native.isEmpty() || native.contains('/') || native == "." || native == "..")
        return std::nullopt;
    struct stat entry
    { };
    if (::fstatat(folder, native.constData(), &entry, AT_SYMLINK_NOFOLLOW) != 0
        || (entry.st_mode & S_IFMT) != kind)
        return std::nullopt;
    const auto trash = volumeTop ? openVolumeTrash(*volumeTop) : openTrashFor(folder, entry.st_dev);
    if (!trash)
        return std::nullopt;
    // A Trash the entry cannot be renamed into (another volume) is not written to.
    struct stat files
    { };
    if (::fstat(trash->files.get(), &files) != 0 || files.st_dev != entry.st_dev)
        return std::nullopt;
    const QByteArray filesPlace = realPathOf(trash->files.get());
    if (filesPlace.isEmpty())
        return std::nullopt;
    const auto taken = moveIntoTrash(folder, native, *trash);
    if (!taken)
        return std::nullopt;
    return entryPath(filesPlace, *taken);
}

// The folder of the path, opened by path: the one walk the path forms of the Trash make.
HeldDescriptor openFolderOf(const QFileInfo &entry)
{
    return HeldDescriptor(::open(QFile::encodeName(entry.path()).constData(), trashFolderFlags));
}

} // namespace

bool moveToTrash(int folder, const QString &name)
{
    return moveEntryToTrash(folder, name, S_IFREG, std::nullopt).has_value();
}

bool moveToVolumeTrash(int folder, const QString &name, int volumeTop)
{
    return moveEntryToTrash(folder, name, S_IFREG, volumeTop).has_value();
}

bool moveToTrash(const QString &path)
{
    const QFileInfo entry(path);
    const HeldDescriptor folder = openFolderOf(entry);
    return folder.isOpen() && moveToTrash(folder.get(), entry.fileName());
}

std::optional<QString> moveFolderToTrash(const QString &path)
{
    const QFileInfo entry(path);
    const HeldDescriptor folder = openFolderOf(entry);
    if (!folder.isOpen())
        return std::nullopt;
    const auto place = moveEntryToTrash(folder.get(), entry.fileName(), S_IFDIR, std::nullopt);
    if (!place)
        return std::nullopt;
    return QFile::decodeName(*place);
}

} // namespace devev::platform
