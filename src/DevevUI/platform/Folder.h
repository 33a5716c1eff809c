#pragma once

#include "platform/Files.h"
#include "support/Expected.h"
#include "support/Instant.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>

// Folders held open by their descriptors. The data folder may be shared with other accounts or
// filled by a sync tool, and any of them may swap a part of the way for a link at any moment: every
// act on a folder's entries is therefore a call relative to the folder's descriptor (openat,
// openat2, renameat2, linkat, unlinkat, mkdirat, fstatat), never a path walked again after it was
// checked. A subfolder is taken only when it is a real folder, never through a link.
namespace devev::platform {

// What stands at a name of a folder, as the folder itself lists it: no link is followed.
enum class EntryKind { none, file, folder, link, other };

// Why an act on a folder failed: the system's error number, which the caller turns into words.
using FolderError = int;

// The system's description of an error number; a link that leads out of the folder (EXDEV, ELOOP
// from a walk beneath it) is described as such.
QString describeFolderError(FolderError error);

class Folder
{
public:
    Folder() = default;
    ~Folder();
    Folder(Folder &&other) noexcept;
    Folder &operator=(Folder &&other) noexcept;
    Folder(const Folder &) = delete;
    Folder &operator=(const Folder &) = delete;

    // The folder at the path as the user named it (the data folder, the user's own choice): links
    // on the way are followed. With `make`, it is made with any missing parents when missing.
    static Expected<Folder, FolderError> openPath(const QString &path, bool make = false);

    // The folder `name` of this one, which must itself be a real folder: a link there fails with
    // ELOOP and anything else but a folder with ENOTDIR, so that nothing is ever made, written or
    // moved through a folder another program put there as a link. With `make`, it is made when
    // missing (0777 less the umask); `made`, when given, tells whether it was.
    Expected<Folder, FolderError> sub(const QString &name, bool make = false,
                                      bool *made = nullptr) const;
    // The folder `name` of this one wherever a link there leads: for reading only.
    Expected<Folder, FolderError> subFollowingLinks(const QString &name) const;
    // Another descriptor of the same folder.
    Folder duplicate() const;

    bool isOpen() const { return fd_ >= 0; }
    int descriptor() const { return fd_; }
    // Where the folder was when it was opened: for messages and records only, never walked again.
    const QString &path() const { return path_; }
    QString pathOf(const QString &name) const;
    // False once the folder was removed (it has no name left): a new one may stand at its path.
    bool stillThere() const;

    // What stands at the name, no link followed.
    EntryKind kind(const QString &name) const;
    bool has(const QString &name) const { return kind(name) != EntryKind::none; }
    // The identity of the regular file at the relative path, reached beneath this folder (links
    // that stay beneath it followed); nothing when no such file is there.
    std::optional<FileIdentity> identity(const QString &relative) const;

    struct Entry
    {
        QString name;
        EntryKind kind = EntryKind::none;
        FileIdentity identity; // of a file: its own, not a link's target
    };
    // Every entry but "." and "..", in the order the folder lists them.
    std::vector<Entry> entries() const;
    // Their names alone, without a look at what stands at each: a folder of a hundred thousand
    // files, whose few entries of interest are told by their names, is listed at the cost of
    // reading it.
    std::vector<QString> names() const;
    // The entry at the name, as entries() gives it; nothing when nothing stands there.
    std::optional<Entry> entry(const QString &name) const;

    // Reading: only a regular file is read, opened without waiting (a pipe in a file's place
    // never blocks), reached beneath this folder: a link on the way that leads out of it fails as
    // ReadFailure::Kind::outside. At most `largest` bytes, else tooLarge and nothing read.
    Expected<QByteArray, ReadFailure> read(const QString &relative, qint64 largest) const;
    Expected<FileBeginning, ReadFailure> readBeginning(const QString &relative,
                                                       qint64 length) const;
    // Whether the regular file holds exactly these bytes, read in pieces beside them.
    bool holds(const QString &relative, const QByteArray &bytes) const;
    // Whether the two files hold the same bytes (a missing one holds none); false when either
    // cannot be read as a regular file.
    bool sameContents(const QString &first, const QString &second) const;

