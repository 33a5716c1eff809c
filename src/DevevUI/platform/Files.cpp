/*
 * Reads, checks and replaces files by path for the rest of the application. The readers share one
 * opening step that accepts regular files only, then read a bounded number of bytes; text is
 * decoded after that as strict UTF-8. The writers split the path into folder and file name and
 * leave the work to Folder and StagedFile. Failures come back as values, and for the functions
 * returning FileFailure an empty result means success.
 */
#include "platform/Files.h"

#include "platform/FileReading.h"
#include "platform/FileSystemFaults.h"
#include "platform/Folder.h"
#include "platform/OpenWithin.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include <QFileInfo>
#include <QStringDecoder>

namespace devev::platform {

namespace {

std::string nativePath(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

// An open regular file with its size, or why it cannot be read. Opened without waiting: a pipe in
// a file's place never blocks the caller.
Expected<std::pair<int, qint64>, ReadFailure> openRegularFile(const QString &path,
                                                              const QString &within)
{
    // O_NOCTTY keeps a terminal device at this path from becoming the process's controlling
    // terminal. The kind of file is checked only after opening, so both flags matter for things
    // that are then refused.
    fileio::Descriptor fd(openWithin(path, within, O_RDONLY | O_NONBLOCK | O_NOCTTY));
    if (!fd.isOpen())
        return fail(fileio::openFailure(errno, !within.isEmpty()));
    auto size = fileio::regularFileSize(fd.get());
    if (!size)
        return size.failure();
    // Ownership leaves as a plain number: the caller must put it in a Descriptor at once, or it
    // leaks. On the failures above, the local Descriptor closes it.
    return std::make_pair(fd.release(), *size);
}

} // namespace

Expected<QByteArray, ReadFailure> readWholeFile(const QString &path, qint64 largest,
                                                const QString &within)
{
    auto opened = openRegularFile(path, within);
    if (!opened)
        return opened.failure();
    const fileio::Descriptor fd(opened->first);
    return fileio::readWhole(fd.get(), opened->second, largest);
}

Expected<FileBeginning, ReadFailure> readFileBeginning(const QString &path, qint64 length,
                                                       const QString &within)
{
    auto opened = openRegularFile(path, within);
    if (!opened)
        return opened.failure();
    const fileio::Descriptor fd(opened->first);
    auto bytes = fileio::readUpTo(fd.get(), length, opened->second);
    if (!bytes)
        return bytes.failure();
    // The size is the one seen at opening, not the count of bytes read: 4096 bytes asked of a file
    // of 10000 give 4096 bytes and the size 10000.
    return FileBeginning{std::move(*bytes), opened->second};
}

Expected<QString, ReadFailure> decodeUtf8(const QByteArray &bytes)
{
    // Stateless makes a sequence cut off at the end an error instead of input waiting for more.
    // ConvertInitialBom keeps a leading byte order mark in the text as U+FEFF, where the decoder
    // would otherwise drop it.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless
                                                     | QStringConverter::Flag::ConvertInitialBom);
    // The conversion to QString is what runs the decoder, so hasError means something only after
    // this line.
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

FileFailure createFolderPath(const QString &path)
{
    struct stat info
    { };
    // An existing folder, also one reached through a link, returns before the fault seam and so
    // does not count as a change.
    if (::stat(nativePath(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return std::nullopt;
    // However many folders are missing along the path, making them counts as one change.
    if (!faults::changeGoesAhead())
        return fileio::describeErrno(EIO);
    std::error_code error;
    std::filesystem::create_directories(nativePath(path), error);
    if (error)
        return QString::fromStdString(error.message());
    return std::nullopt;
}

bool somethingExistsAt(const QString &path)
{
    struct stat info
    { };
    // lstat does not follow a link, so a link whose target is gone still counts as something. A
    // failure for another reason, such as a parent folder that may not be searched, gives false
    // too.
    return ::lstat(nativePath(path).c_str(), &info) == 0;
}

std::optional<FileIdentity> fileIdentity(const QString &path)
{
    struct stat info
    { };
    // Follows links, unlike somethingExistsAt: the identity is that of the target, and a dangling
    // link has none.
    if (::stat(nativePath(path).c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return fileio::identityOf(info);
}

FileFailure writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    const QFileInfo file(path);
    // For "/a/b.txt" this opens "/a" and leaves "b.txt" as the name; a relative path is resolved
    // against the current directory. The folder must exist already, since nothing here creates it.
    auto folder = Folder::openPath(file.absolutePath());
    if (!folder)
        return fileio::describeErrno(folder.error());
    auto staged = StagedFile::write(*folder, file.fileName(), bytes);
    // The destination is replaced only after all the bytes were staged; a failure before that
    // returns without asking for the replacement.
    if (!staged)
        return staged.error();
    return staged->replaceDestination();
}

FileFailure keepUnreadableCopy(const QString &path, const QByteArray &bytes, Instant when)
{
    const QFileInfo file(path);
    auto folder = Folder::openPath(file.absolutePath());
    if (!folder)
        return fileio::describeErrno(folder.error());
    // Goes on to the overload that takes an open folder, which does the keeping.
    return keepUnreadableCopy(*folder, file.fileName(), bytes, when);
}

} // namespace devev::platform
