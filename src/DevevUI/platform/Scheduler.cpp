/*
 * Runs one-shot delayed tasks either on Qt's timers or on a clock that a caller moves by hand. The
 * manual clock keeps after() calls and started timers in one unsorted list, and advance() picks
 * the earliest from it each round. A timer finds its own entry there by id, so restarting,
 * stopping or destroying it removes a pending run.
 */
#include "platform/Scheduler.h"

#include <algorithm>

#include <QTimer>

namespace devev::platform {

namespace {

class QtTimer final : public Scheduler::Timer
{
public:
    explicit QtTimer(std::function<void()> task)
    {
        timer_.setSingleShot(true);
        timer_.callOnTimeout(std::move(task));
    }

    void start(std::chrono::milliseconds delay) override { timer_.start(delay); }
    void stop() override { timer_.stop(); }

private:
    QTimer timer_;
};

} // namespace

void QtScheduler::after(std::chrono::milliseconds delay, QObject *context,
                        std::function<void()> task)
{
    QTimer::singleShot(delay, context, std::move(task));
}

std::unique_ptr<Scheduler::Timer> QtScheduler::timer(std::function<void()> task)
{
    return std::make_unique<QtTimer>(std::move(task));
}

class ManualScheduler::ManualTimer final : public Scheduler::Timer
{
public:
    ManualTimer(ManualScheduler &scheduler, std::function<void()> task)
        : scheduler_(scheduler)
        , id_(scheduler.nextTimer_++)
        , task_(std::move(task))
    { }
    ~ManualTimer() override { stop(); }

    void start(std::chrono::milliseconds delay) override
    {
        stop();
        // The task is copied, not moved, so the timer can be started again after it has run.
        scheduler_.tasks_.push_back(
            {scheduler_.now_ + delay, scheduler_.nextOrder_++, nullptr, false, id_, task_});
    }
    void stop() override { scheduler_.cancel(id_); }

private:
    ManualScheduler &scheduler_;
    const std::uint64_t id_;
    const std::function<void()> task_;
};

void ManualScheduler::after(std::chrono::milliseconds delay, QObject *context,
                            std::function<void()> task)
{
    // Timer ids start at 1, so cancelling a timer never removes these entries, which carry 0.
    tasks_.push_back({now_ + delay, nextOrder_++, context, context != nullptr, 0, std::move(task)});
}

std::unique_ptr<Scheduler::Timer> ManualScheduler::timer(std::function<void()> task)
{
    return std::make_unique<ManualTimer>(*this, std::move(task));
}

void ManualScheduler::cancel(std::uint64_t timer)
{
    std::erase_if(tasks_, [timer](const Task &task) { return task.timer == timer; });
}

void ManualScheduler::advance(std::chrono::milliseconds step)
{
    const std::chrono::milliseconds end = now_ + step;
    while (true) {
        auto next
            = std::min_element(tasks_.begin(), tasks_.end(), [](const Task &a, const Task &b) {
                  return a.due != b.due ? a.due < b.due : a.order < b.order;
              });
        if (next == tasks_.end() || next->due > end)
            break;
        // Taken out before it runs, since the task may itself add or cancel entries and invalidate
        // the iterator.
        Task task = std::move(*next);
        tasks_.erase(next);
        // A negative delay gives a due time already past; the clock must not step back for it.
        now_ = std::max(now_, task.due);
        if (!task.guarded || task.context)
            task.run();
    }
    now_ = end;
}

} // namespace devev::platform
