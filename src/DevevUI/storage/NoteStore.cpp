#include "storage/NoteStore.h"

#include "platform/FileSystemFaults.h"
#include "platform/Files.h"
#include "platform/OpenWithin.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include <QFile>
#include <QFileInfo>

namespace devev {

namespace {

const QString readFailureMessage
    = QStringLiteral("Couldn't read this sheet, so edits won't be saved");

const QString changedElsewhereReason = QStringLiteral("another program changed this sheet");

const QString folderLeadsOutReason = QStringLiteral("its folder leads out of the data folder");

QString megabytes(qint64 bytes)
{
    return QString::number(static_cast<double>(bytes) / (1024.0 * 1024.0), 'f', 0);
}

QString tooLargeMessage(qint64 fileSize)
{
    return QStringLiteral("This sheet is too large to edit (%1 MB), so it opens read-only, showing "
                          "its first %2 MB")
        .arg(megabytes(fileSize), megabytes(NoteStore::readOnlyBeginningSize));
}

QString notSaved(const QString &description)
{
    return QStringLiteral("Not saved: ") + description;
}

// A file system's time stamps tell a change only when it falls in a later tick of their clock than
// the version before it. Whole seconds (ext2 and ext3 with small inodes, many network file
// systems) or two (FAT) are coarse: a time stamp without a fraction of a second is taken as that
// coarse, with a second to spare for a clock that rounds up. The others tick within milliseconds.
constexpr std::int64_t nanosecondsPerSecond = 1'000'000'000;
constexpr std::int64_t coarseStampTick = 3 * nanosecondsPerSecond;
constexpr std::int64_t fineStampTick = 100'000'000;

std::int64_t nanosecondsSince1970(std::chrono::system_clock::time_point instant)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(instant.time_since_epoch()).count();
}

// Whether a change made after `knownAt` could leave the file with this same time stamp: "racily
// clean", as version control calls it.
bool stampTooRecent(const platform::FileIdentity &file, std::int64_t knownAt)
{
    const std::int64_t tick = file.modifiedNanoseconds == 0 ? coarseStampTick : fineStampTick;
    const std::int64_t knownSeconds = knownAt / nanosecondsPerSecond;
    // Far from the clock either way (a time stamp set by hand): no arithmetic that could overflow.
    if (file.modifiedSeconds > knownSeconds + 10)
        return true;
    if (file.modifiedSeconds < knownSeconds - 10)
        return false;
    const std::int64_t stamp
        = file.modifiedSeconds * nanosecondsPerSecond + file.modifiedNanoseconds;
    return knownAt - stamp < tick;
}

// Whether the regular file at the path holds exactly these bytes. It is read in pieces beside them:
// nothing as large as the file is made, so that the look costs little more than the read.
bool fileHolds(const QString &path, const QString &within, const QByteArray &bytes)
{
    const int fd = platform::openWithin(path, within, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const auto closeAndGive = [fd](bool answer) {
        ::close(fd);
        return answer;
    };
    struct stat info
    { };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != bytes.size())
        return closeAndGive(false);
    char piece[65536];
    qsizetype compared = 0;
    for (;;) {
        const ssize_t count = ::read(fd, piece, sizeof piece);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return closeAndGive(false);
        if (count == 0)
            return closeAndGive(compared == bytes.size());
        if (count > bytes.size() - compared
            || std::memcmp(piece, bytes.constData() + compared, static_cast<size_t>(count)) != 0)
            return closeAndGive(false);
        compared += count;
    }
}

std::chrono::milliseconds timerInterval(double seconds)
{
    const double milliseconds = std::round(seconds * 1000.0);
    if (!(milliseconds > 0))
        return std::chrono::milliseconds(0);
    return std::chrono::milliseconds(static_cast<int>(std::min(milliseconds, 86400000.0)));
}

} // namespace

NoteStore::NoteStore(QString path, std::shared_ptr<platform::Scheduler> scheduler, QString within)
    : path_(std::move(path))
    , within_(std::move(within))
    , scheduler_(scheduler ? std::move(scheduler) : std::make_shared<platform::QtScheduler>())
    , timer_(scheduler_->timer([this] { flush(); }))
    , deadline_(scheduler_->timer([this] { flush(); }))
{ }

void NoteStore::takeNoEdits(QString reason)
{
    noEditsReason_ = std::move(reason);
    stopTimers();
    setStatus(Status::readOnly(*noEditsReason_));
}

QString NoteStore::pastEditableSizeMessage()
{
    return QStringLiteral("This sheet is over %1 MB, so it will open read-only next time")
        .arg(megabytes(largestEditableSize));
}

QString NoteStore::statusText() const
{
    switch (status_.kind) {
    case Status::Kind::failed:
    case Status::Kind::readOnly:
        return status_.message;
    case Status::Kind::saved:
        return QStringLiteral("Saved");
    case Status::Kind::edited:
        return QStringLiteral("Edited");
    }
    return {};
}

