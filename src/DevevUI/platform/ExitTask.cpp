#include "platform/ExitTask.h"

#include <cstdlib>
#include <utility>

namespace devev::platform {

namespace {

// exit() can only reach a function without context: the task waits here. The one mutable global
// of this kind in the process, set and cleared by ExitTask alone.
std::function<void()> &pendingTask()
{
    static std::function<void()> task;
    return task;
}

void runPendingTask()
{
    if (auto task = std::exchange(pendingTask(), nullptr))
        task();
}

} // namespace

ExitTask::ExitTask(std::function<void()> task)
{
    // The task's holder is made first, so that exit() ends it only after running the task.
    static const bool registered = (pendingTask(), std::atexit(runPendingTask) == 0);
    (void)registered;
    pendingTask() = std::move(task);
}

ExitTask::~ExitTask()
{
    pendingTask() = nullptr;
}

void ExitTask::runForTesting()
{
    runPendingTask();
}

} // namespace devev::platform
