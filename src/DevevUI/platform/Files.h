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

// Keeps the bytes of a file that could not be understood beside it, as
// "<path>.unreadable-<UTC time>" (with "-2", "-3"... when that name is taken), before the caller
// replaces the file. Nothing is overwritten.
FileFailure keepUnreadableCopy(const QString &path, const QByteArray &bytes, Instant when);

// Creates the folder with any missing parents; an existing folder is no failure.
FileFailure createFolderPath(const QString &path);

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
// over the destination, so a reader sees either the old or the whole new file. For files outside
// the data folder (the settings); the data folder's own are written through a Folder (Folder.h).
FileFailure writeFileAtomically(const QString &path, const QByteArray &bytes);

} // namespace devev::platform