void NoteStore::setStatus(Status status)
{
    if (status == status_)
        return;
    status_ = std::move(status);
    emit statusChanged(status_);
}

QString NoteStore::load()
{
    // An edit that could not be written is the sheet's text until it is: reopening the sheet must
    // not bring back the older file, nor let the next edit write over the unsaved one.
    if (pending_) {
        readPendingText();
        return *pending_;
    }
    return readFile();
}

QString NoteStore::readFile()
{
    // Noted before reading: a change that slips in between is seen as a change later, never missed.
    noteFileOnDisk();
    passesEditableSize_ = false;
    auto bytes = sheetfile::readBytes(path_, within_);
    if (bytes && bytes->whole)
        noteContent(bytes->bytes);
    auto read = bytes ? platform::decodeUtf8(bytes->bytes)
                      : Expected<QString, platform::ReadFailure>(bytes.failure());
    fileUnreadable_ = !read && read.error().kind != platform::ReadFailure::Kind::missing;
    if (!read) {
        if (read.error().kind == platform::ReadFailure::Kind::missing)
            leaveReadOnly();
        else
            setStatus(Status::readOnly(readFailureMessage));
        return {};
    }
    if (!bytes->whole)
        setStatus(Status::readOnly(tooLargeMessage(bytes->fileSize)));
    else
        leaveReadOnly();
    return std::move(*read);
}

void NoteStore::leaveReadOnly()
{
    if (noEditsReason_)
        setStatus(Status::readOnly(*noEditsReason_));
    else if (status_.kind == Status::Kind::readOnly)
        setStatus(Status::saved());
}

std::int64_t NoteStore::nanosecondsNow() const
{
    return nanosecondsSince1970(clock_ ? clock_() : std::chrono::system_clock::now());
}

void NoteStore::noteFileOnDisk()
{
    // The time first: whatever is read next was the file's by then at the earliest.
    knownAt_ = nanosecondsNow();
    knownFile_ = platform::fileIdentity(path_);
    knownContent_.reset();
}

void NoteStore::noteContent(const QByteArray &content)
{
    if (knownFile_ && *knownFile_ && stampTooRecent(**knownFile_, knownAt_))
        knownContent_ = content;
}

void NoteStore::noteFileWritten(const platform::FileIdentity &identity, const QByteArray &content,
                                std::int64_t writtenBy)
{
    knownFile_ = identity;
    knownAt_ = writtenBy;
    knownContent_.reset();
    noteContent(content);
}

bool NoteStore::holdsKnownContent(const QString &path)
{
    if (!knownContent_)
        return true;
    const std::int64_t lookedAt = nanosecondsNow();
    // A file that cannot be read now is not known to be the same.
    if (!fileHolds(path, within_, *knownContent_))
        return false;
    // The same bytes at this look: once the time stamp is safely older than it, a later change
    // shows in the time stamp, and the bytes kept have done their work.
    if (path == path_ && !stampTooRecent(**knownFile_, lookedAt))
        knownContent_.reset();
    return true;
}

bool NoteStore::changedOnDisk()
{
    if (!knownFile_)
        return false;
    const auto current = platform::fileIdentity(path_);
    if (!current)
        return false;
    return current != *knownFile_ || !holdsKnownContent(path_);
}

std::optional<QString> NoteStore::takeChangedText()
{
    if (closed_ || pending_)
        return std::nullopt;
    if (status_.kind == Status::Kind::readOnly) {
        if (knownFile_ && platform::fileIdentity(path_) == *knownFile_
            && (!*knownFile_ || holdsKnownContent(path_)))
            return std::nullopt;
    } else if (!changedOnDisk()) {
        return std::nullopt;
    }
    return readFile();
}

void NoteStore::textDidChange(const QString &text)
{
    if (closed_ || status_.kind == Status::Kind::readOnly)
        return;
    pendingSource_ = nullptr;
    pending_ = text;
    setStatus(Status::edited());
    scheduleSave();
}

void NoteStore::textDidChange(std::function<QString()> currentText)
{
    if (closed_ || status_.kind == Status::Kind::readOnly)
        return;
    pendingSource_ = std::move(currentText);
    pending_.emplace();
    setStatus(Status::edited());
    scheduleSave();
}

void NoteStore::readPendingText()
{
    if (pendingSource_)
        pending_ = std::exchange(pendingSource_, nullptr)();
}

void NoteStore::scheduleSave()
{
    timer_->start(timerInterval(saveDelay_));
    if (!deadlineRunning_) {
        deadlineRunning_ = true;
        deadline_->start(timerInterval(longestSaveDelay_));
    }
}

void NoteStore::stopTimers()
{
    timer_->stop();
    deadline_->stop();
    deadlineRunning_ = false;
}

