#include "storage/NoteStore.h"

#include "platform/Files.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <QFileInfo>

namespace devev {

namespace {

const QString readFailureMessage
    = QStringLiteral("Couldn't read this sheet, so edits won't be saved");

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
    auto text = platform::readUtf8File(path_);
    if (text)
        return std::move(*text);
    if (text.error().kind != platform::ReadFailure::Kind::missing)
        setStatus(Status::readOnly(readFailureMessage));
    return {};
}

void NoteStore::textDidChange(const QString &text)
{
    if (closed_ || status_.kind == Status::Kind::readOnly)
        return;
    pending_ = text;
    setStatus(Status::edited());
    timer_->start(timerInterval(saveDelay_));
}

void NoteStore::flush()
{
    timer_->stop();
    if (closed_ || !pending_ || status_.kind == Status::Kind::readOnly)
        return;
    if (auto failure = platform::createFolderPath(QFileInfo(path_).absolutePath())) {
        setStatus(Status::failed(notSaved(*failure)));
        return;
    }
    if (auto failure = platform::writeFileAtomically(path_, pending_->toUtf8())) {
        setStatus(Status::failed(notSaved(*failure)));
        return;
    }
    pending_.reset();
    setStatus(Status::saved());
}

void NoteStore::close()
{
    timer_->stop();
    closed_ = true;
}

void NoteStore::reopen()
{
    closed_ = false;
    if (pending_ && status_.kind != Status::Kind::readOnly)
        timer_->start(timerInterval(saveDelay_));
}

} // namespace devev
