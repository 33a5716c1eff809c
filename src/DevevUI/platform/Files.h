#pragma once

#include "support/Expected.h"
#include "support/Instant.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>

// File access for the application's own data files, with the failures the user is told about
// spelled by the system (strerror) rather than by Qt, whose save helpers can report a cut-short
// write as success.
namespace devev::platform {

// The system's description of why a file operation failed, or nothing when it succeeded.
using FileFailure = std::optional<QString>;

// Why a file could not be read.
struct ReadFailure
{
    enum class Kind {
        missing,    // nothing at the path, or a part of the path is no folder
        unreadable, // permissions, a folder or device in its place, I/O errors
        notUtf8,    // read, but the bytes are not valid UTF-8 (only from readUtf8File)
        tooLarge,   // larger than the caller reads whole; nothing of it was read
        outside,    // a link on the way leads out of the folder it is read within; nothing read
    };
    Kind kind;
    QString description;
};

// The whole file, when it holds at most `largest` bytes: anyone can put a file of any size in the
// data folder, and a read must neither exhaust the memory nor hold the window for long. Only
// regular files are read (a pipe in a file's place never blocks the caller). Given a folder
// `within`, the file is reached inside that folder only (OpenWithin.h): nothing is read through a
// link that leads out of it.
Expected<QByteArray, ReadFailure> readWholeFile(const QString &path, qint64 largest,
                                                const QString &within = {});

// The bytes as UTF-8 text, exactly as given: a byte-order mark stays in the text, and any invalid
// byte fails as `notUtf8`.
Expected<QString, ReadFailure> decodeUtf8(const QByteArray &bytes);

// The whole file as UTF-8 text, exactly as stored: a byte-order mark stays in the text, and any
// invalid byte makes the read fail. At most `largest` bytes, within the folder, as above.
Expected<QString, ReadFailure> readUtf8File(const QString &path, qint64 largest,
                                            const QString &within = {});

// At most the first `length` bytes of a regular file, and the file's size; within the folder, as
// above.
struct FileBeginning
{
    QByteArray bytes;
    qint64 fileSize = 0;
};
Expected<FileBeginning, ReadFailure> readFileBeginning(const QString &path, qint64 length,
                                                       const QString &within = {});

// Creates the folder with any missing parents; an existing folder is no failure.
FileFailure createFolderPath(const QString &path);

// Keeps the bytes of a file that could not be understood beside it, as
// "<path>.unreadable-<UTC time>" (with "-2", "-3"... when that name is taken), before the caller
// replaces the file. Nothing is overwritten.
FileFailure keepUnreadableCopy(const QString &path, const QByteArray &bytes, Instant when);
// The same for a file too large to copy: it is moved to such a name (made from `namedAfter`, which
// is the path itself unless it stands under a temporary name) instead.
FileFailure moveUnreadableAside(const QString &path, const QString &namedAfter, Instant when);

// Gives the file a second name, or, where the file system has no links, copies it there (as
// copyToNewFile does, within the folder); never over anything at the new name.
FileFailure linkOrCopyFile(const QString &from, const QString &to, const QString &within = {});

// Copies a regular file to a new file, never over anything at the new name. Both are reached
// within the folder (OpenWithin.h), and the copy gets the permissions of a new file (0666 less the
// umask), whatever the original's are.
FileFailure copyToNewFile(const QString &from, const QString &to, const QString &within);

// Renames the file, never over anything at the new name (a folder's own entry: no link followed).
FileFailure moveWithoutReplacing(const QString &from, const QString &to);

// True when anything (a file, a folder, even a dangling link) stands at the path.
bool somethingExistsAt(const QString &path);

// What tells one version of a file from another without reading it: a file renamed into place is
// a new inode, and an edit in place changes the size or the modification time.
struct FileIdentity
{
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;

    bool operator==(const FileIdentity &) const = default;
};

// The identity of the file at the path (links followed), or nothing when no file is there (a
// folder in its place is no file).
std::optional<FileIdentity> fileIdentity(const QString &path);

// Writes the bytes to a new file in the destination's folder, flushes it to the disk and renames it
// over the destination, so a reader sees either the old or the whole new file. Its permissions are
// those StagedFile gives. When asked, gives the identity of the file it put in place. Given a
// folder `within`, the file is written inside it only, as StagedFile writes.
FileFailure writeFileAtomically(const QString &path, const QByteArray &bytes,
                                FileIdentity *written = nullptr, const QString &within = {});

// A new file written and flushed to the disk beside its destination, under a temporary name of the
// form ".<destination's name>.<random>.tmp", not yet in place. It is removed when it ends without
// having been put in place or moved.
//
// It gets the usual permissions of a new file (0666 less the umask), or those of the file it is to
// replace when that is a regular file of the user's own, never with the set-user-ID, set-group-ID,
// sticky or execute bits: what another account left at the destination, or a link's target, gives
// it nothing.
class StagedFile
{
public:
    // Fails with the system's description when the file cannot be created or written whole. Given
    // a folder `within`, the file is created inside that folder only (OpenWithin.h), so that
    // neither it nor anything put in place through it can land elsewhere.
    static Expected<StagedFile, QString> write(const QString &destination, const QByteArray &bytes,
                                               const QString &within = {});
    StagedFile(StagedFile &&other) noexcept;
    StagedFile &operator=(StagedFile &&) = delete;
    ~StagedFile();

    const QString &path() const { return path_; }
    const QString &destination() const { return destination_; }
    // The identity the file keeps once in place.
    const FileIdentity &identity() const { return identity_; }

    // The file that stood at the destination until this one took its place, now under the
    // temporary name, for the caller to remove or keep.
    struct Displaced
    {
        QString path;
        std::optional<FileIdentity> identity; // of the file a link there pointed to, if any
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
    FileFailure moveTo(const QString &path);

private:
    Expected<std::optional<Displaced>, QString> putInPlaceWithoutSwapping();

    StagedFile(QString path, QString destination, FileIdentity identity)
        : path_(std::move(path))
        , destination_(std::move(destination))
        , identity_(identity)
    { }

    QString path_;
    QString destination_;
    FileIdentity identity_;
    bool staged_ = true;
};

// Swaps the files at the two paths in one step (the undoing of StagedFile::putInPlace).
FileFailure exchangeFiles(const QString &first, const QString &second);

// The destination's name when the file name is that of a temporary file StagedFile or
// writeFileAtomically makes, ".<destination's name>.<random>.tmp"; nothing otherwise.
std::optional<QString> temporaryFileDestination(const QString &fileName);

// A regular file of a folder under a temporary name (above): the new file of a write that the end
// of an earlier process cut short, or what stood at the destination, swapped out as a new file went
// in and not yet looked at.
struct LeftoverFile
{
    QString path;
    QString destination; // the path it was written for, in the same folder
    std::int64_t size = 0;
};

// The leftovers of the folder whose destination's name the predicate accepts, oldest first (by
// modification time). Links and anything else but regular files are left out.
std::vector<LeftoverFile>
leftoverTemporaries(const QString &folder,
                    const std::function<bool(const QString &destinationName)> &isOwn);

// Whether the two files hold the same bytes: a missing file holds none. False when either cannot
// be read as a regular file within the folder.
bool sameContents(const QString &first, const QString &second, const QString &within);

// Removes the file when it is a regular file (a link or a folder at the path stays).
void removeRegularFile(const QString &path);

} // namespace devev::platform
