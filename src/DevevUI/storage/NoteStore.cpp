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

std::chrono::milliseconds timerInterval(double seconds)
{
    const double milliseconds = std::round(seconds * 1000.0);
    if (!(milliseconds > 0))
        return std::chrono::milliseconds(0);
    return std::chrono::milliseconds(static_cast<int>(std::min(milliseconds, 86400000.0)));
}

} // namespace

NoteStore::NoteStore(Place place, std::shared_ptr<platform::Scheduler> scheduler)
    : place_(std::move(place))
    , scheduler_(scheduler ? std::move(scheduler) : std::make_shared<platform::QtScheduler>())
    , timer_(scheduler_->timer([this] { flush(); }))
    , deadline_(scheduler_->timer([this] { flush(); }))
{ }

namespace {

// A file's place with its own folder inside its folder's parent, as a sheet's file is in its data
// folder.
NoteStore::Place placeOf(const QString &path)
{
    const QFileInfo file(path);
    const QFileInfo folder(file.absolutePath());
    if (folder.fileName().isEmpty())
        return {std::make_shared<DataFolder>(folder.absoluteFilePath()), {}, file.fileName()};
    return {std::make_shared<DataFolder>(folder.absolutePath()), folder.fileName(),
            file.fileName()};
}

} // namespace

NoteStore::NoteStore(const QString &path, std::shared_ptr<platform::Scheduler> scheduler)
    : NoteStore(placeOf(path), std::move(scheduler))
{ }

QString NoteStore::path() const
{
    return place_.data->pathOf(relativePath());
}

QString NoteStore::relativePath() const
{
    return place_.folder.isEmpty() ? place_.name : place_.folder + QLatin1Char('/') + place_.name;
}

Expected<platform::Folder, platform::FolderError> NoteStore::readingFolder() const
{
    auto data = place_.data->root();
    if (!data || !place_.readThroughLink)
        return data;
    return data->subFollowingLinks(place_.folder);
}

QString NoteStore::readingPath() const
{
    return place_.readThroughLink ? place_.name : relativePath();
}

std::optional<platform::FileIdentity> NoteStore::identityOnDisk() const
{
    const auto folder = readingFolder();
    return folder ? folder->identity(readingPath()) : std::nullopt;
}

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
    // So is the text written elsewhere because the file could not take it, until it comes back.
    if (movedText_) {
        if (takeBackMovedText())
            return *pending_;
        return QString::fromUtf8(*movedText_);
    }
    return readFile();
}

bool NoteStore::fileTakesWritesAgain() const
{
    auto folder
        = place_.folder.isEmpty() ? place_.data->root() : place_.data->folder(place_.folder);
    if (!folder)
        return false;
    const auto kind = folder->kind(place_.name);
    return kind == platform::EntryKind::none || kind == platform::EntryKind::file;
}

bool NoteStore::takeBackMovedText()
{
    if (!movedText_ || closed_ || noEditsReason_ || !fileTakesWritesAgain())
        return false;
    // The text that went elsewhere is the sheet's again: it waits to be written to its own file,
    // and its copy elsewhere goes once it is.
    movedBack_ = std::exchange(movedText_, std::nullopt);
    pending_ = QString::fromUtf8(*movedBack_);
    pendingSource_ = nullptr;
    setStatus(Status::edited());
    scheduleSave();
    return true;
}

QString NoteStore::readFile()
{
    // Noted before reading: a change that slips in between is seen as a change later, never missed.
    noteFileOnDisk();
    passesEditableSize_ = false;
    const auto folder = readingFolder();
    auto bytes = folder ? sheetfile::readBytes(*folder, readingPath())
                        : Expected<sheetfile::Bytes, platform::ReadFailure>(fail(
                            platform::ReadFailure{platform::ReadFailure::Kind::missing,
                                                  platform::describeFolderError(folder.error())}));
    if (bytes && bytes->whole)
        known_.read(bytes->bytes);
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
    return KnownVersion::nanosecondsSince1970(clock_ ? clock_() : std::chrono::system_clock::now());
}

void NoteStore::noteFileOnDisk()
{
    // The time first: whatever is read next was the file's by then at the earliest.
    const std::int64_t now = nanosecondsNow();
    known_.lookingAt(identityOnDisk(), now);
}

bool NoteStore::fileHoldsKnownContent()
{
    return known_.holdsSameBytes(
        [this](const QByteArray &bytes) {
            const auto folder = readingFolder();
            return folder && folder->holds(readingPath(), bytes);
        },
        nanosecondsNow(), true);
}

