#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include <QObject>
#include <QPointer>

namespace devev::platform {

// One-shot delayed work on the main thread: the brief pills and status messages that put things
// back after a moment. A task whose context object is gone by then does not run.
class Scheduler
{
public:
    virtual ~Scheduler() = default;
    virtual void after(std::chrono::milliseconds delay, QObject *context,
                       std::function<void()> task)
        = 0;
};

// Qt's timers.
class QtScheduler final : public Scheduler
{
public:
    void after(std::chrono::milliseconds delay, QObject *context,
               std::function<void()> task) override;
};

// Time that moves only when told: tests and the self-check step through delays without waiting.
class ManualScheduler final : public Scheduler
{
public:
    void after(std::chrono::milliseconds delay, QObject *context,
               std::function<void()> task) override;

    // Moves time forward, running every task that falls due, in the order they fall due (tasks
    // scheduled while advancing run too when they fall within the step).
    void advance(std::chrono::milliseconds step);
    std::chrono::milliseconds now() const { return now_; }
    std::size_t pending() const { return tasks_.size(); }

private:
    struct Task
    {
        std::chrono::milliseconds due;
        std::uint64_t order;
        QPointer<QObject> context;
        bool guarded; // had a context when scheduled
        std::function<void()> run;
    };

    std::chrono::milliseconds now_{0};
    std::uint64_t nextOrder_ = 0;
    std::vector<Task> tasks_;
};

} // namespace devev::platform