    // Changes, each passing the fault seam (FileSystemFaults.h). None follows a link at the names
    // it changes: a link is renamed or removed as the entry it is.
    // Renames within this folder, replacing what stands at `to` (never a folder).
    FolderError rename(const QString &from, const QString &to) const;
    // Renames into another folder (or this one), never over anything at `to`; on a file system
    // that refuses renameat2's flags, a second name then the first removed, or a look and a rename
    // without links. 0 or the error (EEXIST when something stands there).
    FolderError moveTo(const QString &from, const Folder &target, const QString &to) const;
    FolderError moveWithoutReplacing(const QString &from, const QString &to) const
    {
        return moveTo(from, *this, to);
    }
    // Swaps the two entries in one step.
    FolderError exchange(const QString &first, const QString &second) const;
    // Removes a file or a link (never a folder).
    FolderError remove(const QString &name) const;
    // Removes the entry when it is a regular file (a link or a folder there stays).
    void removeRegularFile(const QString &name) const;
    // Removes the folder `name` when it is empty (a link there stays).
    void removeEmptyFolder(const QString &name) const;
    // Gives the entry a second name in the target folder, or, where the file system has no links,
    // copies the regular file it is; never over anything.
    FolderError linkOrCopy(const QString &from, const Folder &target, const QString &to) const;
    // Copies the regular file (reached beneath this folder) to a new file of the target folder,
    // never over anything; the copy gets the permissions of a new file (0666 less the umask).
    FolderError copyToNew(const QString &from, const Folder &target, const QString &to) const;
    // Makes a new file of the bytes, flushed to the disk, never over anything; 0600 when
    // `private_`.
    FolderError writeNew(const QString &name, const QByteArray &bytes, bool private_ = false) const;
    // Flushes the folder's entries to the disk: a rename is durable once this returns.
    void sync() const;

private:
    // Calls `take` with each entry's name but "." and "..", as the folder lists them.
    void forEachName(const std::function<void(const char *name)> &take) const;

    Folder(int fd, QString path)
        : fd_(fd)
        , path_(std::move(path))
    { }

    int fd_ = -1;
    QString path_;
};

// Keeps the bytes of a file of the folder that could not be understood beside it, as
// "<name>.unreadable-<UTC time>" (with "-2", "-3"... when that name is taken), readable by the user
// alone, before the caller replaces the file. Nothing is overwritten.
FileFailure keepUnreadableCopy(const Folder &folder, const QString &name, const QByteArray &bytes,
                               Instant when);
// The same for a file too large to copy: it is moved to such a name (made from `namedAfter`, which
// is its name unless it stands under a temporary name) instead.
FileFailure moveUnreadableAside(const Folder &folder, const QString &name,
                                const QString &namedAfter, Instant when);

// ---- Writing a file in its place --------------------------------------------------------------

// A short tag of a file's content (13 characters of [0-9a-z]): a temporary file's name carries the
// tags of what it was written with and of what it was meant to replace, so that whatever a process
// left behind when it ended tells, by its content alone, whose it is.
QString contentTag(const QByteArray &bytes);

// The name of a temporary file: ".<destination>.<random>.tmp", or
// ".<destination>.<random>-<written>-<replacing>.tmp" with the content tags of the file as written
// and of the version it was to replace.
struct TemporaryName
{
    QString destination;
    std::optional<QString> writtenTag;
    std::optional<QString> replacingTag;
};
std::optional<TemporaryName> parseTemporaryName(const QString &fileName);

// A new file written and flushed to the disk beside its destination in a folder, under a temporary
// name (above), not yet in place. It is removed when it ends without having been put in place or
// moved.
//
// It gets the usual permissions of a new file (0666 less the umask), or those of the file it is to
// replace when that is a regular file of the user's own, never with the set-user-ID, set-group-ID,
// sticky or execute bits: what another account left at the destination, or a link's target, gives
// it nothing.
class StagedFile
{
public:
    // `replacing`: the content tag of the version the file is meant to replace (the one its writer
    // last read or wrote); none when it knows of none.
    static Expected<StagedFile, QString> write(const Folder &folder, const QString &destination,
                                               const QByteArray &bytes,
                                               const std::optional<QString> &replacing = {});
    StagedFile(StagedFile &&other) noexcept;
    StagedFile &operator=(StagedFile &&) = delete;
    ~StagedFile();

