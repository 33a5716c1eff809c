#pragma once

#include <functional>

namespace devev::platform {

// Work that must still run when the process ends through exit() without leaving the event loop:
// Qt's X11 connection ends the process that way (status 1) the moment the display server goes.
// One task at a time, run at most once; it is dropped when its object goes, so a normal end after
// the object is gone runs nothing. Main thread only.
class ExitTask
{
public:
    explicit ExitTask(std::function<void()> task);
    ~ExitTask();
    ExitTask(const ExitTask &) = delete;
    ExitTask &operator=(const ExitTask &) = delete;

    // What exit() would run now, for tests.
    static void runForTesting();
};

} // namespace devev::platform