bool NoteStore::changedOnDisk()
{
    if (!known_.known())
        return false;
    const auto current = identityOnDisk();
    if (!current)
        return false;
    return current != known_.identity() || !fileHoldsKnownContent();
}

std::optional<QString> NoteStore::takeChangedText()
{
    if (takeBackMovedText())
        return *pending_;
    if (closed_ || pending_ || movedText_)
        return std::nullopt;
    if (status_.kind == Status::Kind::readOnly) {
        if (known_.known() && identityOnDisk() == known_.identity()
            && (!known_.identity() || fileHoldsKnownContent()))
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
    // The file's folder, made when it is missing (the data folder with it, when that went), and
    // held for the whole write: whatever the write does, it does there.
    bool folderWasMissing = false;
    auto opened = place_.folder.isEmpty()
                      ? place_.data->root(true)
                      : place_.data->folder(place_.folder, true, &folderWasMissing);
    if (!opened) {
        // Nothing is written, moved or kept aside through a link: the files there are not the
        // sheet's. A file in the folder's place refuses every write, and the quit with it, for as
        // long as it stands there: the text goes elsewhere.
        if (opened.error() == ELOOP)
            setStatus(Status::failed(notSaved(folderLeadsOutReason)));
        else if (!(folderTakenByAFile() && keepPendingElsewhere()))
            setStatus(Status::failed(notSaved(platform::describeFolderError(opened.error()))));
        return;
    }
    const platform::Folder &folder = *opened;
    // What may stand at the path when the edit takes its place: the file this store last read or
    // wrote, or nothing. A version another program wrote is moved to a sheet of its own first.
    std::optional<platform::FileIdentity> expected = known_.identity();
    bool recreatesFile = expected && !folder.has(place_.name);
    const bool firstFile = known_.known() && !expected && !folder.has(place_.name);
    if (changedOnDisk()) {
        // Another program may remove its version while it is being moved aside: then there is
        // nothing left to keep, and the edit goes where nothing stands.
        if (!(keepChangedFile && keepChangedFile(folder, place_.name)) && folder.has(place_.name)) {
            setStatus(Status::failed(notSaved(changedElsewhereReason)));
            return;
        }
        expected.reset();
    }
    const QByteArray bytes = pending_->toUtf8();
    // The temporary file names the version it replaces (the one this store knows, or none), so
    // that what an end of the process leaves behind tells whose it is.
    auto staged = platform::StagedFile::write(folder, place_.name, bytes,
                                              expected ? known_.tag() : std::nullopt);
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
    known_.wrote(staged->identity(), bytes, writtenBy);
    passesEditableSize_ = bytes.size() > largestEditableSize;
    pending_.reset();
    if (movedBack_) {
        const QByteArray moved = std::exchange(*movedBack_, QByteArray());
        movedBack_.reset();
        if (movedTextWritten)
            movedTextWritten(moved);
    }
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
    if (place_.folder.isEmpty()) {
        // The data folder itself: something else stands at its path.
        return platform::somethingExistsAt(place_.data->path())
               && !QFileInfo(place_.data->path()).isDir();
    }
    const auto data = place_.data->root();
    if (!data)
        return false;
    const auto kind = data->kind(place_.folder);
    return kind == platform::EntryKind::file || kind == platform::EntryKind::other;
}

bool NoteStore::keepPendingElsewhere()
{
    if (!keepUnwritableText)
        return false;
    const QByteArray text = pending_->toUtf8();
    auto where = keepUnwritableText(text);
    if (!where)
        return false;
    // What the store knew of its file stays: once the file can be written again, a version
    // another program put there meanwhile is told from its own.
    pending_.reset();
    movedText_ = text;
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
    const platform::Folder &folder = staged.folder();
    const platform::StagedFile::Displaced &displaced = **placed;
    const bool outside
        = displaced.identity
          && !(expected && *displaced.identity == *expected
               && known_.holdsSameBytes(
                   [&](const QByteArray &bytes) { return folder.holds(displaced.name, bytes); },
                   nanosecondsNow(), false));
    if (!outside || (keepChangedFile && keepChangedFile(folder, displaced.name))
        || !folder.has(displaced.name)) {
        if (!outside)
            folder.remove(displaced.name);
        return true;
    }
    // Nowhere to keep it: it goes back in place, and the edit waits.
    if (folder.exchange(displaced.name, place_.name) != 0)
        folder.rename(displaced.name, place_.name);
    else
        folder.remove(displaced.name); // the edit's file, swapped out again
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