    const QString &name() const { return name_; }
    const QString &destination() const { return destination_; }
    const Folder &folder() const { return folder_; }
    // The identity the file keeps once in place.
    const FileIdentity &identity() const { return identity_; }

    // What stood at the destination until this file took its place, now under the temporary name
    // in the same folder, for the caller to remove or keep.
    struct Displaced
    {
        QString name;
        std::optional<FileIdentity> identity; // of the file, or of what a link there reaches
    };

    // Puts the file at its destination in one step. Whatever stood there is not lost: it is
    // swapped out to the temporary name in the same step and given back, so that a version another
    // program renamed into place at the last moment is seen. Nothing when nothing stood there. On
    // a file system that cannot swap (network file systems, many FUSE ones), what stands there is
    // first renamed to a temporary name of its own and given back the same way, and the file then
    // goes in where nothing stands, never over anything; for that moment the destination is
    // missing. A folder at the destination is never moved: that fails with "Is a directory", and
    // the file stays staged.
    Expected<std::optional<Displaced>, QString> putInPlace();
    // Puts the file at its destination, replacing whatever file stands there.
    FileFailure replaceDestination();
    // Moves the staged file to another name in its folder instead, never over anything there.
    FileFailure moveTo(const QString &name);

private:
    Expected<std::optional<Displaced>, QString> putInPlaceWithoutSwapping();

    StagedFile(Folder folder, QString name, QString destination, QString tags,
               FileIdentity identity)
        : folder_(std::move(folder))
        , name_(std::move(name))
        , destination_(std::move(destination))
        , tags_(std::move(tags))
        , identity_(identity)
    { }

    Folder folder_;
    QString name_;
    QString destination_;
    QString tags_; // "-<written>-<replacing>", given to the names a displaced file takes too
    FileIdentity identity_;
    bool staged_ = true;
};

// Puts the entry `from` in the place of `to`, and what stood at `to` under the name `from`, in one
// step. Where the file system cannot swap, what stood at `to` is first renamed to `aside` (a fresh
// name), and `from` then goes in where nothing stands. Gives the name that what stood at `to` now
// has, or nothing when nothing was done; when only the first step was done, `from` keeps its name.
std::optional<QString> swapInto(const Folder &folder, const QString &from, const QString &to,
                                const QString &aside);

// A fresh temporary name beside the destination with the same tags as `like` (a temporary name):
// what stands under it tells whose it is as `like` does.
QString temporaryNameLike(const QString &like, const QString &destination);

// A regular file of a folder under a temporary name: the new file of a write that the end of an
// earlier process cut short, or what stood at the destination, swapped out as a new file went in
// and not yet looked at.
struct LeftoverFile
{
    QString name;
    TemporaryName temporary;
    std::int64_t size = 0;

    // What its name and content tell of it: the writer's own file, written whole but never put in
    // place (`ownWrite`); the version the writer replaced, swapped out (`ownReplaced`); or neither:
    // another writer's version swapped out, or a file of an older build (`unknown`).
    enum class Origin { ownWrite, ownReplaced, unknown };
    Origin originOf(const QByteArray &content) const;
};

// The leftovers of the folder whose destination the predicate accepts, oldest first (by
// modification time). Links and anything else but regular files are left out.
std::vector<LeftoverFile>
leftoverTemporaries(const Folder &folder,
                    const std::function<bool(const QString &destination)> &isOwn);

} // namespace devev::platform
