#pragma once

#include "support/Expected.h"
#include "support/Instant.h"

#include <optional>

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
    };
    Kind kind;
    QString description;
};

// The whole file. Only regular files are read (a pipe in a file's place never blocks the caller).
Expected<QByteArray, ReadFailure> readWholeFile(const QString &path);

// The whole file as UTF-8 text, exactly as stored: a byte-order mark stays in the text, and any
// invalid byte makes the read fail.
Expected<QString, ReadFailure> readUtf8File(const QString &path);

// Writes the bytes to a new file in the destination's folder, flushes it to the disk and renames it
// over the destination, so a reader sees either the old or the whole new file. An existing file's
// permissions carry over; a new file gets the usual ones (0666 less the umask).
FileFailure writeFileAtomically(const QString &path, const QByteArray &bytes);

// Creates the folder with any missing parents; an existing folder is no failure.
FileFailure createFolderPath(const QString &path);

// Keeps the bytes of a file that could not be understood beside it, as
// "<path>.unreadable-<UTC time>" (with "-2", "-3"... when that name is taken), before the caller
// replaces the file. Nothing is overwritten.
FileFailure keepUnreadableCopy(const QString &path, const QByteArray &bytes, Instant when);

// True when anything (a file, a folder, even a dangling link) stands at the path.
bool somethingExistsAt(const QString &path);

} // namespace devev::platform
