#pragma once

#include "platform/Scheduler.h"

#include <memory>
#include <optional>

#include <QObject>
#include <QString>

namespace devev {

// The text of one sheet file: loads it, takes every edit, writes the file a short while after the
// last edit (or at once when flushed) and keeps the status the save label shows. It knows only its
// file. Main thread only; Qt's save timer needs the thread's event loop.
class NoteStore : public QObject
{
    Q_OBJECT

public:
    struct Status
    {
        enum class Kind {
            failed,   // the last write failed; the edit stays pending and is tried again
            readOnly, // the file could not be read, so edits are not taken
            saved,    // nothing waits to be written
            edited,   // an edit waits to be written
        };
        Kind kind = Kind::saved;
        QString message; // for failed and readOnly only

        static Status failed(QString message) { return {Kind::failed, std::move(message)}; }
        static Status readOnly(QString message) { return {Kind::readOnly, std::move(message)}; }
        static Status saved() { return {Kind::saved, {}}; }
        static Status edited() { return {Kind::edited, {}}; }

        bool operator==(const Status &) const = default;
    };

    // Touches no file. The save waits on the scheduler's timers, Qt's unless given.
    explicit NoteStore(QString path, std::shared_ptr<platform::Scheduler> scheduler = nullptr);

    const QString &path() const { return path_; }
    const Status &status() const { return status_; }
    // The message of a failure, else "Saved" or "Edited".
    QString statusText() const;

    // Seconds between the last edit and the automatic write.
    double saveDelay() const { return saveDelay_; }
    void setSaveDelay(double seconds) { saveDelay_ = seconds; }

    // The file's text, "" when there is no file. A file that cannot be read (or is not UTF-8)
    // makes the store read-only, so that it is never overwritten.
    QString load();

    // Takes the sheet's whole text after an edit and restarts the save timer.
    void textDidChange(const QString &text);

    // Writes a pending edit now. A failed write keeps the edit and reports the failure.
    void flush();

    // The library closes the store of a sheet it lets go (a deleted sheet): the timer stops, edits
    // are refused and nothing is written, whoever still holds the store. An undo of the deletion
    // reopens the same store, so that one sheet file never has two stores writing it; an edit that
    // a failed write left pending is then scheduled for saving again.
    void close();
    void reopen();
    bool isClosed() const { return closed_; }

signals:
    // On every change of the status, and only then.
    void statusChanged(const NoteStore::Status &status);

private:
    void setStatus(Status status);

    QString path_;
    Status status_;
    double saveDelay_ = 0.5;
    std::optional<QString> pending_;
    std::shared_ptr<platform::Scheduler> scheduler_;
    std::unique_ptr<platform::Scheduler::Timer> timer_; // dies before the scheduler it runs on
    bool closed_ = false;
};

} // namespace devev
