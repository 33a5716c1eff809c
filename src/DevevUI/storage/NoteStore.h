#pragma once

#include "platform/Files.h"
#include "platform/Folder.h"
#include "platform/Scheduler.h"
#include "storage/DataFolder.h"
#include "storage/KnownVersion.h"
#include "storage/SheetFile.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QObject>
#include <QString>

namespace devev {

// The text of one sheet file: loads it, takes every edit, writes the file a short while after the
// last edit (or at once when flushed) and keeps the status the save label shows. It knows only its
// file, and what the file was when it last read or wrote it, so that a version another program
// wrote meanwhile is never overwritten unseen. Main thread only; Qt's save timers need the thread's
// event loop.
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

    // A sheet file larger than this opens read-only, showing its beginning (SheetFile.h).
    static constexpr qint64 largestEditableSize = sheetfile::largestEditableSize;
    static constexpr qint64 readOnlyBeginningSize = sheetfile::readOnlyBeginningSize;

    // Where the sheet's file is: a folder of the data folder (none: the data folder itself) and the
    // file's name in it. The file is read beneath the data folder, and written, moved and kept
    // aside only through the descriptor of its folder, taken afresh for each write and only when
    // it is a real folder inside the data folder: nothing reaches anything outside it.
    struct Place
    {
        std::shared_ptr<const DataFolder> data;
        QString folder;
        QString name;
        // The folder is a link that leads out of the data folder: the file is read there, as the
        // user's own, and never written (see takeNoEdits).
        bool readThroughLink = false;
    };

    // Touches no file. The save waits on the scheduler's timers, Qt's unless given.
    explicit NoteStore(Place place, std::shared_ptr<platform::Scheduler> scheduler = nullptr);
    // A store of the file at the path: its folder is taken as a folder of the data folder that
    // holds it.
    explicit NoteStore(const QString &path,
                       std::shared_ptr<platform::Scheduler> scheduler = nullptr);

    // The file's path, for messages and for watching it (never walked to act on it).
    QString path() const;
    const Place &place() const { return place_; }
    // The store reads its file as ever but takes no edits, with the reason as its read-only
    // message: the file's folder may not be written.
    void takeNoEdits(QString reason);
    const Status &status() const { return status_; }
    // The message of a failure, else "Saved" or "Edited".
    QString statusText() const;

    // Seconds between the last edit and the automatic write.
    double saveDelay() const { return saveDelay_; }
    void setSaveDelay(double seconds) { saveDelay_ = seconds; }
    // Seconds from the first edit not yet written to the automatic write, however fast the edits
    // come: continuous typing is written this often.
    double longestSaveDelay() const { return longestSaveDelay_; }
    void setLongestSaveDelay(double seconds) { longestSaveDelay_ = seconds; }

    // The text the sheet holds: an edit not yet written (a failed write keeps it) when there is
    // one, else the file's text, "" when there is no file. A file that cannot be read (or is not
    // UTF-8) makes the store read-only, so that it is never overwritten; so does a file larger
    // than largestEditableSize, of which the beginning is given. The read-only state follows the
    // file: a store that was read-only takes edits again once its file reads as a sheet.
    QString load();
    // Whether an edit waits to be written.
    bool hasUnsavedText() const { return pending_.has_value(); }
    // Whether the sheet's text went elsewhere (its file could not take it) and waits to come back.
    bool waitsToTakeBackText() const { return movedText_.has_value(); }
    // Whether the text this store last wrote is larger than largestEditableSize: the sheet opens
    // read-only next time, which the status line says while the text can still be cut.
    bool passesEditableSize() const { return passesEditableSize_; }
    static QString pastEditableSizeMessage();

    // The clock the file's modification times are held against; the system's unless replaced.
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    void setClock(Clock clock) { clock_ = std::move(clock); }

    // Whether another program changed, replaced or created the file since this store last read or
    // wrote it. A file removed meanwhile does not count: the next write puts it back. Where the
    // file's modification time is not safely older than that read or write (a file system that
    // keeps whole seconds gives a change of the same size made within that second the same time
    // and size), the file's content is compared with what the store read or wrote.
    bool changedOnDisk();
    // The file's new text when another program changed it and no edit waits to be written, so the
    // editor can take it; nothing otherwise (an edit that waits meets the change when it is
    // written). The status follows what the file now is: read-only when it cannot be read or is
    // too large, no longer read-only when it reads as a sheet again; for a read-only store a
    // removed file is a change too, as there is no text of its own to put back.
    std::optional<QString> takeChangedText();
    // Whether the last read found a file that could not be read or is not UTF-8: a state that may
    // pass (another program writing it in pieces) rather than the sheet's text.
    bool fileUnreadable() const { return fileUnreadable_; }

    // Takes the sheet's whole text after an edit and restarts the save timer.
    void textDidChange(const QString &text);
    // The same, with the text read from `currentText` only when it is needed (written, loaded, or
    // `readPendingText`): an editor that goes on changing its text in place need not hand over,
    // and so copy, a long sheet at every keystroke. `currentText` must give the sheet's text, as
    // it stands after the edit and any edit since, until it is read: before its text becomes
    // another's, the caller has the store read it (`flush` and `readPendingText` do).
    void textDidChange(std::function<QString()> currentText);
    // Reads the text of a pending edit whose text was to be read later.
    void readPendingText();

