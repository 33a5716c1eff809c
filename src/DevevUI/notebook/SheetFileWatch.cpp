/*
 * Gathers bursts of file system notices into single changed() signals. Each notice, from the file
 * or a folder, starts the quiet timer anew, and the first of a burst also starts the deadline.
 * Whichever timer ends first calls fallDue(), which ends the burst and emits.
 */
#include "notebook/SheetFileWatch.h"

#include <QFileInfo>

namespace devev {

SheetFileWatch::SheetFileWatch(QObject *parent)
    : QObject(parent)
    , watcher_(new QFileSystemWatcher(this))
{
    connect(watcher_, &QFileSystemWatcher::fileChanged, this, &SheetFileWatch::noticed);
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, &SheetFileWatch::noticed);
    setScheduler(std::make_shared<platform::QtScheduler>());
}

SheetFileWatch::~SheetFileWatch() = default;

void SheetFileWatch::watch(const QString &path)
{
    const QStringList watched = watcher_->files() + watcher_->directories();
    if (!watched.isEmpty())
        watcher_->removePaths(watched);
    const QFileInfo file(path);
    // A missing file cannot be watched; its folder's notice tells when it appears.
    if (file.exists())
        watcher_->addPath(file.filePath());
    const QFileInfo folder(file.absolutePath());
    if (folder.isDir())
        watcher_->addPath(folder.filePath());
    // The folder's own folder too: the sheets folder replaced, or put back, shows only there.
    if (QFileInfo(folder.absolutePath()).isDir())
        watcher_->addPath(folder.absolutePath());
}

void SheetFileWatch::setScheduler(std::shared_ptr<platform::Scheduler> scheduler)
{
    if (!scheduler)
        return;
    const bool wasWaiting = waiting_;
    cancel();
    // The timers go before the assignment below may release the scheduler they run on.
    quiet_.reset();
    deadline_.reset();
    scheduler_ = std::move(scheduler);
    quiet_ = scheduler_->timer([this] { fallDue(); });
    deadline_ = scheduler_->timer([this] { fallDue(); });
    // A pending change survives the swap, with both waits begun again.
    if (wasWaiting)
        noticed();
}

void SheetFileWatch::cancel()
{
    waiting_ = false;
    if (quiet_)
        quiet_->stop();
    if (deadline_)
        deadline_->stop();
}

void SheetFileWatch::noticed()
{
    // Notices at 0, 100 and 200 ms fall due at 350; a steady stream, at 1000.
    quiet_->start(quietTime);
    if (!waiting_) {
        waiting_ = true;
        deadline_->start(longestWait);
    }
}

void SheetFileWatch::fallDue()
{
    // Cleared before emitting, so a notice arriving during the signal opens a new burst.
    cancel();
    emit changed();
}

} // namespace devev
