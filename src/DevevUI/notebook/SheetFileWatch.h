#pragma once

#include "platform/Scheduler.h"

#include <chrono>
#include <memory>

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>

namespace devev {

// Watches the open sheet's file (for a change in place) and its folder (for a file replaced by a
// rename), and reports a change once the file has been quiet for a moment, or at the latest a
// second after the first change: a program that writes the file in place, or grows it, makes a
// stream of changes, and taking each alone would read and show every middle state. Main thread.
class SheetFileWatch : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds quietTime{150};
    static constexpr std::chrono::milliseconds longestWait{1000};

    explicit SheetFileWatch(QObject *parent = nullptr);
    ~SheetFileWatch() override;

    // Watches this file from now on (and its folder), in place of any other.
    void watch(const QString &path);
    // The waits run on the scheduler's timers, Qt's unless replaced.
    void setScheduler(std::shared_ptr<platform::Scheduler> scheduler);
    // Drops a change still waiting: it has been taken by other means.
    void cancel();

signals:
    void changed();

private:
    void noticed();
    void fallDue();

    QFileSystemWatcher *watcher_ = nullptr; // a child
    std::shared_ptr<platform::Scheduler> scheduler_;
    // Both die before the scheduler they run on.
    std::unique_ptr<platform::Scheduler::Timer> quiet_;
    std::unique_ptr<platform::Scheduler::Timer> deadline_;
    bool waiting_ = false;
};

} // namespace devev
