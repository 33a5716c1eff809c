#include "storage/NoteStore.h"

#include "platform/FileSystemFaults.h"
#include "platform/Files.h"
#include "platform/OpenWithin.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <unistd.h>
#include <utility>

#include <QFile>
#include <QFileInfo>

namespace devev {

namespace {

const QString readFailureMessage
    = QStringLiteral("Couldn't read this sheet, so edits won't be saved");

const QString changedElsewhereReason = QStringLiteral("another program changed this sheet");

const QString movedToNewSheetMessage
    = QStringLiteral("Couldn't write this sheet's file, so its text went to a new sheet");

const QString folderLeadsOutReason = QStringLiteral("its folder leads out of the data folder");

QString tooLargeMessage(qint64 fileSize)
{
    const auto megabytes = [](qint64 bytes) {
        return QString::number(static_cast<double>(bytes) / (1024.0 * 1024.0), 'f', 0);
    };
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
    auto read = sheetfile::readText(path_, within_);
    if (!read) {
        if (read.error().kind == platform::ReadFailure::Kind::missing)
            leaveReadOnly();
        else
            setStatus(Status::readOnly(readFailureMessage));
        return {};
    }
    if (!read->whole)
        setStatus(Status::readOnly(tooLargeMessage(read->fileSize)));
    else
        leaveReadOnly();
    return std::move(read->text);
}

void NoteStore::leaveReadOnly()
{
    if (noEditsReason_)
        setStatus(Status::readOnly(*noEditsReason_));
    else if (status_.kind == Status::Kind::readOnly)
        setStatus(Status::saved());
}

void NoteStore::noteFileOnDisk()
{
    knownFile_ = platform::fileIdentity(path_);
}

bool NoteStore::changedOnDisk() const
{
    if (!knownFile_)
        return false;
    const auto current = platform::fileIdentity(path_);
    return current && current != *knownFile_;
}

std::optional<QString> NoteStore::takeChangedText()
{
    if (closed_ || pending_)
        return std::nullopt;
    if (status_.kind == Status::Kind::readOnly) {
        if (knownFile_ && platform::fileIdentity(path_) == *knownFile_)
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
    auto staged = platform::StagedFile::write(path_, pending_->toUtf8(), within_);
    if (!staged) {
        setStatus(Status::failed(notSaved(staged.error())));
        return;
    }
    bool madeAnew = false;
    if (!putInPlace(*staged, expected, madeAnew))
        return;
    // Another program may remove the file (and drop the sheet from its index) while the edit is
    // being written: the file this store knew is gone as the edit goes in, which makes it anew.
    recreatesFile = recreatesFile || (expected && madeAnew);
    knownFile_ = staged->identity();
    pending_.reset();
    setStatus(Status::saved());
    if (folderWasMissing && folderRecreated)
        folderRecreated();
    if (recreatesFile && fileRecreated)
        fileRecreated();
    if (firstFile && firstFileWritten)
        firstFileWritten();
}

bool NoteStore::putInPlace(platform::StagedFile &staged,
                           const std::optional<platform::FileIdentity> &expected, bool &madeAnew)
{
    auto placed = staged.putInPlace();
    if (!placed) {
        // The folder takes files but the sheet's own path does not: rather than refuse every
        // save (and the quit) for good, the text becomes a sheet of its own.
        if (keepUnwritableText && keepUnwritableText(staged)) {
            pending_.reset();
            noteFileOnDisk();
            setStatus(Status::readOnly(movedToNewSheetMessage));
            return false;
        }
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
    const bool outside = displaced.identity && !(expected && *displaced.identity == *expected);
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
