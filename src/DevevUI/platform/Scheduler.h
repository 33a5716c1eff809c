#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QObject>
#include <QPointer>

namespace devev::platform {

// One-shot delayed work on the main thread: the brief pills and status messages that put things
// back after a moment, and the restartable delay of a save. A task whose context object is gone by
// then does not run.
class Scheduler
{
public:
    // A one-shot that can be started again before it falls due, which drops the earlier start: a
    // debounce. It never runs after stop() or once it is destroyed.
    class Timer
    {
    public:
        virtual ~Timer() = default;
        virtual void start(std::chrono::milliseconds delay) = 0;
        virtual void stop() = 0;
    };

    virtual ~Scheduler() = default;
    virtual void after(std::chrono::milliseconds delay, QObject *context,
                       std::function<void()> task)
        = 0;
    // A stopped timer that runs the task whenever it falls due. The scheduler must outlive it.
    virtual std::unique_ptr<Timer> timer(std::function<void()> task) = 0;
};

// Qt's timers.
class QtScheduler final : public Scheduler
{
public:
    void after(std::chrono::milliseconds delay, QObject *context,
               std::function<void()> task) override;
    std::unique_ptr<Timer> timer(std::function<void()> task) override;
};

// Time that moves only when told: tests and the self-check step through delays without waiting.
class ManualScheduler final : public Scheduler
{
public:
    void after(std::chrono::milliseconds delay, QObject *context,
               std::function<void()> task) override;
    std::unique_ptr<Timer> timer(std::function<void()> task) override;

    // Moves time forward, running every task that falls due, in the order they fall due (tasks
    // scheduled while advancing run too when they fall within the step).
    void advance(std::chrono::milliseconds step);
    std::chrono::milliseconds now() const { return now_; }
    std::size_t pending() const { return tasks_.size(); }

private:
    class ManualTimer;

    struct Task
    {
        std::chrono::milliseconds due;
        std::uint64_t order;
        QPointer<QObject> context;
        bool guarded;        // had a context when scheduled
        std::uint64_t timer; // the timer that started it, 0 for after()
        std::function<void()> run;
    };

    void cancel(std::uint64_t timer);

    std::chrono::milliseconds now_{0};
    std::uint64_t nextOrder_ = 0;
    std::uint64_t nextTimer_ = 1;
    std::vector<Task> tasks_;
};

} // namespace devev::platform
