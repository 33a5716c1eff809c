#include "storage/NoteStore.h"

#include "platform/Files.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace devev {

namespace {

const QString readFailureMessage
    = QStringLiteral("Couldn't read this sheet, so edits won't be saved");

const QString changedElsewhereReason = QStringLiteral("another program changed this sheet");
QString tooLargeMessage(qint64 fileSize)
{
    const auto megabytes = [](qint64 bytes) {
        return QString::number(static_cast<double>(bytes) / (1024.0 * 1024.0), 'f', 0);
    };
    return QStringLiteral("This sheet is too large to edit (%1 MB), so it opens read-only, showing "
                          "its first %2 MB")
        .arg(megabytes(fileSize), megabytes(NoteStore::readOnlyBeginningSize));
}

// The bytes up to the end of the last whole line, or, without a line break, of the last whole
// UTF-8 character.
QByteArray wholeLines(QByteArray bytes)
{
    const qsizetype lastBreak = bytes.lastIndexOf('\n');
    if (lastBreak >= 0) {
        bytes.truncate(lastBreak > 0 && bytes[lastBreak - 1] == '\r' ? lastBreak - 1 : lastBreak);
        return bytes;
    }
    qsizetype start = bytes.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(bytes[start]) & 0xC0) == 0x80)
        --start;
    if (start < 0)
        return bytes;
    const auto lead = static_cast<unsigned char>(bytes[start]);
    const qsizetype length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (bytes.size() - start < length)
        bytes.truncate(start);
    return bytes;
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

NoteStore::NoteStore(QString path, std::shared_ptr<platform::Scheduler> scheduler)
    : path_(std::move(path))
    , scheduler_(scheduler ? std::move(scheduler) : std::make_shared<platform::QtScheduler>())
    , timer_(scheduler_->timer([this] { flush(); }))
    , deadline_(scheduler_->timer([this] { flush(); }))
{ }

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
    if (pending_)
        return *pending_;
    return readFile();
}

QString NoteStore::readFile()
{
    // Noted before reading: a change that slips in between is seen as a change later, never missed.
    noteFileOnDisk();
    const QFileInfo file(path_);
    if (file.isFile() && file.size() > largestEditableSize)
        return loadBeginning(file.size());
    auto text = platform::readUtf8File(path_);
    if (text)
        return std::move(*text);
    if (text.error().kind != platform::ReadFailure::Kind::missing)
        setStatus(Status::readOnly(readFailureMessage));
    return {};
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
    if (closed_ || pending_ || status_.kind == Status::Kind::readOnly || !changedOnDisk())
        return std::nullopt;
    return readFile();
}

QString NoteStore::loadBeginning(qint64 fileSize)
{
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) {
        setStatus(Status::readOnly(readFailureMessage));
        return {};
    }
    const QByteArray bytes = wholeLines(file.read(readOnlyBeginningSize));
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless
                                                     | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder(bytes);
    if (decoder.hasError()) {
        setStatus(Status::readOnly(readFailureMessage));
        return {};
    }
    setStatus(Status::readOnly(tooLargeMessage(fileSize)));
    return text;
}

void NoteStore::textDidChange(const QString &text)
{
    if (closed_ || status_.kind == Status::Kind::readOnly)
        return;
    pending_ = text;
    setStatus(Status::edited());
    scheduleSave();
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
    if (closed_ || !pending_ || status_.kind == Status::Kind::readOnly)
        return;
    const QString folder = QFileInfo(path_).absolutePath();
    const bool folderWasMissing = !QFileInfo(folder).isDir();
    if (auto failure = platform::createFolderPath(folder)) {
        setStatus(Status::failed(notSaved(*failure)));
        return;
    }
    if (changedOnDisk() && !(keepChangedFile && keepChangedFile(path_))) {
        setStatus(Status::failed(notSaved(changedElsewhereReason)));
        return;
    }
    platform::FileIdentity written;
    if (auto failure = platform::writeFileAtomically(path_, pending_->toUtf8(), &written)) {
        setStatus(Status::failed(notSaved(*failure)));
        return;
    }
    knownFile_ = written;
    pending_.reset();
    setStatus(Status::saved());
    if (folderWasMissing && folderRecreated)
        folderRecreated();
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
