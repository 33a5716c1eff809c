#include "platform/Scheduler.h"

#include <algorithm>

#include <QTimer>

namespace devev::platform {

void QtScheduler::after(std::chrono::milliseconds delay, QObject *context,
                        std::function<void()> task)
{
    QTimer::singleShot(delay, context, std::move(task));
}

void ManualScheduler::after(std::chrono::milliseconds delay, QObject *context,
                            std::function<void()> task)
{
    tasks_.push_back({now_ + delay, nextOrder_++, context, context != nullptr, std::move(task)});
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
        Task task = std::move(*next);
        tasks_.erase(next);
        now_ = std::max(now_, task.due);
        if (!task.guarded || task.context)
            task.run();
    }
    now_ = end;
}

} // namespace devev::platform