void NoteStore::flush()
{
    stopTimers();
    // Read even when nothing is written now: the text it comes from may become another sheet's.
    readPendingText();
    if (closed_ || !pending_ || status_.kind == Status::Kind::readOnly)
        return;
    const QString folder = QFileInfo(path_).absolutePath();
    // Nothing is written, moved or kept aside through a folder that leads elsewhere: the files
    // there are not the sheet's.
    if (!within_.isEmpty()
        && platform::reachWithin(folder, within_) == platform::PathReach::outside) {
        setStatus(Status::failed(notSaved(folderLeadsOutReason)));
        return;
    }
    const bool folderWasMissing = !QFileInfo(folder).isDir();
    if (auto failure = platform::createFolderPath(folder)) {
        // A file in the folder's place refuses every write, and the quit with it, for as long
        // as it stands there: the text goes elsewhere.
        if (!(folderTakenByAFile() && keepPendingElsewhere()))
            setStatus(Status::failed(notSaved(*failure)));
        return;
    }
    // What may stand at the path when the edit takes its place: the file this store last read or
    // wrote, or nothing. A version another program wrote is moved to a sheet of its own first.
    std::optional<platform::FileIdentity> expected;
    if (knownFile_ && *knownFile_)
        expected = **knownFile_;
    bool recreatesFile = expected && !platform::somethingExistsAt(path_);
    const bool firstFile = knownFile_ && !*knownFile_ && !platform::somethingExistsAt(path_);
    if (changedOnDisk()) {
        if (!(keepChangedFile && keepChangedFile(path_))) {
            setStatus(Status::failed(notSaved(changedElsewhereReason)));
            return;
        }
        expected.reset();
    }
    const QByteArray bytes = pending_->toUtf8();
    auto staged = platform::StagedFile::write(path_, bytes, within_);
    if (!staged) {
        if (!(folderTakenByAFile() && keepPendingElsewhere()))
            setStatus(Status::failed(notSaved(staged.error())));
        return;
    }
    // Whatever changes the sheet's file from here on changes it after this moment.
    const std::int64_t writtenBy = nanosecondsNow();
    bool madeAnew = false;
    if (!putInPlace(*staged, expected, madeAnew))
        return;
    // Another program may remove the file (and drop the sheet from its index) while the edit is
    // being written: the file this store knew is gone as the edit goes in, which makes it anew.
    recreatesFile = recreatesFile || (expected && madeAnew);
    noteFileWritten(staged->identity(), bytes, writtenBy);
    passesEditableSize_ = bytes.size() > largestEditableSize;
    pending_.reset();
    setStatus(Status::saved());
    if (folderWasMissing && folderRecreated)
        folderRecreated();
    if (recreatesFile && fileRecreated)
        fileRecreated();
    if (firstFile && firstFileWritten)
        firstFileWritten();
}

bool NoteStore::folderTakenByAFile() const
{
    const QString folder = QFileInfo(path_).absolutePath();
    return platform::somethingExistsAt(folder) && !QFileInfo(folder).isDir();
}

bool NoteStore::keepPendingElsewhere()
{
    if (!keepUnwritableText)
        return false;
    auto where = keepUnwritableText(pending_->toUtf8());
    if (!where)
        return false;
    pending_.reset();
    noteFileOnDisk();
    setStatus(Status::readOnly(std::move(*where)));
    return true;
}

bool NoteStore::putInPlace(platform::StagedFile &staged,
                           const std::optional<platform::FileIdentity> &expected, bool &madeAnew)
{
    auto placed = staged.putInPlace();
    if (!placed) {
        // The folder takes files but the sheet's own path does not: rather than refuse every
        // save (and the quit) for good, the text goes elsewhere.
        if (!keepPendingElsewhere())
            setStatus(Status::failed(notSaved(placed.error())));
        return false;
    }
    if (!*placed) {
        // Nothing stood there, as far as the file system tells (one that cannot swap replaces).
        madeAnew = true;
        return true;
    }
    // Swapped out in the same step as the edit went in: whatever stood there is looked at before
    // it goes, so that a version renamed into place while the edit was being written is kept.
    const platform::StagedFile::Displaced &displaced = **placed;
    const std::string displacedPath = QFile::encodeName(displaced.path).toStdString();
    const bool outside
        = displaced.identity
          && !(expected && *displaced.identity == *expected && holdsKnownContent(displaced.path));
    if (!outside || (keepChangedFile && keepChangedFile(displaced.path))) {
        if (!outside)
            platform::removeEntry(displacedPath);
        return true;
    }
    // Nowhere to keep it: it goes back in place, and the edit waits.
    if (platform::exchangeFiles(displaced.path, path_))
        platform::renameEntry(displacedPath, QFile::encodeName(path_).toStdString());
    else
        platform::removeEntry(displacedPath); // the edit's file, swapped out again
    setStatus(Status::failed(notSaved(changedElsewhereReason)));
    return false;
}

void NoteStore::close()
{
    stopTimers();
    closed_ = true;
}

void NoteStore::reopen()
{
    closed_ = false;
    if (pending_ && status_.kind != Status::Kind::readOnly)
        scheduleSave();
}

} // namespace devev