    // Writes a pending edit now. A failed write keeps the edit and reports the failure.
    void flush();

    // The library closes the store of a sheet it lets go (a deleted sheet): the timer stops, edits
    // are refused and nothing is written, whoever still holds the store. An undo of the deletion
    // reopens the same store, so that one sheet file never has two stores writing it; an edit that
    // a failed write left pending is then scheduled for saving again.
    void close();
    void reopen();
    bool isClosed() const { return closed_; }

    // Asked with a version of the file that another program wrote, before an edit is written over
    // it or, when it came at the last moment, as the edit's file takes its place (it then stands
    // under a temporary name), by its name in the file's folder, which is held open: the owner
    // moves that version to a sheet of its own within that same folder and answers true. Without
    // an answer, or with false, the other version stays the sheet's file, and the store reports
    // the failure and keeps the edit.
    std::function<bool(const platform::Folder &folder, const QString &name)> keepChangedFile;
    // Asked with the edit's text when the sheet's file cannot take it for a reason every later
    // write would meet again: a folder stands at the file's path, or something that is no folder
    // at its folder's. The owner writes it elsewhere (a new sheet, or a file of the data folder)
    // and answers with the sentence that tells the user where. The store then has nothing left to
    // write and takes no more edits, as its file cannot hold them; that sentence is its read-only
    // message. Without an answer, or with none, the store reports the failure and keeps the edit.
    std::function<std::optional<QString>(const QByteArray &text)> keepUnwritableText;
    // Told, with the text, once a text that had to go elsewhere (keepUnwritableText) is written to
    // the sheet's own file: its file can take writes again. The owner removes the copy it made.
    std::function<void(const QByteArray &text)> movedTextWritten;
    // Told after a write had to make the file's folder again (the data folder was removed).
    std::function<void()> folderRecreated;
    // Told after a write put the file back where another program had removed it since this store
    // last read or wrote it.
    std::function<void()> fileRecreated;
    // Told after a write made the first file of a sheet that had none when this store last read
    // or wrote it.
    std::function<void()> firstFileWritten;

signals:
    // On every change of the status, and only then.
    void statusChanged(const NoteStore::Status &status);

private:
    void setStatus(Status status);
    void scheduleSave();
    void stopTimers();
    QString readFile();
    // The folder to read the file beneath (the data folder, or the folder a link leads to), and
    // the file's path below it.
    Expected<platform::Folder, platform::FolderError> readingFolder() const;
    QString readingPath() const;
    QString relativePath() const;
    std::optional<platform::FileIdentity> identityOnDisk() const;
    // Notes what the file is now, before it is read, and when.
    void noteFileOnDisk();
    // Whether the file holds what this store last read or wrote, as far as its content tells.
    bool fileHoldsKnownContent();
    std::int64_t nanosecondsNow() const;
    void leaveReadOnly();
    // Hands the pending edit to keepUnwritableText; false when it stays pending.
    bool keepPendingElsewhere();
    // Whether the file's folder is a folder again, with nothing but a file (or nothing) at the
    // file's name: a text that went elsewhere can come back.
    bool fileTakesWritesAgain() const;
    // The text that went elsewhere becomes the sheet's text again, waiting to be written, when its
    // file can take it; false otherwise.
    bool takeBackMovedText();
    // Whether something that is no folder stands where the file's folder belongs.
    bool folderTakenByAFile() const;
    // Puts the written edit in place; false (with the status set) when it stays pending.
    // `madeAnew`: no file was displaced.
    bool putInPlace(platform::StagedFile &staged,
                    const std::optional<platform::FileIdentity> &expected, bool &madeAnew);

    Place place_;
    std::optional<QString> noEditsReason_;
    Status status_;
    double saveDelay_ = 0.5;
    double longestSaveDelay_ = 2.0;
    std::optional<QString> pending_;
    // Where the pending edit's text is read from, until it is read.
    std::function<QString()> pendingSource_;
    // What the file was when this store last read or wrote it.
    KnownVersion known_;
    Clock clock_;
    std::shared_ptr<platform::Scheduler> scheduler_;
    // Both die before the scheduler they run on: the pause after the last edit, and the longest
    // wait since the first edit not yet written.
    std::unique_ptr<platform::Scheduler::Timer> timer_;
    std::unique_ptr<platform::Scheduler::Timer> deadline_;
    bool deadlineRunning_ = false;
    // The text handed to keepUnwritableText, which the store shows (read-only) until its own file
    // can take it again; then, until it is written there, the same text taken back.
    std::optional<QByteArray> movedText_;
    std::optional<QByteArray> movedBack_;
    bool closed_ = false;
    bool fileUnreadable_ = false;
    bool passesEditableSize_ = false;
};

} // namespace devev
